# Allocation failure forced inside host calls: each call gives its documented
# failure result, changes nothing and leaves no object behind. The test
# replaces operator new, so it has an executable of its own.
add_executable(test_out_of_memory ${CMAKE_CURRENT_LIST_DIR}/unit/test_out_of_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit/failing_operator_new.cpp)
target_link_libraries(test_out_of_memory PRIVATE quarnhost GTest::gtest_main)
gtest_discover_tests(test_out_of_memory DISCOVERY_TIMEOUT 60)
