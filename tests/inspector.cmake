# The attribute inspector: its float text, compiled from the plug-in's own
# source (everything else is tested through scenario scripts).
add_executable(test_kelvane_format ${CMAKE_CURRENT_LIST_DIR}/unit/test_kelvane_format.cpp
  ${PROJECT_SOURCE_DIR}/inspector/kelvane_format.cpp)
target_include_directories(test_kelvane_format PRIVATE ${PROJECT_SOURCE_DIR}/inspector)
target_link_libraries(test_kelvane_format PRIVATE quarnhost GTest::gtest_main)
gtest_discover_tests(test_kelvane_format DISCOVERY_MODE PRE_TEST)
