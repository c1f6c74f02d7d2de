# JSON reading and writing against RapidJSON's document tree, and the
# compressed-text round trip.
add_executable(bench_json ${CMAKE_CURRENT_LIST_DIR}/bench_json.cpp)
target_link_libraries(bench_json PRIVATE quarnhost benchmark::benchmark)
target_include_directories(bench_json SYSTEM PRIVATE ${RAPIDJSON_INCLUDE})
