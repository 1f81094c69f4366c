# Every libFuzzer target is made by updater_add_fuzz_target, which records it:
# the custom target fuzz_all builds them all and <build>/fuzz_targets.txt
# lists their files, one a line, for scripts/run-fuzz.sh. A target added any
# other way would be neither built nor run, and run-fuzz.sh refuses a
# fuzz_*.cpp that is not in the list.
add_custom_target(fuzz_all)

# updater_add_fuzz_target(<name> LIBS <libraries>...): <name>.cpp in the
# current folder, built for libFuzzer.
function(updater_add_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBS")
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${arg_LIBS} updater_warnings)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_all ${name})
  set_property(GLOBAL APPEND PROPERTY UPDATER_FUZZ_TARGETS ${name})
endfunction()

# Called once every folder has added its targets.
function(updater_write_fuzz_target_list)
  get_property(targets GLOBAL PROPERTY UPDATER_FUZZ_TARGETS)
  if(NOT targets)
    message(FATAL_ERROR "UPDATER_BUILD_FUZZ is on but no fuzz target was added")
  endif()
  set(lines "")
  foreach(target ${targets})
    string(APPEND lines "$<TARGET_FILE:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz_targets.txt CONTENT "${lines}")
endfunction()
