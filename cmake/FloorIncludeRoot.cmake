# Each floor's headers are reached as "<floor>/Name.h" through an include root that holds only
# that floor's folder (a link to it), so a reader sees the layer on the include line and a floor
# that includes a header from above fails with "not found", not by accident.
#
# wendlark_floor_include_root(<target> <folder name> <source folder> <PUBLIC|INTERFACE>)
function(wendlark_floor_include_root target name folder scope)
  set(root ${CMAKE_BINARY_DIR}/floors/${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${name})
    file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
  # The layer probes are generated from this list, in the order the floors are declared.
  set_property(GLOBAL APPEND PROPERTY WENDLARK_FLOORS "${name}:${target}:${folder}")
endfunction()
