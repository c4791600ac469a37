# One static library per source folder: every .cpp/.c directly in the folder
# and in the sub-folders named after ROOMS (a unit's own folder within its
# layer) but those named after EXCLUDE, linked to the libraries named after
# it (the ones below it; see tools/check_layers.py for the order).
#   halvex_library(NAME [LIBRARY ...] [ROOMS DIR ...] [EXCLUDE FILE ...])
function(halvex_library name)
  cmake_parse_arguments(L "" "" "EXCLUDE;ROOMS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(_room ${L_ROOMS})
    file(GLOB _room_srcs CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${_room}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${_room}/*.c)
    list(APPEND _srcs ${_room_srcs})
  endforeach()
  foreach(_x ${L_EXCLUDE})
    list(REMOVE_ITEM _srcs ${CMAKE_CURRENT_SOURCE_DIR}/${_x})
  endforeach()
  if(NOT _srcs)
    set(_stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${_stub})
      file(WRITE ${_stub} "// this folder has no sources yet\n")
    endif()
    set(_srcs ${_stub})
  endif()
  add_library(${name} STATIC ${_srcs})
  target_link_libraries(${name} PUBLIC halvex_common ${L_UNPARSED_ARGUMENTS})
endfunction()

# ca65/ld65 (package cc65) assemble the game's banks and the test ROMs
# (tests/roms/NAME.s -> ${HALVEX_ROM_DIR}/NAME.sfc): the program cannot be
# built without them, so configuring stops and names the one missing.
find_program(CA65 ca65 REQUIRED)
find_program(LD65 ld65 REQUIRED)
set(HALVEX_ROM_DIR ${CMAKE_BINARY_DIR}/roms)
