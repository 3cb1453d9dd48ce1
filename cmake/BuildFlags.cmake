# The warnings and Debian's hardening, on each target built here and on
# nothing else: krx45d_apply_build_flags(<folder>) gives them to every target
# that compiles or links in the folder and the folders below it, so that no
# new library can miss them. The flags hold for GCC and clang alike.
#
# Hardening: fortified string and memory calls (they need the optimizer, so
# not in Debug builds), stack protection, position-independent executables
# (CMAKE_POSITION_INDEPENDENT_CODE) and a read-only relocation table bound at
# start-up. The build folder's path stays out of the binaries, so that two
# builds of one commit are the same.
# KRX45D_SANITIZE may name two sanitizers ("address,undefined"): only
# whether it is set matters here.
set(krx45d_sanitizing OFF)
if(KRX45D_SANITIZE)
  set(krx45d_sanitizing ON)
endif()
add_library(krx45d_build_flags INTERFACE)
target_compile_options(krx45d_build_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:${KRX45D_WERROR}>>:-Werror>
  # The address sanitizer's instrumentation makes GCC warn of "maybe
  # uninitialized" members inside std::function and std::regex, which are not.
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:${krx45d_sanitizing}>>:-Wno-error=maybe-uninitialized>
  $<$<COMPILE_LANGUAGE:CXX>:-fstack-protector-strong>
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
target_compile_definitions(krx45d_build_flags INTERFACE
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:_FORTIFY_SOURCE=2>)
target_link_options(krx45d_build_flags INTERFACE LINKER:-z,relro,-z,now)

function(krx45d_apply_build_flags folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${target} PRIVATE krx45d_build_flags)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS folders)
    krx45d_apply_build_flags(${subfolder})
  endforeach()
endfunction()
