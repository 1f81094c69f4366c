# Runs res/CheckImages.cmake on folders made here: a complete one passes, one
# with an image missing and one with an image of the wrong size fail and name
# the file. Needs GOOD_DIR (five images of the right sizes), CHECK_SCRIPT and
# WORK_DIR.
function(expect_check dir expect_ok pattern)
  execute_process(COMMAND ${CMAKE_COMMAND} -DIMAGES_DIR=${dir} -P ${CHECK_SCRIPT}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "check refused ${dir}: ${err}")
  endif()
  if(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "check accepted ${dir}")
  endif()
  if(NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "check of ${dir} said '${out}${err}', not '${pattern}'")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
expect_check(${GOOD_DIR} TRUE "All five firmware images present")

set(missing ${WORK_DIR}/missing)
file(MAKE_DIRECTORY ${missing})
file(COPY ${GOOD_DIR}/129.bin ${GOOD_DIR}/133.bin ${GOOD_DIR}/136.bin ${GOOD_DIR}/139.bin DESTINATION ${missing})
expect_check(${missing} FALSE "142\\.bin is missing")

set(short ${WORK_DIR}/short)
file(MAKE_DIRECTORY ${short})
file(COPY ${GOOD_DIR}/129.bin ${GOOD_DIR}/133.bin ${GOOD_DIR}/136.bin ${GOOD_DIR}/142.bin DESTINATION ${short})
file(WRITE ${short}/139.bin "not an image")
expect_check(${short} FALSE "139\\.bin has 12 bytes; firmware image 139 must have 4096")

expect_check(${WORK_DIR}/nowhere FALSE "129\\.bin is missing")
file(REMOVE_RECURSE ${WORK_DIR})
