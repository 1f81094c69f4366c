# Adding folders to the build. A folder that is named or found here belongs to
# the build: when its CMakeLists is missing, configuration stops instead of
# quietly leaving the layer (and its tests) out.

# Adds the named subfolders, in the order given.
function(updater_add_layers)
  foreach(dir ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "${dir}/ has no CMakeLists.txt (in ${CMAKE_CURRENT_SOURCE_DIR})")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()

# Adds every subfolder, in name order. A new folder reconfigures the build.
function(updater_add_every_subfolder)
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  set(dirs "")
  foreach(entry ${entries})
    get_filename_component(name ${entry} NAME)
    # A build folder inside the sources (this one or another) is no layer.
    set(build_folder FALSE)
    if(entry STREQUAL CMAKE_BINARY_DIR OR EXISTS ${entry}/CMakeCache.txt OR name STREQUAL "CMakeFiles")
      set(build_folder TRUE)
    endif()
    if(IS_DIRECTORY ${entry} AND NOT build_folder)
      list(APPEND dirs ${name})
    endif()
  endforeach()
  list(SORT dirs)
  updater_add_layers(${dirs})
endfunction()
