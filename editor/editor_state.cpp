// The stage editor's globals, listed beside the game's (shell/game_state.cpp):
// they follow the stage being edited, so they belong to the run, and no reset
// or save state of the game touches them. The test of the game's state list
// holds both lists against the library's writable symbols.
#include "editor/editor.h"

#define EDITOR_RUN_TABLES(X) X(editor) X(editHistory) X(editBuffers) X(editUpload)

namespace {
#define NAME(table) #table,
const char* const editorRunTableNames[] = {EDITOR_RUN_TABLES(NAME)};
#undef NAME
}  // namespace

int EditorRunTableCount() {
  return static_cast<int>(sizeof editorRunTableNames / sizeof editorRunTableNames[0]);
}

const char* EditorRunTableName(int index) {
  return index >= 0 && index < EditorRunTableCount() ? editorRunTableNames[index] : "";
}
