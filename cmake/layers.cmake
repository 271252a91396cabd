# Each layer of the code is a library whose include root holds that layer's
# folder and nothing else: "#include "commands/frame.h"" then compiles only
# in code that links the commands, so an include against the direction of
# the layers (platform and regexp at the bottom, then commands, then the
# module; host and the tests on top) fails to build.
function(galdric_include_root folder)
  get_filename_component(name ${folder} NAME)
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  foreach(target ${ARGN})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} INTERFACE ${root})
    else()
      target_include_directories(${target} PUBLIC ${root})
    endif()
  endforeach()
endfunction()
