// The list of all game state: it must hold every writable global of the game
// library, and saving and restoring it must bring back a run exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "exchange/exchange.h"
#include "game_test.h"
#include "input/input.h"
#include "player/player.h"

namespace {

// The game library's writable data objects, demangled, as objdump lists them.
std::set<std::string> WritableGlobalsOfTheGame() {
  std::set<std::string> names;
  std::string command = std::string("objdump -t -C '") + SPELLRUN_GAME_LIBRARY + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) {
    // address, flags ("g     O"), section, size, name
    std::string text = line;
    size_t tab = text.find('\t');
    if (tab == std::string::npos || text.find(" O ") == std::string::npos) continue;
    std::istringstream before(text.substr(0, tab));
    std::string word, section;
    while (before >> word) section = word;
    bool writable = section.rfind(".bss", 0) == 0 || section.rfind(".tbss", 0) == 0 ||
                    section.rfind(".tdata", 0) == 0 ||
                    (section.rfind(".data", 0) == 0 && section.rfind(".data.rel.ro", 0) != 0);
    if (!writable) continue;
    std::istringstream after(text.substr(tab + 1));
    std::string size, name;
    after >> size;
    std::getline(after >> std::ws, name);
    // Sanitizer bookkeeping and other compiler-made objects are not game state.
    if (name.empty() || name[0] == '.' || name.rfind("__", 0) == 0) continue;
    names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(GameStateTest, TheListHoldsEveryWritableGlobalOfTheGameLibrary) {
  std::set<std::string> globals = WritableGlobalsOfTheGame();
  ASSERT_GT(globals.size(), 10u) << "objdump found no globals in " << SPELLRUN_GAME_LIBRARY;
  std::set<std::string> listed;
  for (int i = 0; i < GameStateTableCount(); i++) listed.insert(GameStateTableName(i));
  for (int i = 0; i < RunTableCount(); i++) listed.insert(RunTableName(i));
  for (int i = 0; i < EditorRunTableCount(); i++) listed.insert(EditorRunTableName(i));
  for (int i = 0; i < ExchangeRunTableCount(); i++) listed.insert(ExchangeRunTableName(i));
  for (const std::string& name : globals) {
    EXPECT_TRUE(listed.count(name))
        << name << " is writable game state but is not in the list in shell/game_state.cpp"
        << " (or, for the stage editor's, editor/editor_state.cpp; for the exchange's,"
        << " exchange/exchange_state.cpp)"
        << " (a static or an anonymous-namespace global cannot be listed: make it a declared"
        << " global of its folder)";
  }
  for (const std::string& name : listed) {
    EXPECT_TRUE(globals.count(name)) << name << " is listed but is no writable global";
  }
}

// Input that depends on the frame alone, so a run restored to an earlier frame
// is fed exactly what it was fed the first time.
void ScriptedInput(int frame) {
  HeadlessReleaseAll();
  if (scene == SceneTitle) {
    HeadlessSetKey(KeyX, frame % 2);
    return;
  }
  HeadlessSetKey(KeyRight, frame % 90 < 70);
  HeadlessSetKey(KeyX, frame % 45 < 8);
  const int casts[] = {KeyS, KeyC, KeyZ};
  if (frame % 7 == 0) HeadlessSetKey(casts[frame / 7 % 3], 1);
}

struct Recorded {
  std::vector<uint8_t> state;
  std::vector<uint64_t> frameCalls;  // a digest of every platform call, frame by frame
};

uint64_t Digest(uint64_t digest, const void* bytes, size_t size) {
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; i++) digest = (digest ^ b[i]) * 1099511628211ull;
  return digest;
}

uint64_t DigestOfCalls() {
  uint64_t digest = 14695981039346656037ull;
  for (int i = 0; i < HeadlessCallCount(); i++) {
    HeadlessCall call = HeadlessCallAt(i);
    const char* text = call.text ? call.text : "";
    digest = Digest(digest, text, strlen(text));
    call.text = nullptr;
    digest = Digest(digest, &call, sizeof call);
  }
  return digest;
}

Recorded RunFrames(int& frame, int until) {
  Recorded recorded;
  for (; frame < until; frame++) {
    ScriptedInput(frame);
    HeadlessClearCalls();
    RunMainLoopPass();
    recorded.frameCalls.push_back(DigestOfCalls());
  }
  recorded.state.resize(GameStateSize());
  SaveGameState(recorded.state.data());
  return recorded;
}

class SaveStateTest : public GameTest {};

// Saved mid-run, while shots fly, enemies fire, bursts turn and the cooldown
// runs, then played on twice from the save: both times must be the same,
// state and every platform call alike.
TEST_F(SaveStateTest, ARunRestoredToAnEarlierFrameGoesOnExactlyAsBefore) {
  UseData("game");
  HeadlessSetRealTimeClock(true);
  ASSERT_EQ(GameStartUp(), 0);
  int frame = 0;
  RunFrames(frame, 200);
  ASSERT_EQ(scene, ScenePlaying);

  // Save where the cooldown is running, so a cast in the next frames depends on it.
  while (magicCooldown == 0) RunFrames(frame, frame + 1);
  const int savedAt = frame;
  std::vector<uint8_t> saved(GameStateSize());
  SaveGameState(saved.data());
  HeadlessMoment moment = HeadlessSaveMoment();

  Recorded first = RunFrames(frame, savedAt + 400);

  ResetGameState();  // nothing may survive from the first run but what the list restores
  LoadGameState(saved.data());
  HeadlessRestoreMoment(moment);
  frame = savedAt;
  Recorded second = RunFrames(frame, savedAt + 400);

  EXPECT_TRUE(first.state == second.state) << "the game's tables differ after the same frames";
  for (size_t i = 0; i < first.frameCalls.size(); i++) {
    ASSERT_EQ(first.frameCalls[i], second.frameCalls[i])
        << "the platform calls differ in frame " << i + 1 << " after the save";
  }
}

// The platform calls of a pass other than drawing: sounds, music, messages.
uint64_t DigestOfSoundsAndMessages() {
  uint64_t digest = 14695981039346656037ull;
  for (int i = 0; i < HeadlessCallCount(); i++) {
    HeadlessCall call = HeadlessCallAt(i);
    if (call.op == OpBlit || call.op == OpBlitRotated || call.op == OpFillBox || call.op == OpText)
      continue;
    const char* text = call.text ? call.text : "";
    digest = Digest(digest, text, strlen(text));
    call.text = nullptr;
    call.frame = 0;
    digest = Digest(digest, &call, sizeof call);
  }
  return digest;
}

// Headless tools that take no picture play without drawing: the same run,
// frame by frame, in every table and every sound, as when it is drawn, and
// with no draw at all.
TEST_F(SaveStateTest, ARunWithoutDrawingGoesExactlyAsADrawnOne) {
  std::vector<std::vector<uint8_t>> states[2];
  std::vector<uint64_t> sounds[2];
  for (int undrawn = 0; undrawn < 2; undrawn++) {
    UseData("game");
    HeadlessSetRealTimeClock(true);
    undrawnPasses = undrawn;
    ASSERT_EQ(GameStartUp(), 0);
    int draws = 0;
    for (int frame = 0; frame < 900; frame++) {
      ScriptedInput(frame);
      const bool playing = scene == ScenePlaying;
      HeadlessClearCalls();
      RunMainLoopPass();
      for (int i = 0; i < HeadlessCallCount(); i++)
        draws +=
            playing && (HeadlessCallAt(i).op == OpBlit || HeadlessCallAt(i).op == OpBlitRotated);
      states[undrawn].emplace_back(GameStateSize());
      SaveGameState(states[undrawn].back().data());
      sounds[undrawn].push_back(DigestOfSoundsAndMessages());
    }
    EXPECT_EQ(draws == 0, undrawn == 1) << draws << " draws in play";
    undrawnPasses = 0;
  }
  ASSERT_EQ(states[0].size(), states[1].size());
  for (size_t f = 0; f < states[0].size(); f++) {
    ASSERT_TRUE(states[0][f] == states[1][f]) << "the tables differ after frame " << f + 1;
    ASSERT_EQ(sounds[0][f], sounds[1][f]) << "the sounds differ in frame " << f + 1;
  }
}

std::vector<uint8_t> SavedPlay(bool checked = false) {
  std::vector<uint8_t> state(PlayStateCapacity());
  state.resize(SavePlayState(state.data(), checked));
  return state;
}

std::vector<uint8_t> WholeState() {
  std::vector<uint8_t> state(GameStateSize());
  SaveGameState(state.data());
  return state;
}

// Play states hold only what play changes. Restored after the run went on
// (shots fired and freed, enemies moved and defeated, slots of every pool
// used past the ones in use at the save), the whole game state is again
// byte for byte what it was, and the run goes on as it did.
TEST_F(SaveStateTest, APlayStateBringsTheWholeGameBackAndIsSmall) {
  UseData("game");
  HeadlessSetRealTimeClock(true);
  ASSERT_EQ(GameStartUp(), 0);
  int frame = 0;
  RunFrames(frame, 200);
  ASSERT_EQ(scene, ScenePlaying);
  const int savedAt = frame;
  const std::vector<uint8_t> whole = WholeState();
  const std::vector<uint8_t> play = SavedPlay();
  const HeadlessMoment moment = HeadlessSaveMoment();
  EXPECT_LT(play.size() * 8, whole.size()) << play.size() << " of " << whole.size() << " bytes";

  Recorded first = RunFrames(frame, savedAt + 400);
  int shots = 0;
  for (const GameObject& shot : playerShots) shots += shot.x != 0;
  EXPECT_GT(shots, 0) << "the run should have cast";

  for (int again = 0; again < 2; again++) {
    ASSERT_TRUE(LoadPlayState(play.data(), static_cast<int>(play.size())));
    HeadlessRestoreMoment(moment);
    ASSERT_TRUE(WholeState() == whole) << "the game is not back where it was saved";
    frame = savedAt;
    Recorded second = RunFrames(frame, savedAt + 400);
    EXPECT_TRUE(first.state == second.state);
    EXPECT_TRUE(first.frameCalls == second.frameCalls);
  }
}

// A play state leaves the fixed tables out, so it may only be restored over
// those it was saved with: a checked one restored over a changed one fails
// and changes nothing; so does one of bytes that are no play state.
TEST_F(SaveStateTest, APlayStateIsRefusedOverChangedFixedTablesOrWhenDamaged) {
  UseData("game");
  HeadlessSetRealTimeClock(true);
  ASSERT_EQ(GameStartUp(), 0);
  int frame = 0;
  RunFrames(frame, 200);
  const std::vector<uint8_t> play = SavedPlay(true);
  RunFrames(frame, 230);
  const std::vector<uint8_t> before = WholeState();
  struct Change {
    const char* name;
    void* at;
  } const changes[] = {
      {"a tile", &tileGrid[15 * GridColumns + 3]},
      {"an enemy kind", &enemyKinds[1].hitPoints},
      {"a magic kind", &magicKinds[ElementIce].power},
      {"a binding", &keyConfig.jump},
      {"a picture handle", &tileImages[1]},
      {"the enemy count", &enemyCount},
      {"an enemy record past the stage's", &enemies[MaxEnemies - 1].x},
  };
  for (const Change& change : changes) {
    int32_t word;
    memcpy(&word, change.at, sizeof word);
    const int32_t changed = word ^ 0x100;
    memcpy(change.at, &changed, sizeof changed);
    EXPECT_FALSE(LoadPlayState(play.data(), static_cast<int>(play.size()))) << change.name;
    memcpy(change.at, &word, sizeof word);
    EXPECT_TRUE(WholeState() == before) << change.name << ": something was restored";
  }

  std::vector<uint8_t> damaged = play;
  damaged[0] ^= 1;
  EXPECT_FALSE(LoadPlayState(damaged.data(), static_cast<int>(damaged.size()))) << "its mark";
  EXPECT_FALSE(LoadPlayState(play.data(), static_cast<int>(play.size()) - 1)) << "cut short";
  EXPECT_FALSE(LoadPlayState(play.data(), 3)) << "a few bytes";
  damaged = play;
  const uint32_t tooMany = MaxEnemyShots + 1;
  // The first pool after the header and the player: the stage's enemies.
  memcpy(damaged.data() + 16 + sizeof(GameObject), &tooMany, sizeof tooMany);
  EXPECT_FALSE(LoadPlayState(damaged.data(), static_cast<int>(damaged.size()))) << "a count";
  EXPECT_TRUE(WholeState() == before);

  EXPECT_TRUE(LoadPlayState(play.data(), static_cast<int>(play.size())));
}

}  // namespace
