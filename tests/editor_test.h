// The stage editor's tests' fixture: each test edits a copy of the shipped
// text data in a folder of its own, on the headless platform, with the
// mouse and keys scripted pass by pass.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "game_test.h"

namespace editor_test {

namespace fs = std::filesystem;

// The editor's tests name the files they read and write by their paths.
inline std::string ReadAll(const fs::path& path) { return ReadText(path.string()); }
inline void WriteAll(const fs::path& path, const std::string& text) {
  WriteText(path.string(), text);
}

// The numbers of a stage file as the game reads them (its 20 rows).
inline std::vector<int32_t> Values(const std::string& text) {
  std::vector<int32_t> grid(GridCells, 0);
  ReadGridText(text.data(), static_cast<int32_t>(text.size()), grid.data(), GridCells);
  grid.resize(StageCells);
  return grid;
}

inline int32_t At(const int32_t* grid, int row, int column) {
  return grid[row * GridColumns + column];
}

// Each test edits a copy of the shipped text data in a folder of its own.
class EditorTest : public GameTest {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/spellrun-editor-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    for (const char* folder : {"key", "magic", "enemydata", "mapdata"}) {
      fs::copy(fs::path(SPELLRUN_SOURCE_DIR) / folder, root / folder, fs::copy_options::recursive);
    }
    ResetGameState();
    HeadlessReset();
    SetDataRoot(root.c_str());
  }
  void TearDown() override {
    PlatformEnd();
    chmod((root / "mapdata").c_str(), 0755);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  void Open(const std::string& target) {
    char error[512] = "";
    ASSERT_TRUE(PrepareEditor(target.c_str(), error, sizeof error)) << error;
    ASSERT_EQ(LoadGame(), 0);
    StartEditor();
  }

  void Pass(int passes = 1) {
    for (int i = 0; i < passes; i++) {
      HeadlessAdvanceClock(17);
      EditorPass();
    }
  }
  // The pointer over a cell of the stage, as it shows in the view now.
  void PointAt(int row, int column) {
    HeadlessMoveMouse(column * TileSize - editor.viewX + 16, row * TileSize + 16);
  }
  void Click(int row, int column, int button = MouseLeft) {
    PointAt(row, column);
    HeadlessSetMouseButtons(button);
    Pass();
    HeadlessSetMouseButtons(0);
    Pass();
  }
  void Drag(int row0, int column0, int row1, int column1, int button = MouseLeft) {
    PointAt(row0, column0);
    HeadlessSetMouseButtons(button);
    Pass();
    PointAt(row1, column1);
    Pass();
    HeadlessSetMouseButtons(0);
    Pass();
  }
  void Tap(int key, bool control = false, bool shift = false) {
    if (control) HeadlessSetKey(KeyLeftControl, 1);
    if (shift) HeadlessSetKey(KeyLeftShift, 1);
    HeadlessSetKey(key, 1);
    Pass();
    HeadlessReleaseAll();
    Pass();
  }
  void ChooseTile(int tile) {
    editor.layer = LayerTiles;
    editor.tile = tile;
  }
  void ChooseKind(int kind) {
    editor.layer = LayerEnemies;
    editor.kind = kind;
  }
  std::string Stage(int n, const char* kind = "stage") const {
    return (root / "mapdata" / (std::string(kind) + std::to_string(n) + ".txt")).string();
  }

  fs::path root;
};

}  // namespace editor_test
