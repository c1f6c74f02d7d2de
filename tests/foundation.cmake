# The scenario scripts, the host's unit tests and the check that plug-ins
# export only main (the test plug-in is built by plugins/CMakeLists.txt).

file(GLOB QUARN_SCENARIOS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scenarios/*.qs)
foreach(script ${QUARN_SCENARIOS})
  get_filename_component(name ${script} NAME_WE)
  string(REGEX REPLACE "\\.qs$" ".expected" expected ${script})
  add_test(NAME scenario.${name}
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh $<TARGET_FILE:quarn> ${script} ${expected}
            ${CMAKE_BINARY_DIR}/scenario-work/${name} ${QUARN_TEST_PLUGIN_OPTIONS})
endforeach()

add_test(NAME plugins.export_only_main
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/check_exports.sh ${QUARN_PLUGIN_DIR} ${QUARN_TEST_PLUGIN_DIR})

# A folder of files that are no plug-ins: quarn names each, with its folder
# (given relative to the scenario's work folder, so that the transcript
# holds no path of this machine), and exits 2.
set(QUARN_BAD_PLUGINS ${CMAKE_BINARY_DIR}/bad-plugins)
file(MAKE_DIRECTORY ${QUARN_BAD_PLUGINS})
file(WRITE ${QUARN_BAD_PLUGINS}/text.kbx "this is no shared library\n")
add_library(nomain_plugin MODULE ${CMAKE_CURRENT_SOURCE_DIR}/plugins/nomain.cpp)
set_target_properties(nomain_plugin PROPERTIES PREFIX "" OUTPUT_NAME nomain SUFFIX ".kbx"
  LIBRARY_OUTPUT_DIRECTORY ${QUARN_BAD_PLUGINS})
add_test(NAME scenario.bad_plugins
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_scenario.sh $<TARGET_FILE:quarn>
          ${CMAKE_CURRENT_SOURCE_DIR}/scenarios/bad_plugins/bad_plugins.qs
          ${CMAKE_CURRENT_SOURCE_DIR}/scenarios/bad_plugins/bad_plugins.expected
          ${CMAKE_BINARY_DIR}/scenario-work/bad_plugins --plugins ../../bad-plugins)

add_executable(test_host_core
  ${CMAKE_CURRENT_SOURCE_DIR}/unit/test_host_core.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/unit/test_host_attributes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/unit/test_host_review.cpp)
target_link_libraries(test_host_core PRIVATE quarnhost GTest::gtest_main)
add_dependencies(test_host_core testobj_plugin)
target_compile_definitions(test_host_core PRIVATE QUARN_TEST_PLUGIN_DIR="${QUARN_TEST_PLUGIN_DIR}")
gtest_discover_tests(test_host_core DISCOVERY_MODE PRE_TEST)

# quarn help CLASS: compared with tests/help/CLASS.expected.
file(GLOB QUARN_HELP_EXPECTED CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/help/*.expected)
foreach(expected ${QUARN_HELP_EXPECTED})
  get_filename_component(class_name ${expected} NAME_WE)
  add_test(NAME help.${class_name}
    COMMAND bash -c "\"$1\" help \"$2\" \"\${@:4}\" | diff -u \"$3\" -" help $<TARGET_FILE:quarn> ${class_name} ${expected}
            ${QUARN_TEST_PLUGIN_OPTIONS})
endforeach()
