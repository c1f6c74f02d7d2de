# Speed of the user-interface layer: painting a 150 x 20 box into an image,
# measuring a word.
add_executable(bench_ui ${CMAKE_CURRENT_SOURCE_DIR}/bench_ui.cpp)
target_link_libraries(bench_ui PRIVATE quarnhost benchmark::benchmark)
