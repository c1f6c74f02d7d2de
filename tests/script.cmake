# quarn's script runner seen from inside: the line reader, and memory
# running out in each command.
add_executable(test_script ${CMAKE_CURRENT_LIST_DIR}/unit/test_line_reader.cpp)
target_link_libraries(test_script PRIVATE quarnscript GTest::gtest_main)
gtest_discover_tests(test_script DISCOVERY_MODE PRE_TEST)

# Memory running out in each script command. The test replaces operator new,
# so it has an executable of its own; commands register themselves from
# static initialisers, so every object of the runner is kept.
add_executable(test_script_memory ${CMAKE_CURRENT_LIST_DIR}/unit/test_script_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/unit/failing_operator_new.cpp)
target_link_libraries(test_script_memory PRIVATE -Wl,--whole-archive quarnscript -Wl,--no-whole-archive quarnhost
  GTest::gtest_main)
add_dependencies(test_script_memory quarn_plugins testobj_plugin)
target_compile_definitions(test_script_memory PRIVATE QUARN_SHIPPED_PLUGIN_DIR="${QUARN_PLUGIN_DIR}"
  QUARN_TEST_PLUGIN_DIR="${QUARN_TEST_PLUGIN_DIR}")
gtest_discover_tests(test_script_memory DISCOVERY_MODE PRE_TEST)
