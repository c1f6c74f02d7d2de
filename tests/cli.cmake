# Preloaded by the cases that make GLib fail inside quarn (cli/glib_fails.c),
# named to them in $QUARN_GLIB_FAILS. It needs pango alone, taken from the
# module the host builds on.
pkg_check_modules(QUARN_CLI_PANGO REQUIRED IMPORTED_TARGET pangocairo)
add_library(glib_fails MODULE ${CMAKE_CURRENT_SOURCE_DIR}/cli/glib_fails.c)
target_link_libraries(glib_fails PRIVATE PkgConfig::QUARN_CLI_PANGO ${CMAKE_DL_LIBS})

# Command-line tests: one ctest test per case function (case_NAME) of each
# script in cli/, the cases read from the scripts themselves.
function(quarn_cli_cases script)
  set(file ${CMAKE_CURRENT_SOURCE_DIR}/cli/${script}.sh)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} cases REGEX "^case_[a-z0-9_]+\\(\\)")
  foreach(case ${cases})
    string(REGEX REPLACE "^case_([a-z0-9_]+).*" "\\1" case ${case})
    add_test(NAME cli.${script}.${case}
      COMMAND ${file} ${case} ${ARGN} ${CMAKE_BINARY_DIR}/cli-work/${script}.${case})
    # 77: the case skips itself (quarn_files.sh's memory limits need a
    # build without sanitizers).
    set_tests_properties(cli.${script}.${case} PROPERTIES SKIP_RETURN_CODE 77
      ENVIRONMENT "QUARN_SANITIZED=$<$<BOOL:${QUARN_SANITIZE}>:1>;QUARN_GLIB_FAILS=$<TARGET_FILE:glib_fails>")
  endforeach()
endfunction()

# quarn as a user meets it: exit statuses, standard output and standard
# error, standard input, plug-in folders.
quarn_cli_cases(quarn_cli $<TARGET_FILE:quarn> ${QUARN_PLUGIN_DIR} ${QUARN_TEST_PLUGIN_DIR})
# sendtext, restore, record and signal on odd and large files.
quarn_cli_cases(quarn_files $<TARGET_FILE:quarn> ${QUARN_PLUGIN_DIR} ${QUARN_TEST_PLUGIN_DIR})
# The dependency script against a fake package database.
quarn_cli_cases(install_deps ${PROJECT_SOURCE_DIR}/tools/install-deps.sh ${PROJECT_SOURCE_DIR})
# Two runs of a script print the same transcript, whatever the hash key.
quarn_cli_cases(quarn_repeatable $<TARGET_FILE:quarn> ${QUARN_PLUGIN_DIR} ${QUARN_TEST_PLUGIN_DIR})
