# Installing: the game and its data go together into lib/spellrun (the game
# finds its data beside its own executable); a link in games/ puts it on the
# PATH, and a desktop entry and icon put it in the applications menu.
include(GNUInstallDirs)

set(SPELLRUN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/spellrun)
install(TARGETS spellrun RUNTIME DESTINATION ${SPELLRUN_INSTALL_DIR})
foreach(folder key magic enemydata mapdata graph bgm)
  install(DIRECTORY ${SPELLRUN_DATA_DIR}/${folder} DESTINATION ${SPELLRUN_INSTALL_DIR})
endforeach()
install(CODE "
  file(MAKE_DIRECTORY \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games)
  file(CREATE_LINK ../${SPELLRUN_INSTALL_DIR}/spellrun
       \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games/spellrun SYMBOLIC)")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/spellrun.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${SPELLRUN_DATA_DIR}/graph/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME spellrun.png OPTIONAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME spellrun)
set(CPACK_PACKAGE_VENDOR "The Spellrun team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "side-scrolling action game with fire, wind and ice magic")
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Spellrun team <spellrun@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libsdl2-2.0-0, libsdl2-image-2.0-0, libsdl2-mixer-2.0-0, libsdl2-ttf-2.0-0, libfontconfig1, fonts-vlgothic, timgm6mb-soundfont")
include(CPack)
