# quarn's script runner making, cording and freeing 20,000 and 200,000
# boxes, and edit lines among 5,000 and 40,000 of the test plug-in's uitest
# boxes.
add_executable(bench_quarn ${CMAKE_CURRENT_LIST_DIR}/bench_quarn.cpp)
# Commands register themselves from static initialisers: keep every object.
target_link_libraries(bench_quarn PRIVATE -Wl,--whole-archive quarnscript -Wl,--no-whole-archive quarnhost
  benchmark::benchmark)
add_dependencies(bench_quarn quarn_plugins testobj_plugin)
target_compile_definitions(bench_quarn PRIVATE QUARN_TEST_PLUGIN_DIR="${QUARN_TEST_PLUGIN_DIR}")
