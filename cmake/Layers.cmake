# The layers the build keeps: app above settings, resources, meter and comm,
# all above platform/win32, above platform/vcl. Each folder is a library that
# declares the libraries it uses, and its code sees the headers of those alone.
#
# Our headers are included by their path from the source root ("comm/Comm.h").
# Instead of the source root, krx45d_layer(<target> <folder>) gives the library
# an include root of its own in the build tree that holds a link to its folder
# and nothing else, and hands it on as a usage requirement: whoever links the
# library sees that folder, and a header of a folder the library does not link
# is not found. With HEADERS, the root holds just those headers of the folder,
# for a library that offers part of one.
#
# A relative include ("../app/F_main.h") would reach the source tree past the
# roots, so the library's build first checks its folder for one and fails.
function(krx45d_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "HEADERS")
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  if(arg_HEADERS)
    foreach(header IN LISTS arg_HEADERS)
      krx45d_link_into_root(${folder}/${header} ${root})
    endforeach()
  else()
    krx45d_link_into_root(${folder} ${root})
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    set(check ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/NoRelativeIncludes.cmake)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} "-DFILES=${sources}" -P ${check}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${sources} ${check}
      COMMENT "Checking the includes of ${folder}/"
      VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL INTERFACE_LIBRARY)
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# Links <path> of the source tree to the same path under <root>, and the
# .clang-tidy files of the folders above it, so that the naming check reads a
# header reached through the root with the settings of its own folder.
function(krx45d_link_into_root path root)
  if(NOT IS_SYMLINK ${root}/${path})
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endif()
  get_filename_component(folder ${path} DIRECTORY)
  while(folder)
    set(settings ${folder}/.clang-tidy)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${settings} AND NOT IS_SYMLINK ${root}/${settings})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${settings} ${root}/${settings} SYMBOLIC)
    endif()
    get_filename_component(folder ${folder} DIRECTORY)
  endwhile()
endfunction()
