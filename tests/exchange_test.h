// The exchange's tests' fixture: the game on the headless platform with the
// real data, the exchange's client over the platform's scripted network
// (answers as the exchange gives them, docs/API.md), its folders in a
// scratch folder of the test's own, and passes run as the real loop runs them.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "exchange/exchange.h"
#include "game_test.h"
#include "input/input.h"
#include "player/player.h"
#include "world/world.h"

namespace exchange_test {

inline const char* const Server = "http://127.0.0.1:9";

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string StageEntry(const std::string& id, const std::string& title, int shipped) {
  return "{\"id\":\"" + id + "\",\"title\":\"" + title +
         "\",\"maker\":\"mai\",\"state\":\"listed\",\"difficulty\":92,\"plays\":4" +
         (shipped ? ",\"shipped\":" + std::to_string(shipped) : std::string()) + "}";
}

class ExchangeTest : public GameTest {
 public:
  static std::string Fixture(const std::string& name) {
    return std::string(SPELLRUN_SOURCE_DIR) + "/tests/fixtures/server/" + name;
  }

 protected:
  void SetUp() override {
    ResetGameState();
    HeadlessReset();
    SetDataRoot(SPELLRUN_BUILD_DATA);
    folder = ::testing::TempDir() + "exchange-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string clear = "rm -rf '" + folder + "'";
    ASSERT_EQ(system(clear.c_str()), 0);
    CloseExchange();
    SetExchangeAddress(Server);
    SetExchangeFolders((folder + "/data").c_str(), (folder + "/keys").c_str());
    loopAbove = {ExchangePass, ExchangeDrawOverPlay, ExchangeDrawOverScene, nullptr};
    ASSERT_EQ(GameStartUp(), 0);
    exchangeBuffers.startTaken = 0;  // the first pass takes the state of start-up
  }
  void TearDown() override {
    CloseExchange();
    AbandonStageRecording();
    ForgetGhost();
    loopAbove = {};
    stageSource = StageSource{};
    PlatformEnd();
  }
  void Answer(const char* method, const std::string& path, int status, const std::string& body,
              int passes = 1) {
    HeadlessSetNetAnswer(method, (Server + path).c_str(), status, body.data(),
                         static_cast<int>(body.size()), passes);
  }
  // Passes as the real loop runs them.
  void Passes(int count) {
    for (int i = 0; i < count; i++) {
      PumpMessages();
      RunMainLoopPass();
    }
  }
  bool Drawn(const char* text) {
    for (int i = 0; i < HeadlessCallCount(); i++) {
      const HeadlessCall& call = HeadlessCallAt(i);
      if (call.op == OpText && call.text && std::string(call.text).find(text) != std::string::npos)
        return true;
    }
    return false;
  }
  std::string folder;
};

// A stage's id as the exchange names it.
inline std::string IdOf(const std::string& tiles, const std::string& placement) {
  static int32_t tileGrid[StageCells], placementGrid[StageCells];
  ReadGridText(tiles.data(), static_cast<int32_t>(tiles.size()), tileGrid, StageCells);
  ReadGridText(placement.data(), static_cast<int32_t>(placement.size()), placementGrid, StageCells);
  char id[StageIdLength + 1];
  StageId(tileGrid, placementGrid, id);
  return id;
}

// A stage replay played as the exchange's verification plays it: from the
// state of start-up, on the stage's grids (none: a shipped stage). The play
// digest it ends with, and whether that is its end line's (0 when it never
// reached its end).
inline bool VerifiesAsTheExchangeDoes(const std::string& replay, const std::string& tiles,
                                      const std::string& placement, int64_t* passes,
                                      const char* dataRoot = SPELLRUN_BUILD_DATA) {
  // The exchange plays it as the bare game does: no overlay, no room above.
  const LoopAbove above = loopAbove;
  loopAbove = {};
  ResetGameState();
  HeadlessReset();
  SetDataRoot(dataRoot);
  HeadlessSetRecording(false);
  char error[200];
  if (!StartPlayback(replay.c_str(), error, sizeof error)) return ADD_FAILURE() << error, false;
  const ReplayHeader header = PlaybackHeader();
  if (GameStartUp() != 0) return false;
  static int32_t tileGrid[StageCells], placementGrid[StageCells];
  if (!tiles.empty()) {
    ReadGridText(tiles.data(), static_cast<int32_t>(tiles.size()), tileGrid, StageCells);
    ReadGridText(placement.data(), static_cast<int32_t>(placement.size()), placementGrid,
                 StageCells);
    stageSource = {tileGrid, placementGrid, -1, 0};
  }
  BeginAtStage(header.startStage);
  bool finished = false;
  while (!PlaybackDone() && RunMainLoopPass()) {
    if (!finished && stageNumber != header.startStage) {
      finished = true;
      *passes = ReplayPassesRun() - 1;
    }
  }
  const bool same = header.hasEnd && PlayDigest() == header.endDigest &&
                    ReplayPassesRun() - 1 == header.endPasses;
  StopReplay();
  stageSource = StageSource{};
  PlatformEnd();
  loopAbove = above;
  return finished && same;
}

}  // namespace exchange_test
