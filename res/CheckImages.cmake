# The five firmware images: id and size in bytes, in pairs.
set(UPDATER_IMAGE_TABLE
  129 462232
  133 16384
  136 3231744
  139 4096
  142 143360)

# Fails with a message naming the file when an image is missing from `dir`
# or its size is not the one above; else sets `out_files` to the five paths.
function(updater_check_images dir out_files)
  set(files "")
  list(LENGTH UPDATER_IMAGE_TABLE n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET UPDATER_IMAGE_TABLE ${i} id)
    list(GET UPDATER_IMAGE_TABLE ${j} size)
    set(file ${dir}/${id}.bin)
    if(NOT EXISTS ${file} OR IS_DIRECTORY ${file})
      message(FATAL_ERROR "UPDATER_IMAGES_DIR: firmware image ${id}.bin is missing from ${dir}")
    endif()
    file(SIZE ${file} actual)
    if(NOT actual EQUAL size)
      message(FATAL_ERROR
        "UPDATER_IMAGES_DIR: ${id}.bin has ${actual} bytes; firmware image ${id} must have ${size}")
    endif()
    list(APPEND files ${file})
  endforeach()
  set(${out_files} ${files} PARENT_SCOPE)
endfunction()

# Alone: cmake -DIMAGES_DIR=<folder> -P CheckImages.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  updater_check_images("${IMAGES_DIR}" files)
  message(STATUS "All five firmware images present with their sizes")
endif()
