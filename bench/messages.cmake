# Speed of message delivery: one "int" through object_method_typed and
# through a cord, against a direct call through a function pointer.
add_executable(bench_messages ${CMAKE_CURRENT_SOURCE_DIR}/bench_messages.cpp)
target_link_libraries(bench_messages PRIVATE quarnhost benchmark::benchmark)
