# The dictionary objects seen from the host: notifications, hot and cold
# inlets, help texts and attribute-attributes; tembrel into vormint through
# every serialized form.
add_executable(test_dict_objects ${CMAKE_CURRENT_SOURCE_DIR}/unit/test_dict_objects.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/unit/test_serialized_forms.cpp)
target_link_libraries(test_dict_objects PRIVATE quarnhost GTest::gtest_main)
foreach(dictobject brenlow caskell vormint hollet tembrel quillop fennock rovtane lumbrate nestoby)
  add_dependencies(test_dict_objects dict_${dictobject})
endforeach()
target_compile_definitions(test_dict_objects PRIVATE QUARN_TEST_PLUGIN_DIR="${QUARN_PLUGIN_DIR}")
gtest_discover_tests(test_dict_objects DISCOVERY_MODE PRE_TEST)
