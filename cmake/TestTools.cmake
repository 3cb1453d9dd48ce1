# The programs only the tests and benchmarks run. Each is looked up when the
# tests are on, and a missing one stops the configure with the Debian package
# that brings it, instead of a test failing later with a bare "not found".
function(krx45d_require_program variable package)
  find_program(${variable} NAMES ${ARGN})
  if(NOT ${variable})
    message(FATAL_ERROR "${ARGV2} is missing: install the Debian package ${package} "
                        "(tools/install-deps.sh installs it)")
  endif()
endfunction()
