# Runs a generator a second time into a scratch folder and checks that it
# writes exactly the files of the build: the generators must be deterministic.
#   cmake -DCOMMAND="exe|arg|@OUT@|..." -DSCRATCH=<dir> -DBUILT=<dir>
#         -DFILES="a.png|b.bmp" -P same_again.cmake
# "|" separates words; @OUT@ stands for the scratch folder.
string(REPLACE "|" ";" command "${COMMAND}")
string(REPLACE "@OUT@" "${SCRATCH}" command "${command}")
string(REPLACE "|" ";" files "${FILES}")
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "generator failed: ${result}")
endif()
foreach(name ${files})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${BUILT}/${name} ${SCRATCH}/${name}
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(SEND_ERROR "${name} differs between two runs")
  endif()
endforeach()
