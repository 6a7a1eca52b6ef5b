// The game's speed as the player chooses it: the settings file, the options
// screen and the command line set the pace of the passes, a recording notes
// it, and a replay plays at full speed unless it is asked to play slower.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "choices/choices.h"
#include "core/language.h"
#include "game_test.h"
#include "input/input.h"
#include "shell/options.h"

namespace {

class GameSpeedTest : public GameTest {
 protected:
  void SetUp() override {
    folder = FreshTestFolder("spellrun_speed");
    ASSERT_FALSE(folder.empty());
    settingsPath = folder + "/settings";
  }
  void TearDown() override {
    StopReplay();
    ForgetSettings();
    startChoices = ChoiceSet{};
    playbackSpeed = FullPace;
    gameSpeed = FullPace;
    SetPace(FullPace);
    EXPECT_TRUE(RemoveTestFolder(folder));
  }
  // A fresh program, before its command line's replay or recording.
  void Fresh() {
    UseBuildData();
    SetLanguage(LanguageJapanese);
  }
  // Its start as app/main.cpp makes it: the settings file, the command
  // line's speed over it, then the game's start-up.
  void Start(int32_t askedSpeed = Unset) {
    startChoices = LoadSettings(settingsPath.c_str());
    if (askedSpeed != Unset) {
      SayValue(&startChoices, ChoiceOfSetting("game-speed"), askedSpeed);
      playbackSpeed = askedSpeed;
    }
    ASSERT_EQ(GameStartUp(), 0);
  }
  std::string folder, settingsPath;
};

TEST_F(GameSpeedTest, TheChosenSpeedPacesThePassesAndIsRemembered) {
  Fresh();
  Start();
  EXPECT_EQ(HeadlessGamePace(), FullPace) << "full speed unless chosen";
  EXPECT_EQ(ChoiceNow(ChoiceOfSetting("game-speed")), FullPace);

  // On the options screen: its row, two steps down, then back up one.
  Tap(KeyO);
  ASSERT_TRUE(OptionsShown());
  const int32_t row = OptionsRowOfChoice(PageMain, "game-speed");
  ASSERT_GE(row, 0);
  Tap(KeyDown, row);
  Tap(KeyLeft, 6);  // past the slowest, which it stays at
  EXPECT_EQ(HeadlessGamePace(), SlowestPace);
  Tap(KeyRight);
  EXPECT_EQ(HeadlessGamePace(), 60);
  EXPECT_NE(ReadText(settingsPath).find("game-speed 60\n"), std::string::npos)
      << ReadText(settingsPath);
  char shown[32];
  ChoiceShown(ChoiceOfSetting("game-speed"), shown, sizeof shown);
  EXPECT_STREQ(shown, "60%");

  // The next start begins at that speed.
  ForgetSettings();
  Fresh();
  Start();
  EXPECT_EQ(HeadlessGamePace(), 60);
  EXPECT_EQ(gameSpeed, 60);
}

TEST_F(GameSpeedTest, ARecordingSaysItsSpeedAndPlaysBackAtFullSpeedUnlessAsked) {
  std::ofstream(settingsPath) << "game-speed 50\n";
  const std::string run = folder + "/run.txt";
  char error[256] = "";
  // A recorded run at the chosen half speed: keys pressed on the title, X
  // starts stage 1, then a walk right.
  Fresh();
  ASSERT_TRUE(StartRecording(run.c_str(), error, sizeof error)) << error;
  Start();
  ASSERT_EQ(HeadlessGamePace(), SlowestPace);
  for (int pass = 0; pass < 240; pass++) {
    HeadlessSetKey(KeyX, pass == 20);
    HeadlessSetKey(KeyRight, pass > 30);
    ASSERT_TRUE(Pass());
  }
  ASSERT_TRUE(FinishRecording(PlayDigest()));
  const uint32_t digest = PlayDigest();
  const std::string text = ReadText(run);
  EXPECT_NE(text.find("\nspeed 50\nkeys\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(" t", text.find("\nkeys\n")), std::string::npos)
      << "the clock kept the rhythm of 60 passes a second: " << text;

  // Played back with the settings still at half speed: at full speed.
  struct Case {
    int32_t asked, pace;
  };
  for (Case c : {Case{Unset, FullPace}, Case{70, 70}}) {
    ForgetSettings();
    Fresh();
    ASSERT_TRUE(StartPlayback(run.c_str(), error, sizeof error)) << error;
    Start(c.asked);
    EXPECT_EQ(HeadlessGamePace(), c.pace) << c.asked;
    EXPECT_EQ(gameSpeed, c.asked == Unset ? SlowestPace : c.asked)
        << "the player's own speed stays theirs";
    while (!PlaybackDone()) ASSERT_TRUE(Pass());
    EXPECT_EQ(PlayDigest(), digest) << c.asked;
    StopReplay();
  }
}

// A stage's own recording (what the exchange sends) says a change of pace
// made while it ran, so a run slowed down halfway is an assisted one.
TEST_F(GameSpeedTest, AStageRecordingSaysAChangeOfPaceWhileItRan) {
  Fresh();
  Start();
  const std::string run = folder + "/stage.txt";
  char error[256] = "";
  BeginAtStage(1);
  ASSERT_TRUE(StartStageRecording(run.c_str(), 1, "", error, sizeof error)) << error;
  for (int pass = 0; pass < 200; pass++) {
    if (pass == 100) ChangeChoice(ChoiceOfSetting("game-speed"), 70);  // as the options screen does
    HeadlessSetKey(KeyRight, pass > 10);
    ASSERT_TRUE(Pass());
  }
  ASSERT_TRUE(FinishStageRecording(PlayDigest()));
  const std::string text = ReadText(run);
  EXPECT_EQ(text.find("\nspeed", 0), text.find("\nspeed 70\n")) << text;
  EXPECT_GT(text.find("\nspeed 70\n"), text.find("\nkeys\n")) << "among the passes";
  ReplayHeader header;
  ASSERT_TRUE(ReadReplayFile(run.c_str(), &header, nullptr, nullptr, error, sizeof error)) << error;
  EXPECT_EQ(header.speed, FullPace);
  EXPECT_EQ(header.slowestSpeed, 70);
}

}  // namespace
