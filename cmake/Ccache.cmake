# Compiles through ccache when it is installed, so a second build on the same
# machine (another preset's folder, a fresh checkout, CI run again) reuses the
# objects. ccache keeps them in the user's cache folder
# (${XDG_CACHE_HOME:-~/.cache}/ccache) unless CCACHE_DIR says otherwise; it
# hashes the compiler and every flag, so the sanitizer, fuzz and MinGW builds
# never share an object with another build. -DUPDATER_CCACHE=OFF turns it off.
option(UPDATER_CCACHE "Compile through ccache when it is installed" ON)

if(UPDATER_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND NOT CMAKE_C_COMPILER_LAUNCHER)
  find_program(UPDATER_CCACHE_PROGRAM ccache)
  if(UPDATER_CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${UPDATER_CCACHE_PROGRAM} CACHE STRING "Runs the C compiler")
    set(CMAKE_CXX_COMPILER_LAUNCHER ${UPDATER_CCACHE_PROGRAM} CACHE STRING "Runs the C++ compiler")
  else()
    message(STATUS "ccache not found: compiling without it")
  endif()
elseif(NOT UPDATER_CCACHE AND CMAKE_CXX_COMPILER_LAUNCHER STREQUAL UPDATER_CCACHE_PROGRAM)
  # Turned off after a configure that turned it on.
  unset(CMAKE_C_COMPILER_LAUNCHER CACHE)
  unset(CMAKE_CXX_COMPILER_LAUNCHER CACHE)
endif()
