# The browser build, made from this desktop build: its data folders (drawn,
# written and synthesized here by the native tools) go into a second,
# Emscripten build in web-build/, which puts the page together in web/ (and
# builds the platform contract's test program for the browser tests):
#   cmake --build build --target spellrun_web
# It needs Emscripten (emcmake) and the npm packages (npm ci); both come
# with tools/install-deps.sh. Without them there is no such target, and the
# web tests say they were skipped.
find_program(SPELLRUN_EMCMAKE emcmake)
set(SPELLRUN_WEB_SITE ${CMAKE_BINARY_DIR}/web)
set(SPELLRUN_WEB_BUILD ${CMAKE_BINARY_DIR}/web-build)
if(NOT SPELLRUN_EMCMAKE OR SPELLRUN_SANITIZE
   OR NOT EXISTS ${CMAKE_SOURCE_DIR}/node_modules/js-synthesizer/package.json)
  return()
endif()

# Debian's Emscripten finds its JavaScript tools (acorn) only through
# NODE_PATH; the browser build is Release whatever this one is.
set(web_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(web_launcher "")
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(web_launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
                   -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER})
endif()
add_custom_target(spellrun_web ALL
  COMMAND ${web_env} ${SPELLRUN_EMCMAKE} ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR}
          -B ${SPELLRUN_WEB_BUILD} -DCMAKE_BUILD_TYPE=Release -DSPELLRUN_WEB_DATA=${SPELLRUN_DATA_DIR}
          -DSPELLRUN_WEB_SITE=${SPELLRUN_WEB_SITE} ${web_launcher} > ${SPELLRUN_WEB_BUILD}.log
  COMMAND ${web_env} ${CMAKE_COMMAND} --build ${SPELLRUN_WEB_BUILD}
  COMMAND ${web_env} ${CMAKE_COMMAND} --build ${SPELLRUN_WEB_BUILD} --target spellrun_web_contract
  COMMENT "Building the browser build into ${SPELLRUN_WEB_SITE}"
  USES_TERMINAL)
add_dependencies(spellrun_web spellrun_text_data spellrun_art spellrun_music spellrun_sounds
                 spellrun_catalogs)
