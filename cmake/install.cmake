# Installing: the game and its data go together into lib/spellrun (the game
# finds its data beside its own executable); a link in games/ puts it on the
# PATH, and a desktop entry, icon and AppStream entry put it in the
# applications menu and software centres. `cpack` makes the Debian package.
include(GNUInstallDirs)

# The one place that names the package's maintainer: the control file, the
# changelog, the copyright file and the AppStream entry all take it from here.
set(SPELLRUN_MAINTAINER "The Spellrun Team <team@spellrun.org>" CACHE STRING
    "Maintainer of the Debian package, as: Name <address>")
if(NOT SPELLRUN_MAINTAINER MATCHES "^([^<>]*[^<> ]) +<([^<> ]+@[^<> ]+)>$")
  message(FATAL_ERROR
    "SPELLRUN_MAINTAINER must read \"Name <address>\", not \"${SPELLRUN_MAINTAINER}\"")
endif()
set(SPELLRUN_MAINTAINER_NAME "${CMAKE_MATCH_1}")
set(SPELLRUN_MAINTAINER_ADDRESS "${CMAKE_MATCH_2}")

set(SPELLRUN_APP_ID org.spellrun.spellrun)
set(SPELLRUN_SUMMARY "side-scrolling action game with fire, wind and ice magic")
set(SPELLRUN_PACKAGE_PREFIX /usr)
set(SPELLRUN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/spellrun)
set(SPELLRUN_INSTALLED_DATA_DIR ${SPELLRUN_PACKAGE_PREFIX}/${SPELLRUN_INSTALL_DIR})
set(SPELLRUN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/spellrun)

# The release date is the one of the changelog's latest entry, whose last
# line reads " -- Name <address>  Wed, 16 Dec 2026 12:00:00 +0000".
function(spellrun_release_date changelog out)
  file(STRINGS ${changelog} trailers REGEX "^ -- ")
  list(GET trailers 0 trailer)
  if(NOT trailer MATCHES "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "${changelog}: no date in \"${trailer}\"")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    message(FATAL_ERROR "${changelog}: no month called ${CMAKE_MATCH_2}")
  endif()
  math(EXPR month "${month} + 1")
  foreach(part day month)
    string(LENGTH "${${part}}" digits)
    if(digits EQUAL 1)
      set(${part} "0${${part}}")
    endif()
  endforeach()
  set(${out} "${year}-${month}-${day}" PARENT_SCOPE)
endfunction()

# AppStream's description: the paragraphs of a plain text as <p> elements.
function(spellrun_xml_paragraphs file out)
  file(READ ${file} text)
  string(STRIP "${text}" text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REGEX REPLACE "\n[ \t]*\n[ \t\n]*" "@PARAGRAPH@" text "${text}")
  string(REPLACE "\n" " " text "${text}")
  string(REPLACE "@PARAGRAPH@" "</p>\n    <p>" text "${text}")
  set(${out} "    <p>${text}</p>" PARENT_SCOPE)
endfunction()

set(SPELLRUN_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog.in)
set(SPELLRUN_DESCRIPTION ${CMAKE_SOURCE_DIR}/packaging/description.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${SPELLRUN_CHANGELOG} ${SPELLRUN_DESCRIPTION})
spellrun_release_date(${SPELLRUN_CHANGELOG} SPELLRUN_RELEASE_DATE)
spellrun_xml_paragraphs(${SPELLRUN_DESCRIPTION} SPELLRUN_DESCRIPTION_XML)
# AppStream wants a summary that starts with a capital.
string(SUBSTRING "${SPELLRUN_SUMMARY}" 0 1 SPELLRUN_SUMMARY_CAPITALISED)
string(TOUPPER "${SPELLRUN_SUMMARY_CAPITALISED}" SPELLRUN_SUMMARY_CAPITALISED)
string(SUBSTRING "${SPELLRUN_SUMMARY}" 1 -1 SPELLRUN_SUMMARY_REST)
string(APPEND SPELLRUN_SUMMARY_CAPITALISED "${SPELLRUN_SUMMARY_REST}")

set(SPELLRUN_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(packaging/spellrun.6.in ${SPELLRUN_PACKAGING_DIR}/spellrun.6 @ONLY)
configure_file(${SPELLRUN_CHANGELOG} ${SPELLRUN_PACKAGING_DIR}/changelog @ONLY)
configure_file(packaging/copyright.in ${SPELLRUN_PACKAGING_DIR}/copyright @ONLY)
configure_file(packaging/spellrun.metainfo.xml.in
               ${SPELLRUN_PACKAGING_DIR}/untranslated/${SPELLRUN_APP_ID}.metainfo.xml @ONLY)

# The desktop entry and the AppStream entry with the catalogs' translations.
set(SPELLRUN_METAINFO ${SPELLRUN_PACKAGING_DIR}/${SPELLRUN_APP_ID}.metainfo.xml)
add_custom_command(OUTPUT ${SPELLRUN_PACKAGING_DIR}/spellrun.desktop
  COMMAND ${SPELLRUN_MSGFMT} --desktop --template=${CMAKE_SOURCE_DIR}/packaging/spellrun.desktop.in
          -d ${SPELLRUN_PO_DIR} -o ${SPELLRUN_PACKAGING_DIR}/spellrun.desktop
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/spellrun.desktop.in ${SPELLRUN_PO_FILES}
          ${SPELLRUN_PO_DIR}/LINGUAS
  VERBATIM)
add_custom_command(OUTPUT ${SPELLRUN_METAINFO}
  COMMAND ${SPELLRUN_MSGFMT} --xml
          --template=${SPELLRUN_PACKAGING_DIR}/untranslated/${SPELLRUN_APP_ID}.metainfo.xml
          -d ${SPELLRUN_PO_DIR} -o ${SPELLRUN_METAINFO}
  DEPENDS ${SPELLRUN_PACKAGING_DIR}/untranslated/${SPELLRUN_APP_ID}.metainfo.xml
          ${SPELLRUN_PO_FILES} ${SPELLRUN_PO_DIR}/LINGUAS
  VERBATIM)

# Debian ships manual pages and changelogs compressed, without a time stamp.
foreach(doc spellrun.6 changelog)
  set(plain ${SPELLRUN_PACKAGING_DIR}/${doc})
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND ${CMAKE_COMMAND} -DIN=${plain} -DOUT=${plain}.gz
            -P ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
    DEPENDS ${plain} ${CMAKE_SOURCE_DIR}/cmake/gzip_file.cmake
    VERBATIM)
endforeach()
add_custom_target(spellrun_package_files ALL
  DEPENDS ${SPELLRUN_PACKAGING_DIR}/spellrun.6.gz ${SPELLRUN_PACKAGING_DIR}/changelog.gz
          ${SPELLRUN_PACKAGING_DIR}/spellrun.desktop ${SPELLRUN_METAINFO})

# cpack and `cmake --install` build what the package holds and nothing else
# (by default an install first builds every target, the tests and benchmarks
# too, one at a time): the first install rule builds spellrun_package_contents,
# whose dependencies the top CMakeLists.txt names once every room is there.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
include(ProcessorCount)
ProcessorCount(SPELLRUN_BUILD_JOBS)
if(SPELLRUN_BUILD_JOBS LESS 1)
  set(SPELLRUN_BUILD_JOBS 2)
endif()
add_custom_target(spellrun_package_contents)
install(CODE "
  execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\"
                          --target spellrun_package_contents --parallel ${SPELLRUN_BUILD_JOBS}
                  RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR \"the package's files could not be built\")
  endif()")
install(TARGETS spellrun RUNTIME DESTINATION ${SPELLRUN_INSTALL_DIR})
# A stripped install (the package's) strips as Debian does: the compilers'
# .comment notes go as well.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SPELLRUN_INSTALL_DIR}/spellrun\")
  endif()")
# The text data from the repo itself (the build's folders only link to it),
# the generated pictures and music from the build.
foreach(folder ${SPELLRUN_TEXT_DATA})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/${folder} DESTINATION ${SPELLRUN_INSTALL_DIR})
endforeach()
foreach(folder graph bgm)
  install(DIRECTORY ${SPELLRUN_DATA_DIR}/${folder} DESTINATION ${SPELLRUN_INSTALL_DIR})
endforeach()
install(CODE "
  file(MAKE_DIRECTORY \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games)
  file(CREATE_LINK ../${SPELLRUN_INSTALL_DIR}/spellrun
       \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/games/spellrun SYMBOLIC)")
install(FILES ${SPELLRUN_PACKAGING_DIR}/spellrun.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The catalogs beside the game's data, where the game reads them first (so a
# copy of the installed folder takes them along), and where Debian keeps
# them, the system's folder the game reads next (core/language.cpp names it).
if(NOT SPELLRUN_PACKAGE_PREFIX STREQUAL "/usr" OR NOT CMAKE_INSTALL_LOCALEDIR STREQUAL "share/locale")
  message(FATAL_ERROR "The game looks for the system's catalogs in /usr/share/locale, not "
          "${SPELLRUN_PACKAGE_PREFIX}/${CMAKE_INSTALL_LOCALEDIR}: change core/language.cpp with "
          "the layout")
endif()
foreach(language ${SPELLRUN_LANGUAGES})
  foreach(destination ${SPELLRUN_INSTALL_DIR}/locale ${CMAKE_INSTALL_LOCALEDIR})
    install(FILES ${SPELLRUN_DATA_DIR}/locale/${language}/LC_MESSAGES/spellrun.mo
            DESTINATION ${destination}/${language}/LC_MESSAGES)
  endforeach()
endforeach()
install(FILES ${SPELLRUN_DATA_DIR}/graph/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
        RENAME spellrun.png OPTIONAL)
install(FILES ${SPELLRUN_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${SPELLRUN_PACKAGING_DIR}/spellrun.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${SPELLRUN_PACKAGING_DIR}/copyright ${SPELLRUN_PACKAGING_DIR}/changelog.gz
        DESTINATION ${SPELLRUN_DOC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME spellrun)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME spellrun)
set(CPACK_PACKAGE_VENDOR "${SPELLRUN_MAINTAINER_NAME}")
set(CPACK_PACKAGE_CONTACT "${SPELLRUN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${SPELLRUN_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${SPELLRUN_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${SPELLRUN_PACKAGE_PREFIX})
set(CPACK_PACKAGING_INSTALL_PREFIX ${SPELLRUN_PACKAGE_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SPELLRUN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the game links come from dpkg-shlibdeps, with their versions;
# the font for the Japanese texts and the music's soundfont are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-vlgothic, timgm6mb-soundfont")
include(CPack)
