# The json area: reader and writer, the host classes around them, compressed
# text, and the public JSON conformance cases.
add_executable(test_json ${CMAKE_CURRENT_LIST_DIR}/unit/test_json.cpp)
target_link_libraries(test_json PRIVATE quarnhost GTest::gtest_main)
gtest_discover_tests(test_json DISCOVERY_TIMEOUT 60)

add_executable(test_compression ${CMAKE_CURRENT_LIST_DIR}/unit/test_compression.cpp)
target_link_libraries(test_compression PRIVATE quarnhost GTest::gtest_main)
gtest_discover_tests(test_compression DISCOVERY_TIMEOUT 60)

# The conformance cases live in the shared folder beside the source tree; the
# test skips itself when they are absent. It also drives vormint when that
# plug-in is built, so it is built first.
add_executable(test_json_conformance ${CMAKE_CURRENT_LIST_DIR}/unit/test_json_conformance.cpp)
target_link_libraries(test_json_conformance PRIVATE quarnhost GTest::gtest_main)
target_compile_definitions(test_json_conformance PRIVATE
  QUARN_JSON_CONFORMANCE_DIR="${PROJECT_SOURCE_DIR}/../shared/testdata/json-conformance")
if(TARGET dict_vormint)
  add_dependencies(test_json_conformance dict_vormint)
endif()
gtest_discover_tests(test_json_conformance DISCOVERY_TIMEOUT 60)
