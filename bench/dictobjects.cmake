# Speed of the dictionary objects on large dictionaries, driven through the
# host as a patch would drive them.
add_executable(bench_dictobjects ${CMAKE_CURRENT_SOURCE_DIR}/bench_dictobjects.cpp)
target_link_libraries(bench_dictobjects PRIVATE quarnhost benchmark::benchmark)
add_dependencies(bench_dictobjects dict_fennock dict_quillop dict_rovtane dict_lumbrate)
