# One whole perform call of sorvel~ (N = 1024, V = 64) per sample, against a
# plain memcpy of the same samples. The plug-in is loaded as the host loads
# it and its routines are called directly.
add_executable(bench_sorvel_perform ${CMAKE_CURRENT_LIST_DIR}/bench_sorvel_perform.cpp)
target_link_libraries(bench_sorvel_perform PRIVATE quarnhost benchmark::benchmark)
add_dependencies(bench_sorvel_perform sorvel_plugin)
target_compile_definitions(bench_sorvel_perform PRIVATE
  SORVEL_PLUGIN_DIR="${QUARN_PLUGIN_DIR}")
