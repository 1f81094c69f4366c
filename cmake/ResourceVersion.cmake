# The version resource in res/updater.rc is where the version is written down.
# Everything else (the project, the packages, the installer, --version) reads
# it from there, so the exe's properties and the packages never disagree.
function(updater_read_resource_version rc_file out_var)
  file(STRINGS ${rc_file} lines REGEX "^[ \t]*PRODUCTVERSION[ \t]")
  set(number "[ \t]*([0-9]+)[ \t]*")
  if(NOT lines MATCHES "PRODUCTVERSION${number},${number},${number},${number}")
    message(FATAL_ERROR "No PRODUCTVERSION a,b,c,d line in ${rc_file}")
  endif()
  set(${out_var} "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4}" PARENT_SCOPE)
endfunction()
