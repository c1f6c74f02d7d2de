# The dictionary area: dictionaries and atom arrays, the registry of named
# dictionaries, dictionary syntax and dictobj_outlet_atoms.
foreach(name test_dictionary test_dict_registry test_dict_syntax)
  add_executable(${name} unit/${name}.cpp)
  target_link_libraries(${name} PRIVATE quarnhost GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endforeach()
