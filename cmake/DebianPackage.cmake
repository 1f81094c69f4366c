# Two Debian packages: lumora-updater (the window program, the terminal front
# end, their desktop files and man pages) and lumora-updater-sim (the
# simulated unit). Only what is installed here goes in; nothing else of the
# build tree has an install rule.
if(NOT TARGET lumora-updater OR NOT TARGET lumora-updater-cli OR NOT TARGET lumora-sim)
  return() # a build without the programs (sanitizer, fuzz) packages nothing
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(pkg_src ${PROJECT_SOURCE_DIR}/packaging/linux)
set(pkg_out ${PROJECT_BINARY_DIR}/packaging)
set(app_id com.dravo.LumoraUpdater)

# Icons in the hicolor sizes the program's icon (resource 128) has.
set(icon_ico ${PROJECT_BINARY_DIR}/res/generated/updater.ico)
set(icon_sizes 16 32 48)
set(icon_pngs "")
foreach(size ${icon_sizes})
  list(APPEND icon_pngs ${pkg_out}/icons/${size}x${size}/lumora-updater.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_pngs}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/ico_to_png.py
    --ico ${icon_ico} --out ${pkg_out}/icons --name lumora-updater
  DEPENDS ${icon_ico} ${PROJECT_SOURCE_DIR}/tools/ico_to_png.py updater_icon
  COMMENT "Writing the desktop icons"
  VERBATIM)

# Man pages and changelogs compressed without time stamps.
configure_file(${pkg_src}/changelog ${pkg_out}/changelog @ONLY) # takes UPDATER_PACKAGE_VERSION
set(gz_files "")
foreach(page lumora-updater.1 lumora-updater-cli.1 lumora-sim.1)
  set(gz ${pkg_out}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_out}/man
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gzip_n.py ${pkg_src}/${page} ${gz}
    DEPENDS ${pkg_src}/${page}
    VERBATIM)
  list(APPEND gz_files ${gz})
endforeach()
add_custom_command(
  OUTPUT ${pkg_out}/changelog.gz
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gzip_n.py ${pkg_out}/changelog ${pkg_out}/changelog.gz
  DEPENDS ${pkg_out}/changelog
  VERBATIM)
list(APPEND gz_files ${pkg_out}/changelog.gz)
add_custom_target(updater_package_files ALL DEPENDS ${icon_pngs} ${gz_files})

include(GNUInstallDirs)
install(TARGETS lumora-updater lumora-updater-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT updater)
install(TARGETS lumora-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
install(FILES ${pkg_src}/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT updater)
install(FILES ${pkg_src}/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT updater)
foreach(size ${icon_sizes})
  install(FILES ${pkg_out}/icons/${size}x${size}/lumora-updater.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT updater)
endforeach()
install(FILES ${pkg_out}/man/lumora-updater.1.gz ${pkg_out}/man/lumora-updater-cli.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT updater)
install(FILES ${pkg_out}/man/lumora-sim.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sim)
install(FILES ${pkg_src}/copyright ${pkg_out}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumora-updater COMPONENT updater)
install(FILES ${pkg_src}/copyright ${pkg_out}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lumora-updater-sim COMPONENT sim)

# The web page, built by the `web` preset, in the updater's package: the same
# update in a browser, served from the installed folder by any static server.
set(UPDATER_WEB_SITE_DIR "" CACHE PATH
  "The built web page (build/web/web/site of the web preset); empty leaves it out of the package")
if(UPDATER_WEB_SITE_DIR)
  if(NOT EXISTS ${UPDATER_WEB_SITE_DIR}/index.html)
    message(FATAL_ERROR "UPDATER_WEB_SITE_DIR=${UPDATER_WEB_SITE_DIR} holds no built page: build the web preset first")
  endif()
  # The page must carry this build's very images, not another build's.
  add_custom_target(updater_web_site_images ALL
    COMMAND ${CMAKE_COMMAND} -E compare_files ${UPDATER_WEB_SITE_DIR}/updater.res ${PROJECT_BINARY_DIR}/res/updater.res
    DEPENDS updater_res
    COMMENT "Checking that the web page carries this build's resource file"
    VERBATIM)
  install(DIRECTORY ${UPDATER_WEB_SITE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/lumora-updater/web COMPONENT updater
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumora-updater)
set(CPACK_PACKAGE_VERSION ${UPDATER_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumora Updater developers")
set(CPACK_PACKAGE_CONTACT "Lumora Updater developers <updater@lumora.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL updater sim)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_UPDATER_PACKAGE_NAME lumora-updater)
set(CPACK_DEBIAN_SIM_PACKAGE_NAME lumora-updater-sim)
# Qt's X11 platform plugin comes with libqt6gui6, which shlibdeps finds.
set(CPACK_DEBIAN_UPDATER_PACKAGE_SUGGESTS "jackd2, lumora-updater-sim")
set(CPACK_DEBIAN_SIM_PACKAGE_RECOMMENDS "jackd2")
set(CPACK_DEBIAN_SIM_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_UPDATER_PACKAGE_SECTION sound)
set(updater_summary "firmware updater for Lumora guitar effects units")
set(updater_images_note "")
if(UPDATER_STAND_IN_IMAGES)
  set(updater_summary "${updater_summary} (stand-in images)")
  set(updater_images_note "
.
This build carries stand-in firmware images, not the unit maker's: it
updates only the simulated unit of lumora-updater-sim and refuses a real
unit before anything is erased. A real unit needs the package built with
the maker's images, whose version has no ~standin.")
endif()
set(CPACK_COMPONENT_UPDATER_DESCRIPTION "${updater_summary}
Writes new firmware into a Lumora effects unit connected as a USB-MIDI
device, from the five firmware images built into the program: a window
program (lumora-updater) and the same update in a terminal
(lumora-updater-cli). Units are reached through ALSA rawmidi or JACK.
The same update as a web page for browsers with Web MIDI is in
/usr/share/lumora-updater/web.${updater_images_note}")
set(CPACK_COMPONENT_SIM_DESCRIPTION "simulated Lumora unit for the Lumora firmware updater
A Lumora effects unit in its version-update mode, simulated on JACK MIDI
ports (lumora-sim), so that lumora-updater and lumora-updater-cli can be
tried without a unit. Its flash can be written to a file for checking.")
include(CPack)
