# cmake -DIN=file -DOUT=file.gz -P gzip_file.cmake: compresses IN the way
# Debian ships manual pages and changelogs, at the best level and without the
# file's name or time in the header, so the same text gives the same bytes.
execute_process(COMMAND gzip -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip ${IN}: ${result}")
endif()
