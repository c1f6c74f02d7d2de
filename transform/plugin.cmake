# The signal FFT plug-in. One library serves two class names: aliases.txt in
# the plug-in folder tells the host to create the class set up by sorvel~.kbx
# under the name isorvel~ as well.
quarn_add_plugin(sorvel_plugin "sorvel~"
  ${CMAKE_CURRENT_SOURCE_DIR}/sorvel.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sorvel_perform.cpp)
target_include_directories(sorvel_plugin PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(sorvel_plugin PRIVATE sorvel_kernels)

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/aliases.txt ${QUARN_PLUGIN_DIR}/aliases.txt COPYONLY)
