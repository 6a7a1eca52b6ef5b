# The browser build's copy of the game's data folders (cmake -P):
#   cmake -DFROM=DESKTOP_BUILD -DTO=FOLDER -DCONVERT=convert -P web_data.cmake
# The same files as the desktop's, but each BMP picture holds the same
# pixels as a PNG (RGB, no alpha, so magenta is still the colour key) under
# its own name: the game tells pictures apart by their first bytes, and the
# page downloads a few hundred KB of backdrops instead of 18 MB. Every
# converted picture is checked pixel for pixel against its BMP.
set(folders graph bgm key magic enemydata mapdata locale)
file(REMOVE_RECURSE ${TO})
file(MAKE_DIRECTORY ${TO})
foreach(folder ${folders})
  file(COPY ${FROM}/${folder} DESTINATION ${TO})
endforeach()
file(GLOB_RECURSE pictures ${TO}/*.bmp)
foreach(picture ${pictures})
  execute_process(
    COMMAND ${CONVERT} ${picture} -strip -define png:compression-level=9 PNG24:${picture}.png
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${CONVERT} could not make a PNG of ${picture}")
  endif()
  # ImageMagick's compare prints the number of differing pixels.
  execute_process(COMMAND ${COMPARE} -metric AE ${picture} ${picture}.png null:
                  ERROR_VARIABLE differing RESULT_VARIABLE failed)
  if(failed OR NOT differing STREQUAL "0")
    message(FATAL_ERROR "the PNG of ${picture} differs from it (${differing} pixels)")
  endif()
  file(RENAME ${picture}.png ${picture})
endforeach()
