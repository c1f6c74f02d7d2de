# The user-interface layer: where a script cannot see (record layout, text
# measured against pango, the pixels of a painted box, the colour picker's
# copy), and the saved-state file that the ui_state scenario writes.
find_package(PkgConfig REQUIRED)
pkg_check_modules(UI_TEST_PANGOCAIRO REQUIRED IMPORTED_TARGET cairo pangocairo)

add_executable(test_ui ${CMAKE_CURRENT_LIST_DIR}/unit/test_ui.cpp)
target_link_libraries(test_ui PRIVATE quarnhost PkgConfig::UI_TEST_PANGOCAIRO GTest::gtest_main)
add_dependencies(test_ui testobj_plugin)
target_compile_definitions(test_ui PRIVATE QUARN_TEST_PLUGIN_DIR="${QUARN_TEST_PLUGIN_DIR}")
gtest_discover_tests(test_ui DISCOVERY_TIMEOUT 60)

# `save` writes exactly the saved state that data/ui_state.json holds: the
# form of the file (the scenario itself restores the file it wrote).
add_test(NAME ui.saved_state_file
  COMMAND bash -c "mkdir -p \"$3\" && cd \"$3\" && \"$1\" run \"$2\" \"\${@:5}\" >/dev/null; diff -u \"$4\" state.json"
          saved_state $<TARGET_FILE:quarn> ${CMAKE_CURRENT_LIST_DIR}/scenarios/ui_state.qs
          ${CMAKE_BINARY_DIR}/scenario-work/ui_saved_state_file ${CMAKE_CURRENT_LIST_DIR}/scenarios/data/ui_state.json
          ${QUARN_TEST_PLUGIN_OPTIONS})

# pango's bidi levels when fribidi finds no memory. The test makes fribidi's
# allocations fail with a malloc of its own, which the sanitizers' malloc
# does not leave room for.
if(NOT QUARN_SANITIZE)
  pkg_check_modules(UI_TEST_FRIBIDI REQUIRED IMPORTED_TARGET pango fribidi)
  add_executable(test_bidi_levels ${CMAKE_CURRENT_LIST_DIR}/unit/test_bidi_levels.cpp)
  target_link_libraries(test_bidi_levels PRIVATE quarnhost PkgConfig::UI_TEST_FRIBIDI GTest::gtest_main ${CMAKE_DL_LIBS})
  gtest_discover_tests(test_bidi_levels)
endif()
