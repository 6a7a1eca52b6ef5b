// The exchange inside the game, on the headless platform with the network
// scripted from the exchange's answers: the JSON reader at its edges, the
// overlay's list against every kind of answer, a stage whose files are not
// the stage its id names (refused, never played), and ghosts, which change
// nothing of the run they race.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "exchange/exchange.h"
#include "exchange_test.h"
#include "input/input.h"
#include "player/player.h"
#include "world/world.h"

namespace {

using namespace exchange_test;

TEST(ExchangeJsonTest, OnlyWellFormedJsonIsRead) {
  // One level more than the reader accepts. The last case opens exactly MaxJsonDepth brackets, 1 +
  // (MaxJsonDepth - 1), and must still be read, so both sides of the limit are covered.
  const std::string deep(MaxJsonDepth + 1, '[');
  struct {
    std::string text;
    bool read;
  } cases[] = {
      {R"({"stages":[{"id":"a","plays":3}]})", true},
      {R"(  [1, -2.5e3, true, false, null, "x"]  )", true},
      {R"({"a":1,})", false},
      {R"([1 2])", false},
      {R"({"a" 1})", false},
      {R"("tab	inside")", false},
      {R"("\x")", false},
      {R"("\u12")", false},
      {R"([01])", false},
      {R"([1.])", false},
      {R"({"a":1} x)", false},
      {"", false},
      {deep + std::string(MaxJsonDepth + 1, ']'), false},
      {"[" + std::string(MaxJsonDepth - 1, '[') + std::string(MaxJsonDepth, ']'), true},
  };
  // One document serves every case, so the last one also shows that a read works after earlier
  // ones were refused.
  static JsonDocument doc;
  for (const auto& c : cases)
    EXPECT_EQ(ReadJson(c.text.data(), static_cast<int32_t>(c.text.size()), &doc), c.read) << c.text;
}

TEST(ExchangeJsonTest, TextsAreUnescapedAndNumbersChecked) {
  static JsonDocument doc;
  // Raw strings keep the backslashes, so the escapes are decoded by the reader under test and not
  // by the C++ compiler.
  const std::string text =
      R"({"name":"Mai \"7\" \u00e9\u30b9\ud83d\ude00","nul":"a\u0000b","lone":"\ud800x",)"
      R"("n":42,"big":123456789012345678901,"f":0.75,"neg":-3})";
  ASSERT_TRUE(ReadJson(text.data(), static_cast<int32_t>(text.size()), &doc));
  char out[64];
  // Index 0 is the outermost value, here the object whose members are looked up.
  EXPECT_TRUE(JsonText(doc, JsonMember(doc, 0, "name"), out, sizeof out));
  EXPECT_STREQ(out, "Mai \"7\" \xc3\xa9\xe3\x82\xb9\xf0\x9f\x98\x80");
  EXPECT_FALSE(JsonText(doc, JsonMember(doc, 0, "nul"), out, sizeof out)) << "a NUL cuts a text";
  // A high surrogate followed by a plain x has no partner, so there is no character to encode and
  // the text is refused.
  EXPECT_FALSE(JsonText(doc, JsonMember(doc, 0, "lone"), out, sizeof out));
  // The text needs 17 bytes and its end mark. It is refused as a whole, not cut to fit, which
  // could split a character.
  EXPECT_FALSE(JsonText(doc, JsonMember(doc, 0, "name"), out, 8)) << "too long for its buffer";
  int64_t n = 0;
  EXPECT_TRUE(JsonInteger(doc, JsonMember(doc, 0, "n"), &n));
  EXPECT_EQ(n, 42);
  // The number has 21 digits, while an int64_t holds 19 at most. It is valid JSON, so the refusal
  // comes here and not when the document is read.
  EXPECT_FALSE(JsonInteger(doc, JsonMember(doc, 0, "big"), &n));
  EXPECT_FALSE(JsonInteger(doc, JsonMember(doc, 0, "f"), &n));
  EXPECT_FALSE(JsonInteger(doc, JsonMember(doc, 0, "name"), &n));
  // A missing member gives -1, which cannot be mistaken for an index into the document.
  EXPECT_EQ(JsonMember(doc, 0, "missing"), -1);
}

TEST_F(ExchangeTest, TheListAnswersEveryKindOfAnswerWithoutPlayingAnything) {
  // The listed ids have 64 characters, as a stage id should; a later case swaps in a path in place
  // of an id and expects the whole list to be refused.
  const std::string listed = "{\"stages\":[" + StageEntry(std::string(64, 'a'), "Cliffs", 0) + "," +
                             StageEntry(std::string(64, 'b'), "Meadow", 1) + "]}";
  struct {
    const char* name;
    int status;
    std::string body;
    ExchangeView view;
    int stages;
    const char* said;  // a part of what the overlay shows
  } cases[] = {
      {"two stages", 200, listed, ViewList, 2, "Cliffs"},
      {"an empty list", 200, "{\"stages\":[]}", ViewList, 0, "まだ段がありません"},
      {"a server fault", 500, "{\"error\":\"boom\"}", ViewOffline, 0, "500)"},
      {"no answer in time", NetTimedOut, "", ViewOffline, 0, "時間内"},
      {"nobody there", NetUnreachable, "", ViewOffline, 0, "返事が"},
      {"malformed JSON", 200, "{\"stages\":[{\"id\":", ViewOffline, 0, "一覧が読めません"},
      {"an id that is no stage id", 200, "{\"stages\":[" + StageEntry("../../etc", "x", 0) + "]}",
       ViewOffline, 0, "一覧が読めません"},
      {"the wrong shape", 200, "[1,2,3]", ViewOffline, 0, "一覧が読めません"},
  };
  for (const auto& c : cases) {
    // Closing first makes each case open the overlay afresh and send its own request.
    CloseExchange();
    // The status is either an HTTP code or one of the platform's network failures, so both kinds
    // go through the same path.
    Answer("GET", "/api/stages?sort=newest&limit=64", c.status, c.body);
    OpenExchange();
    // Opening only starts the request. The answer is taken up during later passes, so the game is
    // not held up while it waits.
    EXPECT_EQ(exchange.view, ViewBusy) << c.name;
    // Drops the drawings of the previous case; otherwise its text could satisfy the check below.
    HeadlessClearCalls();
    Passes(3);
    EXPECT_EQ(exchange.view, c.view) << c.name;
    // Where no list is expected the count is compared with itself, so only lists have their count
    // checked.
    EXPECT_EQ(exchange.stageCount, c.view == ViewList ? c.stages : exchange.stageCount) << c.name;
    EXPECT_TRUE(Drawn(c.said)) << c.name << ": " << exchange.message;
    EXPECT_EQ(scene, SceneTitle) << c.name;
    EXPECT_EQ(HeadlessNetRequestsOpen(), 0) << c.name << ": every request was ended";
  }
}

TEST_F(ExchangeTest, WithNoServerTheOverlaySaysOfflineAndWhatToDo) {
  SetExchangeAddress("");
  OpenExchange();
  Passes(1);
  EXPECT_EQ(exchange.view, ViewOffline);
  EXPECT_TRUE(Drawn("--server"));
  // With no address the overlay goes offline on its own, without sending a request that would have
  // to fail first.
  EXPECT_EQ(HeadlessNetRequestCount(), 0);
}

TEST_F(ExchangeTest, TheTitlesKeyOpensItAndEscapeLeavesItWithoutEndingTheGame) {
  Answer("GET", "/api/stages?sort=newest&limit=64", 200, "{\"stages\":[]}");
  // The key is held for two passes and then released, so the overlay must open on the press and
  // stay open while the key is still down.
  HeadlessSetKey(ExchangeKey, 1);
  Passes(2);
  HeadlessSetKey(ExchangeKey, 0);
  Passes(2);
  EXPECT_EQ(exchange.view, ViewList);
  HeadlessSetKey(KeyEscape, 1);
  Passes(1);
  EXPECT_EQ(exchange.view, ViewClosed);
  // Escape is still held during this pass. On the title it would end the game, so the press that
  // closed the overlay must not count a second time.
  EXPECT_TRUE(RunMainLoopPass()) << "the Escape that left the overlay does not end the game";
  HeadlessSetKey(KeyEscape, 0);
  Passes(1);
  EXPECT_EQ(scene, SceneTitle);
}

// A page and a stage's files: the files are the stage only when they make
// its id, and otherwise are neither kept nor played.
TEST_F(ExchangeTest, AStageWhoseFilesDoNotMatchItsIdIsRefusedAndNeverPlayed) {
  const std::string tiles = ReadWhole(std::string(SPELLRUN_SOURCE_DIR) + "/mapdata/stage2.txt");
  const std::string placement =
      ReadWhole(std::string(SPELLRUN_SOURCE_DIR) + "/mapdata/enemypos2.txt");
  // These hide the game's grid of the same name inside this test, which is why the comparison
  // further down writes ::tileGrid for the one being played.
  static int32_t tileGrid[StageCells], placementGrid[StageCells];
  ReadGridText(tiles.data(), static_cast<int32_t>(tiles.size()), tileGrid, StageCells);
  ReadGridText(placement.data(), static_cast<int32_t>(placement.size()), placementGrid, StageCells);
  char id[StageIdLength + 1];
  // The id is computed from both grids, so a change to the tiles or to the enemy placement gives
  // another id.
  StageId(tileGrid, placementGrid, id);
  std::string other = id;
  // Changes one digit and keeps the length, so the id still looks valid and only the comparison
  // with the downloaded files can refuse it.
  other[0] = other[0] == '0' ? '1' : '0';
  // The same files are served under both ids, so the listed id is the only difference between
  // refusal and play.
  for (const std::string& listedId : {other, std::string(id)}) {
    SCOPED_TRACE(listedId == id ? "files that match" : "files of another id");
    CloseExchange();
    Answer("GET", "/api/stages?sort=newest&limit=64", 200,
           "{\"stages\":[" + StageEntry(listedId, "Hills", 0) + "]}");
    Answer("GET", "/api/stages/" + listedId + "/leaderboard?limit=100", 200, "{\"runs\":[]}");
    Answer("GET", "/api/stages/" + listedId + "/stage.txt", 200, tiles);
    Answer("GET", "/api/stages/" + listedId + "/enemypos.txt", 200, placement);
    OpenExchange();
    Passes(3);
    ASSERT_EQ(exchange.view, ViewList);
    ExchangeOpenStage(0);
    Passes(3);
    ASSERT_EQ(exchange.view, ViewPage);
    // Playing asks for the two stage files, which takes some passes before they can be checked
    // against the id.
    ExchangePlay(-1);
    Passes(6);
    // The file is named by the listed id, so a stage that was refused would be found here if it
    // had been kept.
    const std::string kept = folder + "/data/stages/stage" + listedId + ".txt";
    struct stat info;
    if (listedId == id) {
      EXPECT_EQ(exchange.view, ViewPlaying);
      EXPECT_EQ(scene, ScenePlaying);
      EXPECT_TRUE(StageRecordingActive());
      EXPECT_EQ(stat(kept.c_str(), &info), 0) << "kept by its id, to play offline";
      EXPECT_EQ(memcmp(tileGrid, ::tileGrid, sizeof tileGrid), 0) << "the downloaded stage plays";
    } else {
      EXPECT_EQ(exchange.view, ViewPage);
      // A refusal leaves the player on the stage's page with the title behind it, so no part of
      // the stage has started.
      EXPECT_EQ(scene, SceneTitle);
      EXPECT_FALSE(StageRecordingActive());
      EXPECT_NE(stat(kept.c_str(), &info), 0);
      // The message has to say that the files do not match, which tells this refusal apart from a
      // failed download.
      EXPECT_NE(std::string(exchange.message).find("合いません"), std::string::npos);
    }
  }
}

// Racing the run of a stored stage replay: the run is the same with the
// ghost as without it, and the ghost, being that very run, is drawn where
// the wizard is on every pass.
TEST_F(ExchangeTest, AGhostChangesNothingOfTheRunAndIsDrawnWhereItsRunWent) {
  const std::string replay =
      std::string(SPELLRUN_SOURCE_DIR) + "/tools/playtest/replays/stage1.txt";
  // Results go out through pointers because ASSERT macros return from the enclosing function and
  // need it to return void. A failed one ends only this lambda, not the test.
  auto play = [&](bool withGhost, uint32_t* digest, int* ghostsOnTheWizard, int* passes) {
    // Both runs must start from the same state, so the game and the platform are reset before the
    // data root, the loop's hooks and the start-up that depends on them.
    ResetGameState();
    HeadlessReset();
    SetDataRoot(SPELLRUN_BUILD_DATA);
    loopAbove = {ExchangePass, ExchangeDrawOverPlay, ExchangeDrawOverScene, nullptr};
    ASSERT_EQ(GameStartUp(), 0);
    // Clears the mark of an earlier capture, so the start state is taken again from the game that
    // has just been started.
    exchangeBuffers.startTaken = 0;
    TakeStartState();
    char error[200];
    if (withGhost) {
      // The ghost's run is simulated in full before playback begins. It uses the same replay file,
      // which is why both should stand in the same place.
      ASSERT_TRUE(SimulateGhost(replay.c_str(), error, sizeof error)) << error;
      EXPECT_GT(ghost.finishedAt, 900) << "the ghost's run reached the stage's end";
    }
    ASSERT_TRUE(StartPlayback(replay.c_str(), error, sizeof error)) << error;
    BeginAtStage(PlaybackHeader().startStage);
    *ghostsOnTheWizard = *passes = 0;
    while (!PlaybackDone()) {
      // Cleared before each pass, so the search below sees only what this pass has drawn.
      HeadlessClearCalls();
      RunMainLoopPass();
      (*passes)++;
      // Passes outside play still count towards the total, but there is no wizard to compare in
      // them.
      if (scene != ScenePlaying) continue;
      int wizard = -1, ghostDraw = -1;
      for (int i = 0; i < HeadlessCallCount(); i++) {
        const HeadlessCall& c = HeadlessCallAt(i);
        // Wizard and ghost share the image of the current animation frame, so they are told apart
        // by blending: alpha at strength 110 is the ghost, any other draw the wizard.
        if (c.op != OpBlitRotated || c.handle != player.cellImages[player.animFrame]) continue;
        (c.blendMode == BlendAlpha && c.blendStrength == 110 ? ghostDraw : wizard) = i;
      }
      // Both must have been found; -1 means that one was not drawn in this pass, and such a pass
      // is not counted.
      if (ghostDraw >= 0 && wizard >= 0 &&
          HeadlessCallAt(ghostDraw).x == HeadlessCallAt(wizard).x &&
          HeadlessCallAt(ghostDraw).y == HeadlessCallAt(wizard).y)
        (*ghostsOnTheWizard)++;
    }
    *digest = PlayDigest();
    // Ends the playback and drops the ghost, so nothing of this run reaches the next call.
    StopReplay();
    ForgetGhost();
  };
  uint32_t without = 0, with = 0;
  int onWizard = 0, passes = 0, passesWith = 0;
  play(false, &without, &onWizard, &passes);
  // Without a ghost the counter must stay at 0, which shows that the wizard's own drawing is not
  // taken for one.
  EXPECT_EQ(onWizard, 0);
  play(true, &with, &onWizard, &passesWith);
  EXPECT_EQ(with, without) << "the race's digest is the run's";
  // Equal digests could still hide a longer or shorter run, so the number of passes is compared as
  // well.
  EXPECT_EQ(passesWith, passes);
  // The wizard blinks unseen in some passes after a hit; wherever he is
  // drawn in full, the ghost is drawn on him.
  EXPECT_GT(onWizard, 900);
}

}  // namespace
