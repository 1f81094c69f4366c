# The Windows packages of lumora-updater.exe, built on Linux: an MSI made with
# wixl (Debian: wixl, from msitools) and a portable zip. Target
# windows_packages; both land in <build>/packages.
if(NOT TARGET lumora-updater)
  return()
endif()
find_program(UPDATER_WIXL NAMES wixl)
if(NOT UPDATER_WIXL)
  message(STATUS "wixl not found: no windows_packages target (Debian: wixl; scripts/install-deps.sh installs it)")
  return()
endif()

set(win_src ${PROJECT_SOURCE_DIR}/packaging/windows)
set(stage ${PROJECT_BINARY_DIR}/installer)
set(out_dir ${PROJECT_BINARY_DIR}/packages)
set(msi ${out_dir}/lumora-updater-${UPDATER_PACKAGE_FILE_VERSION}-x64.msi)
set(zip ${out_dir}/lumora-updater-${UPDATER_PACKAGE_FILE_VERSION}-windows-portable.zip)
# What the installer's name and the portable zip's text add for the stand-in images.
set(UPDATER_NAME_SUFFIX "")
set(UPDATER_IMAGES_NOTE "")
if(UPDATER_STAND_IN_IMAGES)
  set(UPDATER_NAME_SUFFIX " (stand-in images)")
  set(UPDATER_IMAGES_NOTE "This copy carries stand-in firmware images, not the unit maker's: it updates
only the project's simulated unit and refuses a real unit before anything is
erased. A real unit needs the package built with the maker's images, whose
name has no \"-standin\".

")
endif()
set(icon_ico ${PROJECT_BINARY_DIR}/res/generated/updater.ico)
configure_file(${win_src}/README-portable.txt ${stage}/portable/README.txt @ONLY NEWLINE_STYLE CRLF)

# The exe is staged (and stripped) once; both packages take that copy.
set(strip_step "")
if(CMAKE_STRIP)
  set(strip_step COMMAND ${CMAKE_STRIP} --strip-unneeded ${stage}/portable/lumora-updater.exe)
endif()
add_custom_command(
  OUTPUT ${stage}/portable/lumora-updater.exe
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:lumora-updater> ${stage}/portable/lumora-updater.exe
  ${strip_step}
  DEPENDS lumora-updater
  VERBATIM)

# wixl takes source files by paths relative to where it runs.
add_custom_command(
  OUTPUT ${msi}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${icon_ico} ${stage}/updater.ico
  COMMAND ${UPDATER_WIXL} -a x64 -D Version=${UPDATER_VERSION} -D "NameSuffix=${UPDATER_NAME_SUFFIX}"
    -D ExePath=portable/lumora-updater.exe -D IconPath=updater.ico
    -o ${msi} ${win_src}/lumora-updater.wxs
  DEPENDS ${win_src}/lumora-updater.wxs ${stage}/portable/lumora-updater.exe ${icon_ico} updater_icon
  WORKING_DIRECTORY ${stage}
  COMMENT "Building the Windows installer"
  VERBATIM)

add_custom_command(
  OUTPUT ${zip}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip --mtime=2000-01-01 lumora-updater.exe README.txt
  DEPENDS ${stage}/portable/lumora-updater.exe ${stage}/portable/README.txt
  WORKING_DIRECTORY ${stage}/portable
  COMMENT "Packing the portable zip"
  VERBATIM)

add_custom_target(windows_packages DEPENDS ${msi} ${zip})
