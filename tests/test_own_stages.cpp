// Stages of one's own: the player's folder of them, what My stages lists of
// it, and a set or a single stage played from the title to the clear screen
// as the shipped seven are, each stage from its files with its look.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game_test.h"
#include "player/player.h"
#include "shell/options.h"
#include "shell/own_stages.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

void WriteAll(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A stage's two files: ground from row `floor` down, tile `tile`, and the
// facts given as comment lines.
void WritePair(const fs::path& folder, const std::string& name, const std::string& facts,
               int32_t tile = 1, int floor = 15) {
  std::string tiles = "/ Tile map\n" + facts, enemies = "/ Enemy placement\n";
  for (int r = 0; r < StageRows; r++) {
    for (int c = 0; c < GridColumns; c++) {
      const char* end = c + 1 < GridColumns ? "," : "\n";
      tiles += (r >= floor ? std::to_string(tile) : "0") + end;
      enemies += std::string("0") + end;
    }
  }
  WriteAll(folder / ("stage" + name + ".txt"), tiles);
  WriteAll(folder / ("enemypos" + name + ".txt"), enemies);
}

class OwnStagesTest : public GameTest {
 protected:
  fs::path root, own;
  std::string savedData, savedHome;
  bool hadData = false, hadHome = false;

  fs::path workingFolder;

  void SetUp() override {
    GameTest::SetUp();
    workingFolder = fs::current_path();
    root = fs::temp_directory_path() / ("spellrun-own-" + std::to_string(getpid()));
    fs::remove_all(root);
    own = root / "data" / "spellrun" / "stages";
    fs::create_directories(own);
    if (const char* v = getenv("XDG_DATA_HOME")) hadData = true, savedData = v;
    if (const char* v = getenv("HOME")) hadHome = true, savedHome = v;
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ForgetPlaylist();
  }
  void TearDown() override {
    fs::current_path(workingFolder);
    if (hadData) {
      setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    if (hadHome) setenv("HOME", savedHome.c_str(), 1);
    ForgetPlaylist();
    ownStages = OwnStages{};
    fs::remove_all(root);
  }
  // The real game's data, so each look has its own scenery and tune.
  void StartGame() {
    SetDataRoot(SPELLRUN_BUILD_DATA);
    ASSERT_EQ(GameStartUp(), 0);
  }
  void PressJump() {
    HeadlessSetKey(KeyX, 1);
    Pass();
    HeadlessSetKey(KeyX, 0);
  }
  int32_t StageMusicOf(int32_t look) { return ThemeHandle(look, ThemeMusic, stageMusic); }
};

TEST_F(OwnStagesTest, TheFolderIsTheDesktopsDataFolder) {
  char folder[PlayerPathLength];
  ASSERT_TRUE(OwnStagesFolder(folder, sizeof folder));
  EXPECT_EQ(fs::path(folder), own);
  // A relative XDG_DATA_HOME names nothing; the home's is used.
  setenv("XDG_DATA_HOME", "relative/data", 1);
  setenv("HOME", "/home/someone", 1);
  ASSERT_TRUE(OwnStagesFolder(folder, sizeof folder));
  EXPECT_STREQ(folder, "/home/someone/.local/share/spellrun/stages");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "", 1);
  EXPECT_FALSE(OwnStagesFolder(folder, sizeof folder));
}

TEST_F(OwnStagesTest, NamesArePlainAndPairsAreStageAndEnemyposOfOneName) {
  const struct {
    std::string name;
    bool fit;
  } names[] = {{"mine", true},
               {"Level_2.b-c", true},
               {"", false},
               {".hidden", false},
               {"-flag", false},
               {"a/b", false},
               {"with space", false},
               {"日本", false},
               {std::string(48, 'a'), true},
               {"x\n", false},
               {std::string(49, 'a'), false}};
  for (const auto& n : names) {
    char why[96];
    EXPECT_EQ(OwnNameFit(n.name.c_str(), why, sizeof why), n.fit) << n.name;
  }
  const struct {
    const char* file;
    const char* name;  // null: not a pair's file
  } files[] = {{"stagemine.txt", "mine"}, {"enemyposmine.txt", "mine"}, {"stage8.txt", "8"},
               {"stage.txt", nullptr},    {"mine.txt", nullptr},        {"stagemine.bak", nullptr},
               {"stagea b.txt", nullptr}, {"enemypos.txt", nullptr}};
  for (const auto& f : files) {
    char name[OwnNameBytes];
    const bool pair = PairNameOf(f.file, name, sizeof name);
    EXPECT_EQ(pair, f.name != nullptr) << f.file;
    if (pair && f.name) {
      EXPECT_STREQ(name, f.name);
    }
  }
}

TEST_F(OwnStagesTest, MyStagesListsEverySingleStageAndSetByName) {
  WritePair(own, "mine", "/ title: The long meadow\n/ author: Ann\n/ look: 4\n");
  WritePair(own, "plain", "");
  WriteAll(own / "stagehalf.txt", "0\n");  // no placement file: not a stage yet
  WriteAll(own / "notes.txt", "hello\n");
  WritePair(own / "two", "first", "/ look: 2\n");
  WritePair(own / "two", "second", "/ title: Second\n");
  WritePair(own / "two", "extra", "");
  WriteAll(own / "two" / "set.txt",
           "# the order\ntitle: Two meadows\nauthor: Ann\nstage: second\nstage: gone\n"
           "stage: first\nstage: first\n");
  fs::create_directories(own / "empty");
  WritePair(own / "bad name", "x", "");
  ScanOwnStages();
  ASSERT_EQ(ownStages.count, 3);
  const OwnEntry& mine = ownStages.entries[0];
  EXPECT_STREQ(mine.name, "mine");
  EXPECT_FALSE(mine.isSet);
  EXPECT_STREQ(mine.title, "The long meadow");
  EXPECT_STREQ(mine.author, "Ann");
  EXPECT_EQ(mine.look, 4);
  const OwnEntry& plain = ownStages.entries[1];
  EXPECT_STREQ(plain.title, "plain");  // no title: its name
  EXPECT_EQ(plain.look, 1);
  const OwnEntry& two = ownStages.entries[2];
  EXPECT_TRUE(two.isSet);
  EXPECT_STREQ(two.title, "Two meadows");
  EXPECT_EQ(two.stages, 3);

  // The set's order: its set.txt (once each, the missing one skipped), then
  // the rest by name; without set.txt, its folder's name and name order.
  OwnSet set;
  char why[256];
  ASSERT_TRUE(ReadOwnSet((own / "two").c_str(), &set, why, sizeof why)) << why;
  ASSERT_EQ(set.count, 3);
  EXPECT_STREQ(set.stages[0].name, "second");
  EXPECT_STREQ(set.stages[1].name, "first");
  EXPECT_STREQ(set.stages[2].name, "extra");
  EXPECT_EQ(set.stages[1].look, 2);
  fs::remove(own / "two" / "set.txt");
  ASSERT_TRUE(ReadOwnSet((own / "two").c_str(), &set, why, sizeof why));
  EXPECT_STREQ(set.title, "two");
  EXPECT_STREQ(set.stages[0].name, "extra");
  EXPECT_FALSE(ReadOwnSet((own / "empty").c_str(), &set, why, sizeof why));
  EXPECT_NE(std::string(why).find("holds no stage"), std::string::npos) << why;

  // No folder at all: an empty list, and nothing said.
  fs::remove_all(own);
  ScanOwnStages();
  EXPECT_EQ(ownStages.count, 0);
}

TEST_F(OwnStagesTest, ASetPlaysFromItsFirstStageToTheClearScreenWithEachLook) {
  WritePair(own / "two", "first", "/ title: First\n/ author: Ann\n/ look: 4\n", 64);
  WritePair(own / "two", "second", "/ look: 7\n", 97, 14);
  WriteAll(own / "two" / "set.txt", "stage: first\nstage: second\n");
  StartGame();
  char why[256];
  ASSERT_TRUE(ChooseStagesToPlay("two", false, why, sizeof why)) << why;
  ASSERT_EQ(stagePlaylist.count, 2);
  EXPECT_EQ(LastStageOfRun(), 2);

  Pass();
  PressJump();  // the title starts the set
  Pass();       // the stage's start
  ASSERT_EQ(scene, ScenePlaying);
  EXPECT_EQ(stageNumber, 1);
  EXPECT_EQ(themeStage, 4);
  EXPECT_EQ(HeadlessCurrentMusic(), StageMusicOf(4));
  EXPECT_EQ(tileGrid[15 * GridColumns + 3], 64);
  EXPECT_EQ(tileGrid[14 * GridColumns + 3], 0);
  EXPECT_EQ(player.x, PlayerStartX);

  // Past the end: the next stage of the set, with its own look.
  player.x = 4040;
  Pass();
  Pass();
  ASSERT_EQ(scene, ScenePlaying);
  EXPECT_EQ(stageNumber, 2);
  EXPECT_EQ(themeStage, 7);
  EXPECT_EQ(HeadlessCurrentMusic(), StageMusicOf(7));
  EXPECT_EQ(tileGrid[14 * GridColumns + 3], 97);

  // Past the last one: the clear screen, then the title, the set forgotten.
  player.x = 4040;
  Pass();
  Pass();
  EXPECT_EQ(scene, SceneGameClear);
  EXPECT_EQ(HeadlessCurrentMusic(), clearMusic);
  HeadlessAdvanceClock(EndScreenMs + 1);
  Pass();
  EXPECT_EQ(scene, SceneTitle);
  EXPECT_EQ(stagePlaylist.count, 0);
  EXPECT_EQ(LastStageOfRun(), LastStage);
  EXPECT_EQ(LookOfStage(3), 3);
  EXPECT_EQ(HeadlessMessageCount(), 0);
}

TEST_F(OwnStagesTest, AStageOfOnesOwnByEitherFileIsWhatTheTitleStarts) {
  const fs::path elsewhere = root / "elsewhere";
  WritePair(elsewhere, "mine", "/ look: 3\n", 16);
  StartGame();
  char why[512];
  // Either file of the pair, a relative path too.
  ASSERT_EQ(chdir(root.c_str()), 0);
  ASSERT_TRUE(ChooseStagesToPlay("elsewhere/enemyposmine.txt", true, why, sizeof why)) << why;
  EXPECT_EQ(fs::path(stagePlaylist.folder), elsewhere);
  ASSERT_TRUE(ChooseStagesToPlay((elsewhere / "stagemine.txt").c_str(), true, why, sizeof why));
  EXPECT_STREQ(stagePlaylist.stages[0].name, "mine");
  EXPECT_EQ(stagePlaylist.stages[0].look, 3);

  const struct {
    std::string target;
    const char* says;
  } refused[] = {
      {(elsewhere / "mine.txt").string(), "is not named as a stage's file"},
      {(elsewhere / "stagenone.txt").string(), "cannot be played"},
      {"nothing", "is neither a stage of your own"},
      {"../spellrun-no-such-stage", "is not named as a stage's file"},
  };
  StagePlaylist kept = stagePlaylist;
  for (const auto& r : refused) {
    EXPECT_FALSE(ChooseStagesToPlay(r.target.c_str(), true, why, sizeof why)) << r.target;
    EXPECT_NE(std::string(why).find(r.says), std::string::npos) << r.target << ": " << why;
  }
  stagePlaylist = kept;  // a refusal may leave it half made; the caller stops there

  PressJump();
  Pass();
  ASSERT_EQ(scene, ScenePlaying);
  EXPECT_EQ(themeStage, 3);
  EXPECT_EQ(tileGrid[15 * GridColumns + 10], 16);
  // Its files are read at every start: a change shows after a defeat, and
  // a file gone is the game's "read error".
  WritePair(elsewhere, "mine", "/ look: 3\n", 17);
  scene = SceneStageStart;
  Pass();
  EXPECT_EQ(tileGrid[15 * GridColumns + 10], 17);
  fs::remove(elsewhere / "enemyposmine.txt");
  scene = SceneStageStart;
  Pass();
  EXPECT_EQ(scene, ScenePlaying);
  EXPECT_EQ(tileGrid[15 * GridColumns + 10], 0);
  EXPECT_EQ(CountMessages("read error\n"), 1);
  // Named on the command line, it stays what the title starts.
  stageNumber = 2;
  scene = SceneStageStart;
  Pass();
  EXPECT_EQ(scene, SceneGameClear);
  HeadlessAdvanceClock(EndScreenMs + 1);
  Pass();
  EXPECT_EQ(scene, SceneTitle);
  EXPECT_EQ(stagePlaylist.count, 1);
}

// The title offers My stages only when the folder holds some: otherwise it
// draws and answers as it always did.
TEST_F(OwnStagesTest, MyStagesIsOfferedOnlyWithStagesOfOnesOwn) {
  StartGame();
  ScanOwnStages();
  auto textsAt = [](int32_t y) {
    int n = 0;
    for (int i = 0; i < HeadlessCallCount(); i++) {
      const HeadlessCall& c = HeadlessCallAt(i);
      n += c.op == OpText && static_cast<int32_t>(c.y) == y;
    }
    return n;
  };
  HeadlessClearCalls();
  Pass();
  const int callsBefore = HeadlessCallCount();
  EXPECT_EQ(textsAt(612), 0);
  HeadlessSetKey(KeyM, 1);
  Pass();
  HeadlessReleaseAll();
  HeadlessSetPadBits(1 << MyStagesPadButton);
  Pass();
  HeadlessSetPadBits(0);
  Pass();
  EXPECT_FALSE(MyStagesShown());
  EXPECT_EQ(scene, SceneTitle);

  WritePair(own, "mine", "/ title: Mine\n");
  ScanOwnStages();
  HeadlessClearCalls();
  Pass();
  EXPECT_EQ(textsAt(612), 1);
  EXPECT_EQ(HeadlessCallCount(), callsBefore + 1) << "one line more, nothing else";

  // Not while a run is recorded: the recording would not hold the choice.
  char error[256] = "";
  ASSERT_TRUE(StartRecording((root / "run.txt").c_str(), error, sizeof error)) << error;
  EXPECT_FALSE(OwnStagesOffered());
  HeadlessSetKey(KeyM, 1);
  Pass();
  HeadlessReleaseAll();
  Pass();
  EXPECT_FALSE(MyStagesShown());
  StopReplay();
}

// My stages with the keyboard, and with the pad alone.
TEST_F(OwnStagesTest, MyStagesChoosesAndPlaysAnEntryWithTheKeysOrThePad) {
  WritePair(own, "alpha", "/ title: Alpha\n/ look: 2\n", 16);
  WritePair(own, "beta", "/ title: Beta\n/ look: 5\n", 40);
  StartGame();
  ScanOwnStages();
  ASSERT_EQ(ownStages.count, 2);
  Pass();
  HeadlessSetKey(KeyM, 1);
  Pass();
  HeadlessReleaseAll();
  Pass();
  ASSERT_TRUE(MyStagesShown());
  // Escape goes back to the title, and does not end the game.
  HeadlessSetKey(KeyEscape, 1);
  EXPECT_TRUE(Pass());
  EXPECT_TRUE(Pass());
  HeadlessReleaseAll();
  EXPECT_TRUE(Pass());
  EXPECT_FALSE(MyStagesShown());
  EXPECT_EQ(scene, SceneTitle);

  // The pad alone: Y opens it, Back goes back; Y again, down chooses, A plays.
  const int32_t padDown = 1 << 0, padA = 1 << 4, padY = 1 << MyStagesPadButton;
  for (int32_t bits : {padY, 0}) {
    HeadlessSetPadBits(bits);
    Pass();
  }
  ASSERT_TRUE(MyStagesShown());
  for (int32_t bits : {1 << PadBackButton, 0}) {
    HeadlessSetPadBits(bits);
    Pass();
  }
  EXPECT_FALSE(MyStagesShown());
  EXPECT_FALSE(OptionsShown()) << "the Back that closed the list opened the options";
  for (int32_t bits : {padY, 0, padDown, 0, padA, 0}) {
    HeadlessSetPadBits(bits);
    Pass();
  }
  EXPECT_FALSE(MyStagesShown());
  Pass();
  ASSERT_EQ(scene, ScenePlaying);
  EXPECT_STREQ(stagePlaylist.stages[0].name, "beta");
  EXPECT_EQ(themeStage, 5);
  EXPECT_EQ(tileGrid[15 * GridColumns + 3], 40);
  EXPECT_STREQ(playNote.lines[0], "Beta");

  // Escape in its play goes back to the list it was chosen in, held or not;
  // Escape there goes back to the title, and only then ends the game.
  for (int pass = 0; pass < 30; pass++) Pass();
  HeadlessSetKey(KeyEscape, 1);
  for (int pass = 0; pass < 10; pass++) ASSERT_TRUE(Pass()) << "pass " << pass;
  HeadlessReleaseAll();
  EXPECT_TRUE(Pass());
  EXPECT_EQ(scene, SceneTitle);
  EXPECT_TRUE(MyStagesShown());
  EXPECT_EQ(stagePlaylist.count, 0);
  EXPECT_EQ(playNote.set, 0);
  EXPECT_EQ(paused, 0);
  HeadlessSetKey(KeyEscape, 1);
  EXPECT_TRUE(Pass());
  HeadlessReleaseAll();
  EXPECT_TRUE(Pass());
  EXPECT_FALSE(MyStagesShown());
  EXPECT_EQ(scene, SceneTitle);
  HeadlessSetKey(KeyEscape, 1);
  EXPECT_FALSE(Pass());
  HeadlessReleaseAll();
}

// A stage named on the command line is left as the shipped ones are:
// Escape in its play ends the game.
TEST_F(OwnStagesTest, EscapeInAStageNamedOnTheCommandLineEndsTheGame) {
  WritePair(own, "alpha", "/ title: Alpha\n", 16);
  char why[256];
  ASSERT_TRUE(ChooseStagesToPlay("alpha", true, why, sizeof why)) << why;
  StartGame();
  Pass();
  PressJump();
  for (int pass = 0; pass < 30; pass++) Pass();
  ASSERT_EQ(scene, ScenePlaying);
  HeadlessSetKey(KeyEscape, 1);
  EXPECT_FALSE(Pass());
  HeadlessReleaseAll();
}

}  // namespace
