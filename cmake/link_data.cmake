# Makes each text data folder of the build a link to the repo's own folder,
# so the game built here, the snapshot tool, the play-test bot, the human
# model and the stage generator all read and write one set of files: a stage
# changed in mapdata/ (by hand or by `cmake --build build --target stages`)
# is what every one of them plays at once, with no copy to go stale. A copy
# left by an older build is replaced.
#   cmake -DSOURCE=<repo> -DDATA=<build data folder> "-DFOLDERS=key;magic;..." -P link_data.cmake
foreach(folder IN LISTS FOLDERS)
  set(target ${SOURCE}/${folder})
  set(link ${DATA}/${folder})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} pointsTo)
    if(pointsTo STREQUAL target)
      continue()
    endif()
  endif()
  if(EXISTS ${link} OR IS_SYMLINK ${link})
    file(REMOVE_RECURSE ${link})
  endif()
  file(CREATE_LINK ${target} ${link} RESULT failed SYMBOLIC)
  if(failed)
    message(FATAL_ERROR "cannot link ${link} to ${target}: ${failed}")
  endif()
endforeach()
