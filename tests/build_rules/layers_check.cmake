# Configures small projects that add their folders through cmake/Layers.cmake:
# with every CMakeLists present they configure, with one missing (folder
# there or not, named or found) configuration stops and names the folder.
# Needs LAYERS_FILE and WORK_DIR.
function(make_project name body)
  set(dir ${WORK_DIR}/${name})
  file(MAKE_DIRECTORY ${dir}/alpha ${dir}/beta)
  file(WRITE ${dir}/alpha/CMakeLists.txt "set_property(GLOBAL APPEND PROPERTY ADDED alpha)\n")
  file(WRITE ${dir}/beta/CMakeLists.txt "set_property(GLOBAL APPEND PROPERTY ADDED beta)\n")
  file(WRITE ${dir}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\n"
    "project(layers_check LANGUAGES NONE)\n"
    "include(${LAYERS_FILE})\n"
    "${body}\n"
    "get_property(added GLOBAL PROPERTY ADDED)\n"
    "message(STATUS \"added: \${added}\")\n")
endfunction()

function(expect_configure name expect_ok pattern)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/${name} -B ${WORK_DIR}/${name}-out
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: configuration failed: ${err}")
  endif()
  if(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "${name}: configured although a CMakeLists is missing:\n${out}")
  endif()
  if(NOT "${out}${err}" MATCHES "${pattern}")
    message(FATAL_ERROR "${name}: said '${out}${err}', not '${pattern}'")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})

make_project(named "updater_add_layers(beta alpha)")
expect_configure(named TRUE "added: beta;alpha")

make_project(named_without_file "updater_add_layers(alpha beta)")
file(REMOVE ${WORK_DIR}/named_without_file/beta/CMakeLists.txt)
expect_configure(named_without_file FALSE "beta/ has no CMakeLists.txt")

make_project(named_without_folder "updater_add_layers(alpha gamma)")
expect_configure(named_without_folder FALSE "gamma/ has no CMakeLists.txt")

make_project(found "updater_add_every_subfolder()")
expect_configure(found TRUE "added: alpha;beta")

# A build folder inside the sources is not taken for a layer.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/found -B ${WORK_DIR}/found/out
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "found: a build folder inside the sources stopped configuration")
endif()

make_project(found_without_file "updater_add_every_subfolder()")
file(MAKE_DIRECTORY ${WORK_DIR}/found_without_file/gamma)
file(WRITE ${WORK_DIR}/found_without_file/gamma/forgotten.cpp "")
expect_configure(found_without_file FALSE "gamma/ has no CMakeLists.txt")

file(REMOVE_RECURSE ${WORK_DIR})
