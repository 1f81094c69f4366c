# Installable packages: on Linux the Debian packages through CPack
# (`--target package`), in the Windows build the MSI and the portable zip.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsInstaller.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/DebianPackage.cmake)
endif()
