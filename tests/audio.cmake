# The audio area: the signal chain itself (test classes of its own), and the
# signal FFT plug-in sorvel~ driven through it and through quarn's signal
# commands.
add_executable(test_audio ${CMAKE_CURRENT_LIST_DIR}/unit/test_audio.cpp)
target_link_libraries(test_audio PRIVATE quarnhost GTest::gtest_main)
gtest_discover_tests(test_audio DISCOVERY_TIMEOUT 60)

find_package(PkgConfig REQUIRED)
pkg_check_modules(AUDIO_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)

add_executable(test_sorvel ${CMAKE_CURRENT_LIST_DIR}/unit/test_sorvel.cpp)
target_include_directories(test_sorvel PRIVATE ${PROJECT_SOURCE_DIR}/transform)
# The kernels give the expected spectra: the very code the plug-in runs.
target_link_libraries(test_sorvel PRIVATE quarnhost sorvel_kernels PkgConfig::AUDIO_TEST_SNDFILE GTest::gtest_main)
add_dependencies(test_sorvel sorvel_plugin quarn)
target_compile_definitions(test_sorvel PRIVATE
  SORVEL_PLUGIN_FILE="$<TARGET_FILE:sorvel_plugin>"
  SORVEL_ALIASES_FILE="${PROJECT_SOURCE_DIR}/transform/aliases.txt"
  QUARN_EXE="$<TARGET_FILE:quarn>")
# The test replaces two host calls to make allocations fail on demand: the
# program exports its own definitions so that the plug-in binds to them.
set_target_properties(test_sorvel PROPERTIES ENABLE_EXPORTS ON)
target_link_libraries(test_sorvel PRIVATE ${CMAKE_DL_LIBS})
gtest_discover_tests(test_sorvel DISCOVERY_TIMEOUT 60)
