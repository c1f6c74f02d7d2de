# The attribute inspector: its float text, compiled from the plug-in's own
# source (everything else is tested through scenario scripts).
add_executable(test_kelvane_format ${CMAKE_CURRENT_LIST_DIR}/unit/test_kelvane_format.cpp
  ${PROJECT_SOURCE_DIR}/inspector/kelvane_format.cpp)
target_include_directories(test_kelvane_format PRIVATE ${PROJECT_SOURCE_DIR}/inspector)
target_link_libraries(test_kelvane_format PRIVATE quarnhost GTest::gtest_main)
gtest_discover_tests(test_kelvane_format DISCOVERY_MODE PRE_TEST)

# Its rule of what a character is, compiled from the plug-in's own source,
# against the host's (glib's).
find_package(PkgConfig REQUIRED)
pkg_check_modules(KELVANE_TEXT_PANGO REQUIRED IMPORTED_TARGET pangocairo)
add_executable(test_kelvane_text ${CMAKE_CURRENT_LIST_DIR}/unit/test_kelvane_text.cpp
  ${PROJECT_SOURCE_DIR}/inspector/kelvane_fit.cpp)
target_include_directories(test_kelvane_text PRIVATE ${PROJECT_SOURCE_DIR}/inspector)
target_link_libraries(test_kelvane_text PRIVATE quarnhost PkgConfig::KELVANE_TEXT_PANGO GTest::gtest_main)
gtest_discover_tests(test_kelvane_text DISCOVERY_MODE PRE_TEST)

# A unit test of the inspector that loads kelvane from the shipped plug-ins
# and its fixtures from the test plug-ins: tests/unit/NAME.cpp, linked with
# the further libraries given.
function(kelvane_plugin_test name)
  add_executable(${name} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/unit/${name}.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/inspector)
  target_link_libraries(${name} PRIVATE quarnhost GTest::gtest_main ${ARGN})
  add_dependencies(${name} kelvane_plugin testobj_plugin)
  target_compile_definitions(${name} PRIVATE QUARN_SHIPPED_PLUGIN_DIR="${QUARN_PLUGIN_DIR}"
    QUARN_TEST_PLUGIN_DIR="${QUARN_TEST_PLUGIN_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
endfunction()

# The classes' registration where `quarn help` does not look.
kelvane_plugin_test(test_kelvane_class)

# Faces rendered to PNG and read back.
pkg_check_modules(KELVANE_CAIRO REQUIRED IMPORTED_TARGET cairo)
kelvane_plugin_test(test_kelvane_face PkgConfig::KELVANE_CAIRO)

# Messages sent straight to a box ("tostring", "notify", "key"), the display
# style itself, a target class of the test's own, and the focus repaints.
kelvane_plugin_test(test_kelvane_messages)

# The kelvane demos under valgrind's memcheck read clean with the shipped
# suppressions (which pass over what fontconfig and pango keep for good),
# every kind of leak counted but the blocks still reachable at exit.
# Only where valgrind is installed, not in a sanitizer build (which valgrind
# cannot run), and with GCC: the valgrind of Debian 12 gives up on the
# debugging information clang writes.
find_program(QUARN_VALGRIND valgrind)
if(QUARN_VALGRIND AND NOT QUARN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  foreach(demo kelvane kelvane_faces)
    add_test(NAME valgrind.${demo}
      COMMAND bash -c "mkdir -p \"$4\" && cd \"$4\" && \"$1\" --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible --suppressions=\"$2\" \"$3\" run \"$5\" --plugins \"$6\" > /dev/null"
              valgrind ${QUARN_VALGRIND} ${PROJECT_SOURCE_DIR}/tools/valgrind-suppressions.txt
              $<TARGET_FILE:quarn> ${CMAKE_BINARY_DIR}/valgrind-work/${demo}
              ${PROJECT_SOURCE_DIR}/demo/${demo}.qs ${QUARN_PLUGIN_DIR})
  endforeach()
endif()

# What a text shows, over a generated table of texts and widths, against
# the table made from layouts of each text whole.
kelvane_plugin_test(test_text_table PkgConfig::KELVANE_TEXT_PANGO)
target_compile_definitions(test_text_table PRIVATE
  QUARN_TEXT_TABLE="${CMAKE_CURRENT_LIST_DIR}/unit/text_table.expected")
