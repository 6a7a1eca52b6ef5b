# Each reader of the stage files resolves them to the repo's own files, so a
# stage written by `cmake --build build --target stages` (or by hand) is what
# the game, the snapshot tool, the bot and the human model play at once.
set(faults "")
file(REAL_PATH ${SOURCE}/mapdata/stage1.txt stage)

macro(same what path)
  file(REAL_PATH "${path}" resolved)
  if(NOT resolved STREQUAL stage)
    string(APPEND faults "${what} reads ${path}, which is not ${stage}: a copy that can go stale\n")
  endif()
endmacro()

foreach(folder IN LISTS FOLDERS)
  file(REAL_PATH ${SOURCE}/${folder} source)
  file(REAL_PATH ${DATA}/${folder} built)
  if(NOT IS_SYMLINK ${DATA}/${folder} OR NOT built STREQUAL source)
    string(APPEND faults "${DATA}/${folder} is not a link to ${source}: the built game reads a copy\n")
  endif()
endforeach()

execute_process(COMMAND ${GAME} --check-stages 1 OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(out MATCHES "^([^\n]*stage1\\.txt): stage file")
  same("the game (spellrun --check-stages, and play)" "${CMAKE_MATCH_1}")
else()
  string(APPEND faults "spellrun --check-stages 1 did not name its stage file: ${out}\n")
endif()

execute_process(COMMAND ${PLAYTEST} --map 1 OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(out MATCHES "^stage 1, ([^\n]*stage1\\.txt), as the bot")
  same("the play-test bot and the human model (spellrun_playtest)" "${CMAKE_MATCH_1}")
else()
  string(APPEND faults "spellrun_playtest --map 1 did not name its stage file\n")
endif()

execute_process(COMMAND ${SNAPSHOT} ERROR_VARIABLE out RESULT_VARIABLE status)
if(out MATCHES "the data the built game reads, in ([^\n]*)")
  same("the snapshot tool (spellrun_snapshot)" "${CMAKE_MATCH_1}/mapdata/stage1.txt")
else()
  string(APPEND faults "spellrun_snapshot did not name its data folder: ${out}\n")
endif()

same("the stage generator's target (cmake --build build --target stages)" "${STAGES_OUT}/stage1.txt")

if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message("the game, the snapshot tool, the bot, the human model and the generator share ${stage}")
