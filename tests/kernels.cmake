# Transform kernels: results against direct sums, identities, tables, and the
# vector paths against the plain path bit for bit.
add_executable(test_sorvel_kernels ${CMAKE_CURRENT_LIST_DIR}/unit/test_sorvel_kernels.cpp)
target_link_libraries(test_sorvel_kernels PRIVATE sorvel_kernels GTest::gtest_main)
gtest_discover_tests(test_sorvel_kernels)
