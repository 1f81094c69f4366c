# cmake -DNM=nm -DSHIPPED=a;b -DWITH_TEST_CODE=c;d -P check_symbols.cmake
# Fails when a shipped program holds a symbol of the test-support code, or when a
# program known to link that code shows none (the patterns would then be stale).

# What only the test-support libraries define.
set(test_code_patterns
  "dravo::winmm::FakeBackend"
  "dravo::winmm::FakeMidiIn"
  "dravo::winmm::FakeMidiOut"
  "afxtest::")
# Fewer symbols than this: not a symbol table worth reading (a stripped file).
set(least_symbols 100)

function(read_symbols file out_var)
  execute_process(COMMAND ${NM} -C ${file} RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE error)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} -C ${file} failed: ${error}")
  endif()
  string(REGEX MATCHALL "\n" lines "${text}")
  list(LENGTH lines count)
  if(count LESS least_symbols)
    message(FATAL_ERROR "${file}: only ${count} symbols; cannot tell what it links")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

function(found_patterns text out_var)
  set(found)
  foreach(pattern IN LISTS test_code_patterns)
    string(FIND "${text}" "${pattern}" at)
    if(NOT at EQUAL -1)
      list(APPEND found "${pattern}")
    endif()
  endforeach()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

set(failed FALSE)
foreach(file IN LISTS SHIPPED)
  read_symbols(${file} symbols)
  found_patterns("${symbols}" found)
  if(found)
    message(SEND_ERROR "${file} links test code: ${found}")
    set(failed TRUE)
  else()
    message(STATUS "${file}: no test code")
  endif()
endforeach()
foreach(file IN LISTS WITH_TEST_CODE)
  read_symbols(${file} symbols)
  found_patterns("${symbols}" found)
  if(NOT found)
    message(SEND_ERROR "${file} links test code, but no pattern matched it: the patterns are stale")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "test code check failed")
endif()
