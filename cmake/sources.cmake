# The game's source list, which more than one build uses: the main build and
# the fuzz targets (a project of its own, built with clang) both take it from
# here. The platform's libraries are listed by platform/*/CMakeLists.txt.
# `root` is the repository's top folder.

# The game itself: every rule, the stage editor, the exchange's client and the
# program's entry, no
# platform code; main() alone is left to the executable.
function(spellrun_game_sources root out)
  file(GLOB sources CONFIGURE_DEPENDS
    ${root}/core/*.cpp ${root}/shell/*.cpp ${root}/input/*.cpp ${root}/world/*.cpp
    ${root}/player/*.cpp ${root}/enemy/*.cpp ${root}/combat/*.cpp ${root}/choices/*.cpp
    ${root}/editor/*.cpp ${root}/exchange/*.cpp ${root}/app/*.cpp)
  list(REMOVE_ITEM sources ${root}/app/main.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

