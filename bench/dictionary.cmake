# Speed of the host's dictionaries: append and look-up from 10 to 10^6 keys,
# ordered keys, clone_to_existing and dictionary syntax at 10^4 entries.
add_executable(bench_dictionary ${CMAKE_CURRENT_SOURCE_DIR}/bench_dictionary.cpp)
target_link_libraries(bench_dictionary PRIVATE quarnhost benchmark::benchmark)
