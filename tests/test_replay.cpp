// Replays: a run recorded through the pass input plays back to the same end,
// the file format reads what it writes and refuses what it is not, within
// fixed bounds whatever a file says, and a recording replaces its file only
// once it is whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "choices/choices.h"
#include "game_test.h"
#include "input/input.h"

namespace {

// The files of one test process live in a folder of its own, so runs side by
// side (ctest -j, two build trees) never share a file, and none is left behind.
const std::string& TempFolder() {
  static const std::string folder = [] {
    std::string path = testing::TempDir() + "/spellrun_replay_" + std::to_string(getpid());
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

struct TempFolderRemoval : testing::Environment {
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(TempFolder(), ignored);
  }
};
testing::Environment* const tempFolderRemoval =
    testing::AddGlobalTestEnvironment(new TempFolderRemoval);

std::string TempPath(const char* name) { return TempFolder() + "/" + name; }

// A player who starts the game, walks, jumps, casts and uses the pad, on a
// clock that stutters now and then (unless the context says steady).
void PlayerAtFrame(int frame, void* steady) {
  HeadlessReleaseAll();
  HeadlessSetKey(KeyX, frame % 50 < 6);
  HeadlessSetKey(KeyRight, frame % 120 < 90);
  HeadlessSetKey(KeyS, frame % 13 == 0);
  HeadlessSetKey(KeyZ, frame % 29 == 0);
  HeadlessSetPadBits(frame % 77 < 10 ? 1 << 6 : 0);
  if (frame % 97 == 0 && !steady) HeadlessAdvanceClock(45);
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
  char error[256] = "";
  ASSERT_TRUE(StartRecording(path.c_str(), error, sizeof error)) << error;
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
  ASSERT_TRUE(StartPlayback(path.c_str(), error, sizeof error)) << error;
  ReplayEnd played = ReplayUnchecked;
  ASSERT_EQ(RunGame(&played), 0);
  EXPECT_EQ(played, ReplayAsRecorded);
  EXPECT_EQ(PlayDigest(), digest);
  EXPECT_EQ(frameCount, frames);
}

// The same player at half pace, back to full pace at frame 600 (where the
// wall's clock and the game's both stand on whole milliseconds), on a steady
// clock: each pass at half pace takes twice as long on the wall.
void SlowPlayerAtFrame(int frame, void* context) {
  if (frame == 600) SetPace(FullPace);
  PlayerAtFrame(frame, context);
}

// At half pace the platform runs half as many passes a second, and each
// reads half as much of the wall's time: the run is the same run, pass for
// pass, and its recording says at what pace it was played.
TEST_F(ReplayTest, AtHalfPaceTheRunIsTheSameAndTheRecordingSaysSo) {
  struct Run {
    std::string path;
    uint32_t digest;
    int32_t frames;
  };
  Run runs[2] = {{TempPath("full.txt"), 0, 0}, {TempPath("slow.txt"), 0, 0}};
  for (int slow = 0; slow < 2; slow++) {
    UseData("game");
    HeadlessSeedRandom(12345);
    HeadlessSetClock(7000);
    HeadlessSetRealTimeClock(true);
    // The player's speed, as the settings file gives it at start-up.
    startChoices = ChoiceSet{};
    if (slow) SayValue(&startChoices, ChoiceOfSetting("game-speed"), SlowestPace);
    static bool steady = true;
    HeadlessSetFrameHook(slow ? SlowPlayerAtFrame : PlayerAtFrame, &steady);
    char error[256] = "";
    ASSERT_TRUE(StartRecording(runs[slow].path.c_str(), error, sizeof error)) << error;
    ReplayEnd recorded = ReplayUnchecked;
    ASSERT_EQ(RunGame(&recorded), 0);
    ASSERT_EQ(recorded, ReplayRecorded);
    startChoices = ChoiceSet{};
    runs[slow].digest = PlayDigest();
    runs[slow].frames = frameCount;
  }
  EXPECT_EQ(HeadlessGamePace(), FullPace) << "back at full pace from frame 600";
  EXPECT_EQ(runs[1].digest, runs[0].digest);
  EXPECT_EQ(runs[1].frames, runs[0].frames);
  const std::string full = ReadText(runs[0].path), slow = ReadText(runs[1].path);
  EXPECT_EQ(full.find("speed"), std::string::npos) << "a run at full pace says nothing of it";
  std::string unsaid = slow;
  for (const char* line : {"speed 50\n", "speed 100\n"}) {
    const size_t at = unsaid.find(line);
    ASSERT_NE(at, std::string::npos) << line << " in\n" << slow;
    unsaid.erase(at, strlen(line));
  }
  // Runs of equal passes that met at the change are one line again.
  EXPECT_LE(unsaid.size(), full.size());
  ReplayHeader header;
  char error[256] = "";
  ASSERT_TRUE(ReadReplayFile(runs[1].path.c_str(), &header, nullptr, nullptr, error, sizeof error))
      << error;
  EXPECT_EQ(header.speed, SlowestPace);
  EXPECT_EQ(header.slowestSpeed, SlowestPace);

  // Played back at full pace, it ends as it was recorded.
  UseData("game");
  ASSERT_TRUE(StartPlayback(runs[1].path.c_str(), error, sizeof error)) << error;
  ReplayEnd played = ReplayUnchecked;
  ASSERT_EQ(RunGame(&played), 0);
  EXPECT_EQ(played, ReplayAsRecorded);
  EXPECT_EQ(PlayDigest(), runs[0].digest);
}

// While a run is recorded, the player's older file stays as it was and the
// run so far sits beside it, playable; the end of the run puts it in place.
struct RecordingWatch {
  std::string path, partial, older;
  bool olderKept = true;
  int64_t partialPasses = -1;
};

void WatchRecording(int frame, void* context) {
  PlayerAtFrame(frame, nullptr);
  if (frame != 200) return;
  RecordingWatch& watch = *static_cast<RecordingWatch*>(context);
  watch.olderKept = ReadText(watch.path) == watch.older;
  ReplayHeader header;
  char error[256] = "";
  int64_t passes = 0;
  if (ReadReplayFile(
          watch.partial.c_str(), &header,
          [](const ReplayRun& run, void* total) { *static_cast<int64_t*>(total) += run.count; },
          &passes, error, sizeof error)) {
    watch.partialPasses = passes;
  }
}

TEST_F(ReplayTest, ARecordingReplacesItsFileOnlyWhenTheRunEnds) {
  RecordingWatch watch;
  watch.path = TempPath("kept.txt");
  watch.partial = watch.path + ".partial";
  watch.older = "the player's older run\n";
  WriteText(watch.path, watch.older);
  chmod(watch.path.c_str(), 0640);
  UseData("game");
  HeadlessSetRealTimeClock(true);
  HeadlessSetFrameHook(WatchRecording, &watch);
  char error[256] = "";
  ASSERT_TRUE(StartRecording(watch.path.c_str(), error, sizeof error)) << error;
  ReplayEnd recorded = ReplayUnchecked;
  ASSERT_EQ(RunGame(&recorded), 0);
  EXPECT_EQ(recorded, ReplayRecorded);
  EXPECT_TRUE(watch.olderKept);
  // Flushed every second: the partial file held the first three seconds.
  EXPECT_GE(watch.partialPasses, 180);
  EXPECT_EQ(ReadText(watch.path).rfind("spellrun replay 1\n", 0), 0u);
  EXPECT_NE(access(watch.partial.c_str(), F_OK), 0);
  struct stat info;
  stat(watch.path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A full disk (here a file size limit) while recording: the older file is
// untouched, and what was written, in whole lines, plays.
TEST_F(ReplayTest, ARecordingThatCannotBeWrittenWholeLeavesTheOlderFile) {
  const std::string path = TempPath("full.txt"), partial = path + ".partial";
  WriteText(path, "older\n");
  UseData("game");
  HeadlessSetRealTimeClock(true);
  HeadlessSetFrameHook(PlayerAtFrame, nullptr);
  char error[256] = "";
  ASSERT_TRUE(StartRecording(path.c_str(), error, sizeof error)) << error;
  struct rlimit before, small = {700, 0};
  getrlimit(RLIMIT_FSIZE, &before);
  small.rlim_max = before.rlim_max;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  ReplayEnd recorded = ReplayUnchecked;
  testing::internal::CaptureStderr();
  RunGame(&recorded);
  std::string said = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(recorded, ReplayNotWritten);
  EXPECT_NE(said.find("could not be written whole; what was written is in " + partial),
            std::string::npos)
      << said;
  EXPECT_EQ(ReadText(path), "older\n");
  ReplayHeader header;
  ASSERT_TRUE(ReadReplayFile(partial.c_str(), &header, nullptr, nullptr, error, sizeof error))
      << error;
  EXPECT_LE(ReadText(partial).size(), 700u);
}

// Only a file the player may write is recorded to, and nothing is made
// before the run begins.
TEST_F(ReplayTest, ARecordingIsRefusedWhereItCouldNotBeWritten) {
  const std::string fifo = TempPath("fifo.txt"), readOnly = TempPath("read-only.txt");
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  WriteText(readOnly, "mine\n");
  chmod(readOnly.c_str(), 0444);
  struct Case {
    std::string path;
    const char* reason;
  } const cases[] = {
      {fifo, "not a regular file"},
      {readOnly, "may not be written"},
      {TempPath("no-such-folder/run.txt"), "may not be written"},
  };
  for (const Case& c : cases) {
    char error[256] = "";
    EXPECT_FALSE(StartRecording(c.path.c_str(), error, sizeof error)) << c.path;
    EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(RecordingActive());
  }
  unlink(fifo.c_str());
  char error[256] = "";
  const std::string fresh = TempPath("fresh.txt");
  unlink(fresh.c_str());
  ASSERT_TRUE(StartRecording(fresh.c_str(), error, sizeof error));
  EXPECT_NE(access((fresh + ".partial").c_str(), F_OK), 0) << "made before the first pass";
  StopReplay();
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
  static ReplayWriter writer;
  char why[200] = "";
  ASSERT_TRUE(OpenReplayWriter(&writer, path.c_str(), why, sizeof why)) << why;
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
  EXPECT_EQ(read.speed, FullPace) << "a file that names no pace was played at full pace";
  EXPECT_EQ(read.slowestSpeed, FullPace);
}

// The pace a run begins at is a header line; a change while it runs is a
// line among the passes, which keeps the runs of passes around it apart.
TEST(ReplayFileTest, SpeedLinesSayThePaceAndTheReaderTheSlowest) {
  const std::string path = TempPath("paced.txt");
  static ReplayWriter writer;
  char why[200] = "";
  ASSERT_TRUE(OpenReplayWriter(&writer, path.c_str(), why, sizeof why)) << why;
  ReplayHeader header = NewReplayHeader(3);
  header.speed = 80;
  WriteReplayHeader(&writer, header);
  for (int i = 0; i < 3; i++) WriteReplayPass(&writer, ActRight, 0, SteadyClock);
  WriteReplaySpeed(&writer, 60);
  for (int i = 0; i < 2; i++) WriteReplayPass(&writer, ActRight, 0, SteadyClock);
  WriteReplaySpeed(&writer, 100);
  WriteReplayPass(&writer, ActRight, 0, SteadyClock);
  WriteReplayEnd(&writer, 0xabcdef01);
  ASSERT_TRUE(CloseReplayWriter(&writer));
  const std::string text = ReadText(path);
  EXPECT_NE(text.find("clock 0\nspeed 80\nkeys\nR 3\nspeed 60\nR 2\nspeed 100\nR 1\nend 6 "),
            std::string::npos)
      << text;

  ReplayHeader read;
  std::vector<ReadRun> runs;
  char error[256] = "";
  ASSERT_TRUE(ReadReplayFile(path.c_str(), &read, CollectRun, &runs, error, sizeof error)) << error;
  EXPECT_EQ(read.speed, 80);
  EXPECT_EQ(read.slowestSpeed, 60);
  EXPECT_EQ(read.endPasses, 6);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].count + runs[1].count + runs[2].count, 6);
}

// A replay names the stage it was played on and the rules it was played
// under when it was made so; one that names neither reads as every replay
// before these lines did (a shipped stage by its number, under version 1).
TEST(ReplayFileTest, TheStageIdAndRulesLinesAreWrittenOnlyWhenKnownAndReadBack) {
  const std::string id = "00ff" + std::string(60, 'a');
  struct Case {
    const char* stageId;
    int32_t rules;
    const char* lines;  // what the header holds between the start line and the keys
  };
  const std::string withBoth = "stage-id " + id + "\nrules 1\nclock 0\n";
  const Case cases[] = {
      {"", ReplayUnknown, "clock 0\n"},
      {id.c_str(), RulesVersion, withBoth.c_str()},
  };
  for (const Case& c : cases) {
    const std::string path = TempPath("named.txt");
    static ReplayWriter writer;
    char why[200] = "";
    ASSERT_TRUE(OpenReplayWriter(&writer, path.c_str(), why, sizeof why)) << why;
    ReplayHeader header = NewReplayHeader(3);
    snprintf(header.stageId, sizeof header.stageId, "%s", c.stageId);
    header.rules = c.rules;
    WriteReplayHeader(&writer, header);
    WriteReplayPass(&writer, ActRight, 0, SteadyClock);
    ASSERT_TRUE(CloseReplayWriter(&writer));
    const std::string text = ReadText(path);
    EXPECT_NE(text.find(std::string("start stage 3\n") + c.lines + "keys\n"), std::string::npos)
        << text;

    ReplayHeader read;
    char error[256] = "";
    ASSERT_TRUE(ReadReplayFile(path.c_str(), &read, nullptr, nullptr, error, sizeof error))
        << error;
    EXPECT_STREQ(read.stageId, c.stageId);
    EXPECT_EQ(read.rules, c.rules);
    EXPECT_EQ(read.startStage, 3);
  }
  // The stored replays name neither, and still read as before.
  ReplayHeader stored;
  char error[256] = "";
  const std::string path = std::string(SPELLRUN_SOURCE_DIR) + "/tools/playtest/replays/stage1.txt";
  ASSERT_TRUE(ReadReplayFile(path.c_str(), &stored, nullptr, nullptr, error, sizeof error))
      << error;
  EXPECT_STREQ(stored.stageId, "");
  EXPECT_EQ(stored.rules, ReplayUnknown);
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
      {"spellrun replay 1\nstart title\nkeys\nR 2\nend 2 00000abc\nR 1\n", "nothing may follow"},
      {"spellrun replay 1\nstart title\nkeys\nR 2\nend two abc\n", "line 5"},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "not a Spellrun replay"},
      // Whatever a file says, reading it stays within its bounds.
      {"spellrun replay 1\nstart stage 8\nkeys\n", "stages 1 to 7"},
      {"spellrun replay 1\nstart title\nkeys\nR 2\nend 2 a7\n", "8 hex digits"},
      {"spellrun replay 1\nstart title\nkeys\nR 2\nend 3 0000abcd\n", "counts 3 passes"},
      {"spellrun replay 1\nstart title\nkeys\nR 1073741823\n", "line 4: a run of 1073741823"},
      {"spellrun replay 1\nstart title\nkeys\nR 3000000\nL 3000000\n",
       "line 5: more than 5184000 passes"},
      {"spellrun replay 1\nstart title\nkeys\nR 2 p1 p2\n", "line 4"},
      // The stage's id is 64 lowercase hex digits; the rules' version is a version.
      {"spellrun replay 1\nstart stage 1\nstage-id 12ab\nkeys\n", "line 3"},
      {"spellrun replay 1\nstart stage 1\nstage-id "
       "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef\nkeys\n",
       "line 3"},
      {"spellrun replay 1\nstart stage 1\nrules 0\nkeys\n", "line 3"},
      {"spellrun replay 1\nstart stage 1\nrules one\nkeys\n", "line 3"},
      // A pace is 50 to 100 percent, in the header or among the passes.
      {"spellrun replay 1\nstart title\nspeed 40\nkeys\n", "line 3: expected speed P"},
      {"spellrun replay 1\nstart title\nspeed\nkeys\n", "line 3: expected speed P"},
      {"spellrun replay 1\nstart title\nkeys\nR 2\nspeed 101\n", "line 5: expected speed P"},
      {"spellrun replay 1\nstart title\nkeys\nspeed half\nR 2\n", "line 4: expected speed P"},
      {"spellrun replay 1\nstart title\nkeys\nspeed 50 50\nR 2\n", "line 4: expected speed P"},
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
  // Too long a line, a NUL byte, and control characters never echoed raw.
  struct Raw {
    std::string text;
    const char* reason;
  };
  const Raw raws[] = {
      {"spellrun replay 1\n" + std::string(300, '#') + "\n", "line 2 is longer than 256 bytes"},
      {std::string("spellrun replay 1\nstart ti\0tle\nkeys\n", 36), "line 2 holds a NUL byte"},
      {"spellrun replay 1\n\x1b[2Jstart title\nkeys\n", "\"\\x1B[2Jstart\""},
  };
  for (const Raw& c : raws) {
    WriteText(path, c.text);
    ReplayHeader header;
    char error[256] = "";
    EXPECT_FALSE(ReadReplayFile(path.c_str(), &header, nullptr, nullptr, error, sizeof error));
    EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << error;
    EXPECT_EQ(std::string(error).find('\x1b'), std::string::npos) << error;
  }
  char error[256] = "";
  EXPECT_FALSE(StartPlayback(testing::TempDir().c_str(), error, sizeof error));
  EXPECT_NE(std::string(error).find("not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(PlaybackActive());
}

}  // namespace
