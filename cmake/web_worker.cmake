# The page's service worker (cmake -P), made once the site is together:
#   cmake -DSITE=FOLDER -DTEMPLATE=sw.js.in -P web_worker.cmake
# It keeps every file of the site but the whole font (the fallback for
# characters the game never draws: offline, such a character is drawn in
# another face) and the licences; its version is made from their contents, so any change of
# the site makes a new worker, which the browser installs on the next visit.
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(SORT files)
set(kept "")
set(sums "")
foreach(file ${files})
  if(file MATCHES "^(sw\\.js|media/VL-Gothic-Regular\\.ttf|media/LICENSE.*)$")
    continue()
  endif()
  file(SHA256 ${SITE}/${file} sum)
  string(APPEND sums "${sum} ${file}\n")
  list(APPEND kept "'${file}'")
endforeach()
list(APPEND kept "'./'")
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 VERSION)
list(JOIN kept ", " FILES)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
