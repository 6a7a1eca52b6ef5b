// Replays: a run recorded through the platform plays back to the same end,
// the file format reads what it writes and refuses what it is not.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "game_test.h"
#include "input/input.h"
#include "platform/shared/replay.h"

namespace {

std::string TempPath(const char* name) {
  return std::string(testing::TempDir()) + "/spellrun_" + name;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A player who starts the game, walks, jumps, casts and uses the pad, on a
// clock that stutters now and then.
void PlayerAtFrame(int frame, void*) {
  HeadlessReleaseAll();
  HeadlessSetKey(KeyX, frame % 50 < 6);
  HeadlessSetKey(KeyRight, frame % 120 < 90);
  HeadlessSetKey(KeyS, frame % 13 == 0);
  HeadlessSetKey(KeyZ, frame % 29 == 0);
  HeadlessSetPadBits(frame % 77 < 10 ? 1 << 6 : 0);
  if (frame % 97 == 0) HeadlessAdvanceClock(45);
  if (frame == 900) HeadlessSetKey(KeyEscape, 1);
}

class ReplayTest : public GameTest {};

TEST_F(ReplayTest, ARecordedRunPlaysBackToTheSameEnd) {
  const std::string path = TempPath("run.txt");
  UseData("game");
  HeadlessSeedRandom(12345);
  HeadlessSetClock(7000);
  HeadlessSetRealTimeClock(true);
  HeadlessSetFrameHook(PlayerAtFrame, nullptr);
  ASSERT_TRUE(StartRecording(path.c_str(), 0));
  ReplayEnd recorded = ReplayUnchecked;
  ASSERT_EQ(RunGame(&recorded), 0);
  ASSERT_EQ(recorded, ReplayRecorded);
  const uint32_t digest = PlayDigest();
  const int32_t frames = frameCount;
  ASSERT_GT(frames, 850);
  ASSERT_NE(stageNumber, 0);

  // The same game, started afresh, fed by the file alone.
  UseData("game");
  HeadlessSetClock(99);  // neither the clock nor the seed nor the keys of this run matter
  HeadlessSeedRandom(1);
  char error[256] = "";
  ASSERT_TRUE(StartPlayback(path.c_str(), error, sizeof error)) << error;
  ReplayEnd played = ReplayUnchecked;
  ASSERT_EQ(RunGame(&played), 0);
  EXPECT_EQ(played, ReplayAsRecorded);
  EXPECT_EQ(PlayDigest(), digest);
  EXPECT_EQ(frameCount, frames);
}

// The play-test bot's stage replays play in the game through the same feed:
// the stage-start pass first, then the keys, to the end of the stage.
TEST_F(ReplayTest, AStageReplayOfTheBotFinishesItsStageThroughTheFeed) {
  ResetGameState();
  HeadlessReset();
  SetDataRoot(SPELLRUN_SOURCE_DIR);
  char error[256] = "";
  std::string path = std::string(SPELLRUN_SOURCE_DIR) + "/tools/playtest/replays/stage1.txt";
  ASSERT_TRUE(StartPlayback(path.c_str(), error, sizeof error)) << error;
  const ReplayHeader header = PlaybackHeader();
  ASSERT_EQ(header.startStage, 1);
  ASSERT_EQ(RunGame(nullptr), 0);
  EXPECT_EQ(stageNumber, 2) << "the last pass of the keys passed the stage's end";
  EXPECT_EQ(scene, SceneStageStart);
  EXPECT_EQ(health, header.health);
  EXPECT_EQ(frameCount, header.frames + 1);
}

struct ReadRun {
  uint16_t actions, pad;
  int32_t step, count;
};

void CollectRun(const ReplayRun& run, void* runs) {
  static_cast<std::vector<ReadRun>*>(runs)->push_back(
      {run.actions, run.padBits, run.clockStep, run.count});
}

TEST(ReplayFileTest, TheWriterMergesEqualPassesAndTheReaderReadsThemBack) {
  const std::string path = TempPath("written.txt");
  ReplayWriter writer;
  ASSERT_TRUE(OpenReplayWriter(&writer, path.c_str()));
  ReplayHeader header = NewReplayHeader(0);
  header.randomSeed = 77;
  header.hasRandomSeed = true;
  header.firstClock = 1234;
  WriteReplayHeader(&writer, header);
  for (int i = 0; i < 5; i++) WriteReplayPass(&writer, ActRight | ActJump, 0, SteadyClock);
  WriteReplayPass(&writer, ActRight | ActJump, 0x840, SteadyClock);
  WriteReplayPass(&writer, 0, 0, 45);
  WriteReplayPass(&writer, ActSpare | ActIce, 0, 17);
  ASSERT_TRUE(CloseReplayWriter(&writer));
  EXPECT_NE(ReadText(path).find("\nRJ 5\nRJ 1 p840\n- 1 t45\nIS 1 t17\n"), std::string::npos)
      << ReadText(path);

  ReplayHeader read;
  std::vector<ReadRun> runs;
  char error[256] = "";
  ASSERT_TRUE(ReadReplayFile(path.c_str(), &read, CollectRun, &runs, error, sizeof error)) << error;
  EXPECT_EQ(read.startStage, 0);
  EXPECT_TRUE(read.hasRandomSeed);
  EXPECT_EQ(read.randomSeed, 77u);
  EXPECT_EQ(read.firstClock, 1234);
  EXPECT_FALSE(read.hasEnd);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].count, 5);
  EXPECT_EQ(runs[1].pad, 0x840);
  EXPECT_EQ(runs[2].step, 45);
  EXPECT_EQ(runs[3].actions, ActSpare | ActIce);
}

TEST(ReplayFileTest, WhatIsNotAReplayIsRefusedWithTheReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  const Case cases[] = {
      {"", "incomplete"},
      {"stage 2\nkeys\nR 5\n", "not a Spellrun replay"},
      {"spellrun replay 2\nstart title\nkeys\n", "replay version 2"},
      {"spellrun replay 1\nkeys\nR 5\n", "incomplete"},
      {"spellrun replay 1\nstart title\nkeys\nQ 5\n", "line 4"},
      {"spellrun replay 1\nstart title\nkeys\nR 0\n", "line 4"},
      {"spellrun replay 1\nstart title\nkeys\nR 2 pzz\n", "line 4"},
      {"spellrun replay 1\nstart stage 0\nkeys\n", "line 2"},
      {"spellrun replay 1\nstart title\nrandom -1\nkeys\n", "line 3"},
      {"spellrun replay 1\nstart title\nkeys\nR 2\nend 2 abc\nR 1\n", "nothing may follow"},
      {"spellrun replay 1\nstart title\nkeys\nR 2\nend two abc\n", "line 5"},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "not a Spellrun replay"},
  };
  const std::string path = TempPath("bad.txt");
  for (const Case& c : cases) {
    WriteText(path, c.text);
    ReplayHeader header;
    char error[256] = "";
    EXPECT_FALSE(ReadReplayFile(path.c_str(), &header, nullptr, nullptr, error, sizeof error))
        << c.text;
    EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << c.text << ": " << error;
  }
  char error[256] = "";
  EXPECT_FALSE(StartPlayback(testing::TempDir().c_str(), error, sizeof error));
  EXPECT_NE(std::string(error).find("not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(PlaybackActive());
}

}  // namespace
