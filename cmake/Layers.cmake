# Each folder of src/ is one library, and whatever links a library sees that
# library's folder alone: its include root holds a single link, named for the
# folder, to the folder. "ui/MainWindow.h" is found only through tc_ui, so a
# file of a lower folder that includes it does not build. The folders link
# downwards only: desktop, webext, settings and web, sites, ui, app
# (tests/unit/check_layers.sh reads the same order from the sources).

# The folder's include root, shared by every library built from the folder.
function(tc_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# tc_add_layer(target folder source...): a static library of files of
# src/<folder>, named relative to that folder.
function(tc_add_layer target folder)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/src/${folder}/)
  add_library(${target} STATIC ${ARGN})
  tc_include_root(${target} ${folder})
endfunction()
