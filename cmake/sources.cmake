# The source lists that more than one build uses: the main build and the fuzz
# targets (a project of its own, built with clang) both take them from here.
# `root` is the repository's top folder.

# The game itself: every rule, no platform code.
function(spellrun_game_sources root out)
  file(GLOB sources CONFIGURE_DEPENDS
    ${root}/core/*.cpp ${root}/shell/*.cpp ${root}/input/*.cpp ${root}/world/*.cpp
    ${root}/player/*.cpp ${root}/enemy/*.cpp ${root}/combat/*.cpp)
  list(REMOVE_ITEM sources ${root}/shell/main.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The platform pieces shared by the real and the headless platform.
function(spellrun_platform_common_sources root out)
  set(${out}
    ${root}/platform/data_file.cpp
    ${root}/platform/media_check.cpp
    ${root}/platform/platform_rules.cpp
    ${root}/platform/replay.cpp
    ${root}/platform/stderr_lines.cpp
    PARENT_SCOPE)
endfunction()
