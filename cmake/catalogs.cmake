# The catalogs of the player's language: po/LL.po, for each language of
# po/LINGUAS, compiled with gettext's msgfmt (which checks it as it compiles)
# into locale/LL/LC_MESSAGES/spellrun.mo beside the game's data, where the
# game reads them. The package puts them where Debian keeps catalogs
# (cmake/install.cmake).
find_program(SPELLRUN_MSGFMT msgfmt)
if(NOT SPELLRUN_MSGFMT)
  message(FATAL_ERROR "Spellrun needs gettext's msgfmt to build its catalogs. On Debian: "
          "apt install gettext (tools/install-deps.sh installs all that is needed).")
endif()

set(SPELLRUN_PO_DIR ${CMAKE_SOURCE_DIR}/po)
file(STRINGS ${SPELLRUN_PO_DIR}/LINGUAS SPELLRUN_LANGUAGES REGEX "^[a-z]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SPELLRUN_PO_DIR}/LINGUAS)
set(SPELLRUN_PO_FILES)
set(SPELLRUN_CATALOGS)
foreach(language ${SPELLRUN_LANGUAGES})
  set(folder ${SPELLRUN_DATA_DIR}/locale/${language}/LC_MESSAGES)
  add_custom_command(OUTPUT ${folder}/spellrun.mo
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${SPELLRUN_MSGFMT} --check -o ${folder}/spellrun.mo ${SPELLRUN_PO_DIR}/${language}.po
    DEPENDS ${SPELLRUN_PO_DIR}/${language}.po
    VERBATIM)
  list(APPEND SPELLRUN_PO_FILES ${SPELLRUN_PO_DIR}/${language}.po)
  list(APPEND SPELLRUN_CATALOGS ${folder}/spellrun.mo)
endforeach()
add_custom_target(spellrun_catalogs ALL DEPENDS ${SPELLRUN_CATALOGS})
