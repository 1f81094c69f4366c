# Test executables whose tests carry more than one ctest label. A label names
# what its tests cover (a layer: winmm-unit, app-ports; or "threads": the parts
# that run on several threads, which the TSan stage checks). For each label
# the build target tests_<label> builds exactly the executables whose tests
# carry it, so a stage builds what it runs:
#   cmake --build --preset tsan --target tests_threads
#   ctest --preset tsan -L '^threads$'
#
# updater_discover_tests(<target> LABELS <label>... [PROPERTIES <name> <value>...])
#
# gtest_discover_tests passes its PROPERTIES on as a flat list, so a list of
# labels would not survive it; the labels are set by a file ctest reads after
# the discovered tests (<target>_TESTS is the list discovery leaves behind).
# Discovery leaves a test whose name holds a square bracket out of that list,
# so such a test would carry no label: name cases without them.
function(updater_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LABELS;PROPERTIES")
  if(NOT arg_LABELS)
    message(FATAL_ERROR "updater_discover_tests(${target}): no LABELS")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${arg_PROPERTIES})

  set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${label_file}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${arg_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})

  foreach(label ${arg_LABELS})
    if(NOT TARGET tests_${label})
      add_custom_target(tests_${label})
    endif()
    add_dependencies(tests_${label} ${target})
  endforeach()
endfunction()
