# cmake -DREADELF=<readelf> -DPROGRAM=<program> -P NoPublishingLibraries.cmake
# Fails when the program itself needs libmosquitto or OpenSSL: those belong to
# the publishing module, so that a start without --mqtt does not load them.
execute_process(COMMAND ${READELF} --dynamic ${PROGRAM} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
if(NOT needed)
  message(FATAL_ERROR "${PROGRAM}: no needed libraries read")
endif()
foreach(library IN LISTS needed)
  if(library MATCHES "(libmosquitto|libssl|libcrypto)[^]]*")
    message(FATAL_ERROR "${PROGRAM} loads ${CMAKE_MATCH_0} at every start; only the publishing module may need it")
  endif()
endforeach()
