# Warnings for our own targets; third-party code is never compiled here.
add_library(updater_warnings INTERFACE)
if(MSVC)
  target_compile_options(updater_warnings INTERFACE /W4)
else()
  target_compile_options(updater_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
    -Wconversion -Wno-sign-conversion)
endif()
