# quarn's script runner seen from inside: the line reader.
add_executable(test_script ${CMAKE_CURRENT_LIST_DIR}/unit/test_line_reader.cpp)
target_link_libraries(test_script PRIVATE quarnscript GTest::gtest_main)
gtest_discover_tests(test_script DISCOVERY_MODE PRE_TEST)
