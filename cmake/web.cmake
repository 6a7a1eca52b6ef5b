# The browser build, configured with emcmake (Emscripten): the game library,
# the shared platform part, the web backend (platform/web) and the page, put
# together in one folder that any static web server can serve:
#   SPELLRUN_WEB_SITE/  index.html, the page's scripts, spellrun.js,
#                       spellrun.wasm, spellrun.data (the game's data
#                       folders and the catalogs of its languages), the
#                       font and the synthesizer with its soundfont
# The pictures, music, sound effects and catalogs are made by native tools, so
# the data comes from a desktop build folder (SPELLRUN_WEB_DATA); the
# desktop build's `spellrun_web` target configures and builds this one.
set(SPELLRUN_WEB_DATA "" CACHE PATH "A desktop build folder holding the game's data folders")
set(SPELLRUN_WEB_SITE "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the page is put together")
set(SPELLRUN_WEB_FONT /usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf CACHE FILEPATH
    "The Japanese face the texts are drawn with (fonts-vlgothic)")
set(SPELLRUN_WEB_SOUNDFONT /usr/share/sounds/sf2/TimGM6mb.sf2 CACHE FILEPATH
    "The General MIDI soundfont the music plays with (timgm6mb-soundfont)")
set(SPELLRUN_WEB_NODE_MODULES "${CMAKE_SOURCE_DIR}/node_modules" CACHE PATH
    "The npm packages of package-lock.json (npm ci)")

foreach(folder graph bgm key magic enemydata mapdata locale)
  if(NOT IS_DIRECTORY "${SPELLRUN_WEB_DATA}/${folder}")
    message(FATAL_ERROR "SPELLRUN_WEB_DATA (${SPELLRUN_WEB_DATA}) has no ${folder}/: build the "
            "desktop build first and build the page through it (cmake --build build --target "
            "spellrun_web)")
  endif()
endforeach()
foreach(file ${SPELLRUN_WEB_FONT} ${SPELLRUN_WEB_SOUNDFONT}
        ${SPELLRUN_WEB_NODE_MODULES}/js-synthesizer/dist/js-synthesizer.min.js)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing (tools/install-deps.sh installs it)")
  endif()
endforeach()

include(cmake/sources.cmake)
spellrun_game_sources(${CMAKE_SOURCE_DIR} GAME_SOURCES)
add_library(spellrun_game STATIC ${GAME_SOURCES})
target_include_directories(spellrun_game PUBLIC ${CMAKE_SOURCE_DIR})

add_subdirectory(platform)

# The program: the desktop's own main(), the game and the web backend. The
# data folders are packed into spellrun.data and appear at / in the
# browser's file system, beside the program as on the desktop; their BMP
# pictures go as PNG (cmake/web_data.cmake).
find_program(SPELLRUN_CONVERT convert)
find_program(SPELLRUN_COMPARE compare)
find_program(SPELLRUN_FONT_SUBSET pyftsubset)
foreach(tool SPELLRUN_CONVERT SPELLRUN_COMPARE SPELLRUN_FONT_SUBSET)
  if(NOT ${tool})
    message(FATAL_ERROR "${tool} is missing (tools/install-deps.sh installs it)")
  endif()
endforeach()
set(WEB_DATA ${CMAKE_BINARY_DIR}/data)
set(WEB_DATA_FOLDERS graph bgm key magic enemydata mapdata locale)
set(web_data_files "")
foreach(folder ${WEB_DATA_FOLDERS})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${SPELLRUN_WEB_DATA}/${folder}/*)
  list(APPEND web_data_files ${files})
endforeach()
add_custom_command(OUTPUT ${WEB_DATA}.stamp
  COMMAND ${CMAKE_COMMAND} -DFROM=${SPELLRUN_WEB_DATA} -DTO=${WEB_DATA}
          -DCONVERT=${SPELLRUN_CONVERT} -DCOMPARE=${SPELLRUN_COMPARE}
          -P ${CMAKE_SOURCE_DIR}/cmake/web_data.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${WEB_DATA}.stamp
  DEPENDS ${web_data_files} ${CMAKE_SOURCE_DIR}/cmake/web_data.cmake
  COMMENT "The data folders for the page, BMP pictures as PNG")
add_custom_target(spellrun_web_data DEPENDS ${WEB_DATA}.stamp)

add_executable(spellrun app/main.cpp)
add_dependencies(spellrun spellrun_web_data)
set_property(TARGET spellrun APPEND PROPERTY LINK_DEPENDS ${WEB_DATA}.stamp)
target_link_libraries(spellrun PRIVATE spellrun_game spellrun_web)
target_compile_definitions(spellrun PRIVATE SPELLRUN_VERSION="${PROJECT_VERSION}")
set(SPELLRUN_WEB_PRELOAD "")
foreach(folder ${WEB_DATA_FOLDERS})
  list(APPEND SPELLRUN_WEB_PRELOAD "SHELL:--preload-file ${WEB_DATA}/${folder}@/${folder}")
endforeach()
spellrun_web_link_options(spellrun)
# The main loop calls the stage exchange through its table of hooks
# (loopAbove), and the exchange's pass writes files, whose fsync waits for
# IndexedDB: the three functions that call the hooks are instrumented at
# their indirect calls too. The scene functions between them are inlined;
# one that ever stands alone joins them here.
target_link_options(spellrun PRIVATE
  "-sASYNCIFY_ADD=['RunMainLoopPass()','RunPass()','DrawPlaying()']" ${SPELLRUN_WEB_PRELOAD})
set_target_properties(spellrun PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${SPELLRUN_WEB_SITE})

# The font cut to the characters the game can draw: every character of its
# catalogs and of its sources (the designed Japanese texts among them), and
# printable ASCII, Latin-1, punctuation and the full-width forms, for what
# the message log shows. The whole face stays beside it as the fallback.
set(WEB_FONT ${SPELLRUN_WEB_SITE}/media/VL-Gothic-Game.woff2)
file(GLOB web_catalogs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
set(web_text_files ${web_catalogs} ${GAME_SOURCES} ${CMAKE_SOURCE_DIR}/app/main.cpp
    ${CMAKE_SOURCE_DIR}/core/language.h)
set(web_text_options "")
foreach(file ${web_text_files})
  list(APPEND web_text_options --text-file=${file})
endforeach()
add_custom_command(OUTPUT ${WEB_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SPELLRUN_WEB_SITE}/media
  COMMAND ${SPELLRUN_FONT_SUBSET} ${SPELLRUN_WEB_FONT} ${web_text_options}
          --unicodes=U+0020-007E,U+00A0-00FF,U+2000-206F,U+2190-2193,U+3000-303F,U+FF01-FF5E
          --flavor=woff2 --output-file=${WEB_FONT}
  DEPENDS ${SPELLRUN_WEB_FONT} ${web_text_files}
  COMMENT "The font cut to the game's characters")
add_custom_target(spellrun_web_font DEPENDS ${WEB_FONT})

# The page and what it loads besides the program.
set(WEB_PAGE ${CMAKE_SOURCE_DIR}/platform/web/page)
set(JSSYNTH ${SPELLRUN_WEB_NODE_MODULES}/js-synthesizer)
add_custom_target(spellrun_page ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SPELLRUN_WEB_SITE}/media
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_PAGE}/index.html ${WEB_PAGE}/page.js
          ${WEB_PAGE}/page.css ${WEB_PAGE}/manifest.webmanifest ${SPELLRUN_WEB_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SPELLRUN_WEB_DATA}/graph/icon.png
          ${SPELLRUN_WEB_SITE}/media/icon.png
  COMMAND ${SPELLRUN_CONVERT} ${SPELLRUN_WEB_DATA}/graph/icon.png -filter point -resize 192x192
          ${SPELLRUN_WEB_SITE}/media/icon-192.png
  COMMAND ${SPELLRUN_CONVERT} ${SPELLRUN_WEB_DATA}/graph/icon.png -filter point -resize 512x512
          ${SPELLRUN_WEB_SITE}/media/icon-512.png
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SPELLRUN_WEB_FONT}
          ${SPELLRUN_WEB_SITE}/media/VL-Gothic-Regular.ttf
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SPELLRUN_WEB_SOUNDFONT}
          ${SPELLRUN_WEB_SITE}/media/TimGM6mb.sf2
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${JSSYNTH}/dist/js-synthesizer.min.js
          ${JSSYNTH}/dist/js-synthesizer.worklet.min.js
          ${JSSYNTH}/externals/libfluidsynth-2.3.0.js ${SPELLRUN_WEB_SITE}/media
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${JSSYNTH}/LICENSE
          ${SPELLRUN_WEB_SITE}/media/LICENSE.js-synthesizer.txt
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${JSSYNTH}/externals/LICENSE.fluidsynth.txt
          ${SPELLRUN_WEB_SITE}/media/LICENSE.fluidsynth.txt
  COMMENT "Putting the page together in ${SPELLRUN_WEB_SITE}")
add_dependencies(spellrun spellrun_page spellrun_web_font)
# Last, once every file of the site is there, every build: the service
# worker that keeps it (rewritten only when the site has changed).
add_custom_target(spellrun_web_worker ALL
  COMMAND ${CMAKE_COMMAND} -DSITE=${SPELLRUN_WEB_SITE} -DTEMPLATE=${WEB_PAGE}/sw.js.in
          -P ${CMAKE_SOURCE_DIR}/cmake/web_worker.cmake
  COMMENT "The service worker that keeps the site")
add_dependencies(spellrun_web_worker spellrun spellrun_page spellrun_web_font)

# The platform contract on this backend, run in a page by the web tests
# (tests/web/contract.mjs). No part of the page, so not built by default:
#   cmake --build . --target spellrun_web_contract
set(SPELLRUN_WEB_CONTRACT "${CMAKE_BINARY_DIR}/contract" CACHE PATH "Where the contract test goes")
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_executable(spellrun_web_contract EXCLUDE_FROM_ALL tests/web/contract.cpp)
  target_include_directories(spellrun_web_contract PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(spellrun_web_contract PRIVATE spellrun_web gtest_main)
  spellrun_web_link_options(spellrun_web_contract)
  target_link_options(spellrun_web_contract PRIVATE
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/tests/fixtures/contract@/contract")
  set_target_properties(spellrun_web_contract PROPERTIES SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY ${SPELLRUN_WEB_CONTRACT})
endif()
