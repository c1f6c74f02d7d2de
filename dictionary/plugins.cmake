# The ten dictionary plug-ins. The frame is compiled into each of them, so
# every plug-in has its own copy of the frame's globals.
foreach(dictobject brenlow caskell vormint hollet tembrel quillop fennock rovtane lumbrate nestoby)
  quarn_add_plugin(dict_${dictobject} ${dictobject}
    ${CMAKE_CURRENT_SOURCE_DIR}/dictobject_frame.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/${dictobject}.cpp)
endforeach()
