# `cmake --install`: both programs, the menu entry with its icon and the pack
# file type, the AppStream metadata and the manual pages. CPack builds a .deb
# of the same files, its dependencies read from the linked shared libraries.
include(GNUInstallDirs)

set(GLINT_APP_ID app.glintpost.glintpost)
set(GLINT_DATA ${PROJECT_SOURCE_DIR}/glint-desktop/data)

if(GLINT_CLI)
  install(TARGETS glint RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/glint.1.in ${PROJECT_BINARY_DIR}/man/glint.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/glint.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

if(GLINT_DESKTOP)
  install(TARGETS glintpost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/glintpost.1.in ${PROJECT_BINARY_DIR}/man/glintpost.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/glintpost.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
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
set(CPACK_PACKAGE_CONTACT "Corvane LLC <${GLINT_SUPPORT_URL}>")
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
# Not linked, but needed at run time: the Vulkan drivers, the fonts are
# embedded; the file pickers and opener are looked for and used when present.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mesa-vulkan-drivers, xdg-utils, xdg-desktop-portal")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity | kdialog, avahi-daemon")
include(CPack)
