// The stage editor with stages of one's own: --edit NAME opens or begins a
// stage in the player's folder, a stage that cannot be saved where it is
// says so and is saved as one of one's own (Save As), the facts panel keeps
// the title, author and look in the tile file, and a file that departs from
// the format is named at the open and asked about before it is saved over.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "editor_test.h"
#include "shell/own_stages.h"

namespace {

using namespace editor_test;

class EditorOwnTest : public EditorTest {
 protected:
  fs::path own;
  std::string savedData;
  bool hadData = false;

  void SetUp() override {
    EditorTest::SetUp();
    if (const char* v = getenv("XDG_DATA_HOME")) hadData = true, savedData = v;
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    own = root / "data" / "spellrun" / "stages";
  }
  void TearDown() override {
    if (hadData) {
      setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    EditorTest::TearDown();
  }
  // Keys for each character of a word, as a person types it.
  void Type(const std::string& word) {
    for (char c : word) {
      static const char* const rows[] = {"1234567890-", "qwertyuiop", "asdfghjkl", "zxcvbnm,./"};
      static const int starts[] = {0x02, 0x10, 0x1E, 0x2C};
      const bool upper = c >= 'A' && c <= 'Z';
      const char lower = upper ? static_cast<char>(c - 'A' + 'a') : c;
      int key = c == ' ' ? 0x39 : -1;
      for (int r = 0; r < 4 && key < 0; r++) {
        const char* at = strchr(rows[r], lower);
        if (at) key = starts[r] + static_cast<int>(at - rows[r]);
      }
      ASSERT_GE(key, 0) << c;
      Tap(key, false, upper);
    }
  }
};

TEST_F(EditorOwnTest, EditNameBeginsAStageInTheFolderOfOnesOwn) {
  Open("mine");
  EXPECT_EQ(fs::path(editor.files[EditTileFile].path), own / "stagemine.txt");
  EXPECT_FALSE(editor.files[EditTileFile].existed);
  EXPECT_TRUE(editor.canSave);
  ChooseTile(9);
  Click(10, 10);
  ASSERT_TRUE(SaveStage()) << editor.message;
  EXPECT_TRUE(fs::exists(own / "stagemine.txt"));
  EXPECT_TRUE(fs::exists(own / "enemyposmine.txt"));
  EXPECT_FALSE(fs::exists(root / "mapdata" / "stagemine.txt"))
      << "the game's data is never written";
  // A set's stage: SET/NAME.
  Open("two/first");
  ASSERT_TRUE(SaveStage()) << editor.message;
  EXPECT_TRUE(fs::exists(own / "two" / "stagefirst.txt"));
  ScanOwnStages();
  ASSERT_EQ(ownStages.count, 2);
  EXPECT_STREQ(ownStages.entries[0].name, "mine");
  EXPECT_TRUE(ownStages.entries[1].isSet);
  // A name that cannot be one is refused before any window.
  char error[512];
  for (const char* bad : {"a b", "-x", "two/../x", "x/y/z"}) {
    EXPECT_FALSE(PrepareEditor(bad, error, sizeof error)) << bad;
  }
}

TEST_F(EditorOwnTest, AStageThatCannotBeSavedWhereItIsIsSavedAsOneOfOnesOwn) {
  const std::string shipped = ReadAll(Stage(2));
  chmod((root / "mapdata").c_str(), 0555);
  Open("2");
  EXPECT_FALSE(editor.canSave);
  EXPECT_NE(std::string(editor.message).find("cannot be saved where it is (read-only)"),
            std::string::npos)
      << editor.message;
  // Opened without a lock, which a player who is not root could not make
  // there: nothing is saved beside it.
  EXPECT_FALSE(fs::exists(root / "mapdata" / "stage2.txt.lock"));
  ChooseTile(9);
  Click(10, 10);
  // Ctrl+S offers Save As, with the stage's own name.
  Tap(KeyS, true);
  ASSERT_EQ(editor.dialog, DialogSaveAs);
  EXPECT_STREQ(editor.typed, "2");
  EXPECT_NE(std::string(editor.saveAsReason).find("cannot be saved where it is"),
            std::string::npos);
  Tap(KeyBackspace);
  Type("Hills.b");
  Tap(KeyBackspace);
  Tap(KeyBackspace);
  Tap(KeyEnter);
  EXPECT_EQ(editor.dialog, DialogNone) << editor.saveAsReason;
  EXPECT_EQ(Values(ReadAll(own / "stageHills.txt"))[10 * GridColumns + 10], 9);
  // With the look it was shown with, stage 2's, which its name no longer says.
  EXPECT_NE(ReadAll(own / "stageHills.txt").find("\n/ look: 2\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(own / "enemyposHills.txt"));
  EXPECT_EQ(ReadAll(Stage(2)), shipped);
  // It goes on there: the next save is to the new files.
  EXPECT_TRUE(editor.canSave);
  EXPECT_FALSE(Unsaved());
  Click(11, 11);
  ASSERT_TRUE(SaveStage()) << editor.message;
  EXPECT_EQ(Values(ReadAll(own / "stageHills.txt"))[11 * GridColumns + 11], 9);
  chmod((root / "mapdata").c_str(), 0755);

  // A name that is taken or not fit is refused, and the stage stays where it is.
  Tap(KeyS, true, true);  // Ctrl+Shift+S
  ASSERT_EQ(editor.dialog, DialogSaveAs);
  EXPECT_STREQ(editor.typed, "Hills-2");
  char why[256];
  EXPECT_FALSE(SaveStageAs("Hills", why, sizeof why));
  EXPECT_NE(std::string(why).find("is in your stages folder already"), std::string::npos) << why;
  EXPECT_FALSE(SaveStageAs("no way", why, sizeof why));
  EXPECT_EQ(fs::path(editor.files[EditTileFile].path), own / "stageHills.txt");
  Tap(KeyEscape);
  EXPECT_EQ(editor.dialog, DialogNone);
  EXPECT_FALSE(editor.quit);
}

TEST_F(EditorOwnTest, TheFactsPanelKeepsTitleAuthorAndLookInTheTileFile) {
  Open("meadow");
  EXPECT_EQ(editor.themeStage, 1);
  Tap(KeyF2);
  ASSERT_EQ(editor.dialog, DialogFacts);
  Type("Long Run");
  Tap(KeyDown);
  Type("Ann");
  Tap(KeyDown);
  Tap(KeyRight);
  Tap(KeyRight);  // look 3, shown at once
  EXPECT_EQ(editor.themeStage, 3);
  Tap(KeyEnter);
  EXPECT_EQ(editor.dialog, DialogNone);
  EXPECT_TRUE(Unsaved());
  ASSERT_TRUE(SaveStage()) << editor.message;
  const std::string tiles = ReadAll(own / "stagemeadow.txt");
  EXPECT_NE(tiles.find("/ title: Long Run\n/ author: Ann\n/ look: 3\n"), std::string::npos)
      << tiles.substr(0, 300);
  // Read back by the editor and by My stages.
  Open("meadow");
  EXPECT_STREQ(editor.facts.title, "Long Run");
  EXPECT_EQ(editor.themeStage, 3);
  ScanOwnStages();
  ASSERT_EQ(ownStages.count, 1);
  EXPECT_STREQ(ownStages.entries[0].title, "Long Run");
  EXPECT_STREQ(ownStages.entries[0].author, "Ann");
  EXPECT_EQ(ownStages.entries[0].look, 3);
}

// One row three values short: the game reads every row after it three
// columns to the left. The open names it, and saving the shift into the
// file asks first.
TEST_F(EditorOwnTest, AFileThatDepartsFromTheFormatIsNamedAtTheOpenAndAskedAboutAtTheSave) {
  std::string tiles = ReadAll(Stage(1));
  size_t line = 0;
  for (int i = 0; i < 6; i++) line = tiles.find('\n', line) + 1;  // row 4's line, the file's 7th
  tiles.erase(line, 6);                                           // "0,0,0," from its start
  WriteAll(Stage(1), tiles);
  Open("1");
  Pass();
  ASSERT_EQ(editor.dialog, DialogFindings);
  bool shortRow = false;
  for (int i = 0; i < editor.openFindingCount; i++) {
    shortRow |=
        std::string(editor.openFindings[i]).find("stage1.txt:7: the line holds 126 values") !=
        std::string::npos;
  }
  EXPECT_TRUE(shortRow) << editor.openFindings[0];
  EXPECT_GE(editor.openFindingTotal, 2);
  // Any key goes on, and the first edit is only that.
  Tap(KeyEnter);
  EXPECT_EQ(editor.dialog, DialogNone);
  ChooseTile(9);
  Click(2, 2);
  Tap(KeyS, true);
  EXPECT_EQ(editor.dialog, DialogRewrite);
  EXPECT_EQ(ReadAll(Stage(1)), tiles) << "nothing written before the answer";
  Tap(KeyEscape);
  EXPECT_EQ(ReadAll(Stage(1)), tiles);
  Tap(KeyS, true);
  Tap(KeyS);
  EXPECT_EQ(editor.dialog, DialogNone);
  EXPECT_NE(ReadAll(Stage(1)), tiles);
  EXPECT_EQ(Values(ReadAll(Stage(1)))[2 * GridColumns + 2], 9);
  // Saved in the format: opened again, nothing is said.
  Open("1");
  Pass();
  EXPECT_EQ(editor.dialog, DialogNone);
}

}  // namespace
