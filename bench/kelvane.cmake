# The attribute inspector driven through the host as a patch would drive it:
# a value written into many targets, and the paint of each face against a
# floor of the same drawing straight on cairo and pango. The targets are the
# test plug-in's specimen boxes.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_PANGOCAIRO REQUIRED IMPORTED_TARGET cairo pangocairo)
add_executable(bench_kelvane ${CMAKE_CURRENT_SOURCE_DIR}/bench_kelvane.cpp)
target_link_libraries(bench_kelvane PRIVATE quarnhost PkgConfig::BENCH_PANGOCAIRO benchmark::benchmark)
add_dependencies(bench_kelvane kelvane_plugin)
target_compile_definitions(bench_kelvane PRIVATE QUARN_TEST_PLUGIN_DIR="${QUARN_TEST_PLUGIN_DIR}")
add_dependencies(bench_kelvane testobj_plugin)
