# cmake -DFILES=<file;...> -P NoRelativeIncludes.cmake
# Fails, naming each one, when a file includes a header by a relative path:
# such an include reaches past the include roots that keep the layers.
set(found FALSE)
foreach(file IN LISTS FILES)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  foreach(include IN LISTS includes)
    message(NOTICE "${file}: ${include}")
    set(found TRUE)
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Include our headers by their folder (\"comm/Comm.h\"), never by a relative path.")
endif()
