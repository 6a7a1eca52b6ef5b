# Checks that every picture has the exact size the game cuts it into.
#   cmake -DGRAPH_DIR=<folder> -P check_sizes.cmake
set(expected
  "title.png 840 380" "map.bmp 1365 640" "map2.bmp 512 512"
  "taiyou.png 96 96" "kumo.png 144 72" "turee.png 96 48"
  "playerwiz.png 256 256" "effect1.png 256 64" "playerhp.png 64 16"
  "icon.png 256 256" "buttons.png 128 96"
  "magic0.png 128 32" "magic1.png 128 32" "magic2.png 128 32" "magic3.png 128 32"
  "magic4.png 128 32" "magic5.png 128 32" "magic6.png 128 32" "magic7.png 128 32"
  "enemy01.png 128 32" "enemy02.png 128 32" "enemy03.png 128 32" "enemy04.png 128 32"
  "enemy05.png 128 32" "enemy06.png 128 32" "enemy07.png 256 64" "enemy08.png 128 32"
  "enemy09.png 128 32" "enemy10.png 192 48" "enemy11.png 128 32" "enemy12.png 128 32"
  "enemy13.png 128 32" "enemy14.png 128 32" "enemy15.png 192 48" "enemy16.png 256 64"
  "enemy17.png 128 32" "enemy18.png 128 32" "enemy19.png 128 32" "enemy20.png 128 32"
  "stage2/map.bmp 1365 640" "stage3/map.bmp 1365 640" "stage4/map.bmp 1365 640"
  "stage5/map.bmp 1365 640" "stage6/map.bmp 1365 640" "stage7/map.bmp 1365 640"
  "enemy/magic1.png 128 32" "enemy/magic2.png 128 32" "enemy/magic3.png 128 32")

function(read_number file offset bytes little_endian out)
  file(READ ${file} hex OFFSET ${offset} LIMIT ${bytes} HEX)
  if(little_endian)
    set(swapped "")
    math(EXPR last "${bytes} - 1")
    foreach(i RANGE ${last} 0 -1)
      math(EXPR at "${i} * 2")
      string(SUBSTRING ${hex} ${at} 2 byte)
      string(APPEND swapped ${byte})
    endforeach()
    set(hex ${swapped})
  endif()
  math(EXPR value "0x${hex}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

set(failures 0)
foreach(entry ${expected})
  separate_arguments(parts UNIX_COMMAND "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 want_w)
  list(GET parts 2 want_h)
  set(file ${GRAPH_DIR}/${name})
  if(NOT EXISTS ${file})
    message(SEND_ERROR "${name}: missing")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  file(READ ${file} magic LIMIT 4 HEX)
  if(name MATCHES "\\.png$")
    if(NOT magic STREQUAL "89504e47")
      message(SEND_ERROR "${name}: not a PNG file")
    endif()
    read_number(${file} 16 4 FALSE w)
    read_number(${file} 20 4 FALSE h)
  else()
    if(NOT magic MATCHES "^424d")
      message(SEND_ERROR "${name}: not a BMP file")
    endif()
    read_number(${file} 18 4 TRUE w)
    read_number(${file} 22 4 TRUE h)
  endif()
  if(NOT w EQUAL want_w OR NOT h EQUAL want_h)
    message(SEND_ERROR "${name}: ${w} x ${h}, expected ${want_w} x ${want_h}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} picture(s) have the wrong size")
endif()
