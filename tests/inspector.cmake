# The attribute inspector: its float text, compiled from the plug-in's own
# source (everything else is tested through scenario scripts).
add_executable(test_kelvane_format ${CMAKE_CURRENT_LIST_DIR}/unit/test_kelvane_format.cpp
  ${PROJECT_SOURCE_DIR}/inspector/kelvane_format.cpp)
target_include_directories(test_kelvane_format PRIVATE ${PROJECT_SOURCE_DIR}/inspector)
target_link_libraries(test_kelvane_format PRIVATE quarnhost GTest::gtest_main)
gtest_discover_tests(test_kelvane_format DISCOVERY_MODE PRE_TEST)

# The classes' registration where `quarn help` does not look.
add_executable(test_kelvane_class ${CMAKE_CURRENT_LIST_DIR}/unit/test_kelvane_class.cpp)
target_include_directories(test_kelvane_class PRIVATE ${PROJECT_SOURCE_DIR}/inspector)
target_link_libraries(test_kelvane_class PRIVATE quarnhost GTest::gtest_main)
add_dependencies(test_kelvane_class kelvane_plugin testobj_plugin)
target_compile_definitions(test_kelvane_class PRIVATE QUARN_SHIPPED_PLUGIN_DIR="${QUARN_PLUGIN_DIR}"
  QUARN_TEST_PLUGIN_DIR="${QUARN_TEST_PLUGIN_DIR}")
gtest_discover_tests(test_kelvane_class DISCOVERY_MODE PRE_TEST)

# Faces rendered to PNG and read back.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KELVANE_CAIRO REQUIRED IMPORTED_TARGET cairo)
add_executable(test_kelvane_face ${CMAKE_CURRENT_LIST_DIR}/unit/test_kelvane_face.cpp)
target_link_libraries(test_kelvane_face PRIVATE quarnhost PkgConfig::KELVANE_CAIRO GTest::gtest_main)
add_dependencies(test_kelvane_face kelvane_plugin testobj_plugin)
target_compile_definitions(test_kelvane_face PRIVATE QUARN_SHIPPED_PLUGIN_DIR="${QUARN_PLUGIN_DIR}"
  QUARN_TEST_PLUGIN_DIR="${QUARN_TEST_PLUGIN_DIR}")
gtest_discover_tests(test_kelvane_face DISCOVERY_MODE PRE_TEST)

# Messages sent straight to a box ("tostring", "notify", "key"), the display
# style itself, a target class of the test's own, and the focus repaints.
add_executable(test_kelvane_messages ${CMAKE_CURRENT_LIST_DIR}/unit/test_kelvane_messages.cpp)
target_include_directories(test_kelvane_messages PRIVATE ${PROJECT_SOURCE_DIR}/inspector)
target_link_libraries(test_kelvane_messages PRIVATE quarnhost GTest::gtest_main)
add_dependencies(test_kelvane_messages kelvane_plugin testobj_plugin)
target_compile_definitions(test_kelvane_messages PRIVATE QUARN_SHIPPED_PLUGIN_DIR="${QUARN_PLUGIN_DIR}"
  QUARN_TEST_PLUGIN_DIR="${QUARN_TEST_PLUGIN_DIR}")
gtest_discover_tests(test_kelvane_messages DISCOVERY_MODE PRE_TEST)
