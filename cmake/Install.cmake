# `cmake --install`: both programs, the menu entry with its icon and the pack
# file type, the AppStream metadata, the manual pages and glint's shell
# completion. CPack builds a .deb
# of the same files, its dependencies read from the linked shared libraries.
include(GNUInstallDirs)

set(GLINT_APP_ID app.glintpost.glintpost)
set(GLINT_DATA ${PROJECT_SOURCE_DIR}/glint-desktop/data)

# A manual page with the version filled in, compressed as Debian ships them.
# FILLED_BY names a program that completes the page at build time
# (`glint-cli-docs man PAGE OUT`: each command's options from its declaration).
function(glint_install_man_page name)
  cmake_parse_arguments(ARG "" "FILLED_BY" "" ${ARGN})
  set(page ${PROJECT_BINARY_DIR}/man/${name}.1)
  if(ARG_FILLED_BY)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${name}.1.in ${page}.configured @ONLY)
    add_custom_command(OUTPUT ${page}
      COMMAND ${ARG_FILLED_BY} man ${page}.configured ${page}
      DEPENDS ${page}.configured ${ARG_FILLED_BY}
      COMMENT "Writing the options into the manual page of ${name}")
  else()
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${name}.1.in ${page} @ONLY)
  endif()
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9 -n -c ${page} > ${page}.gz
    DEPENDS ${page}
    COMMENT "Compressing the manual page of ${name}")
  add_custom_target(glint-man-${name} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

if(GLINT_CLI)
  install(TARGETS glint RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  glint_install_man_page(glint FILLED_BY glint-cli-docs)
  # Shell completion where bash-completion and Debian's zsh look for it.
  install(FILES ${GLINT_COMPLETION_DIR}/glint.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME glint)
  install(FILES ${GLINT_COMPLETION_DIR}/_glint
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
endif()

if(GLINT_DESKTOP)
  install(TARGETS glintpost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  glint_install_man_page(glintpost)
  install(FILES ${GLINT_DATA}/${GLINT_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${GLINT_DATA}/${GLINT_APP_ID}.mime.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME ${GLINT_APP_ID}.xml)
  install(FILES ${GLINT_DATA}/${GLINT_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${PROJECT_BINARY_DIR}/glint-desktop/${GLINT_APP_ID}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
  configure_file(${GLINT_DATA}/${GLINT_APP_ID}.metainfo.xml.in ${PROJECT_BINARY_DIR}/${GLINT_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${GLINT_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

set(CPACK_PACKAGE_NAME glintpost)
set(CPACK_PACKAGE_VENDOR "Corvane LLC")
set(GLINT_PACKAGE_CONTACT "Corvane LLC <support@glintpost.app>" CACHE STRING "Maintainer of the .deb")
set(CPACK_PACKAGE_CONTACT ${GLINT_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Move files between devices as codes on a screen, on paper or over Wi-Fi")
set(CPACK_PACKAGE_DESCRIPTION
    "Glintpost moves files, folders and short texts between devices without the internet: as a changing grid of QR codes filmed by a camera, as one printed page of codes, or over the local Wi-Fi with a PIN.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${GLINT_MAKER_URL})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Not linked but needed to draw: a Vulkan driver (the loader alone draws
# nothing). The opener and the file pickers are used when present; the fonts
# are built in. The linked libraries are added by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "mesa-vulkan-drivers | vulkan-icd")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, xdg-desktop-portal")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog, avahi-daemon")
include(CPack)
