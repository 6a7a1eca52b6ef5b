// The command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"

namespace {

bool Parse(std::vector<std::string> words, CommandLine* options, std::string* error = nullptr) {
  // The options point into the words, so the words outlive the call.
  static std::vector<std::string> kept;
  kept = std::move(words);
  kept.insert(kept.begin(), "spellrun");
  std::vector<char*> argv;
  for (std::string& word : kept) argv.push_back(word.data());
  static char reason[256];
  reason[0] = '\0';
  bool ok =
      ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, reason, sizeof reason);
  if (error) *error = reason;
  return ok;
}

TEST(CommandLineTest, NoOptionsChangeNothing) {
  CommandLine o;
  ASSERT_TRUE(Parse({}, &o));
  EXPECT_FALSE(o.help || o.version || o.mute);
  EXPECT_EQ(o.fullScreen, Unset);
  EXPECT_EQ(o.windowScale, Unset);
  EXPECT_EQ(o.fitScaling, Unset);
  EXPECT_EQ(o.recordPath, nullptr);
  EXPECT_EQ(o.replayPath, nullptr);
  EXPECT_EQ(o.firstStage, Unset);
}

TEST(CommandLineTest, EveryOptionIsRead) {
  CommandLine o;
  ASSERT_TRUE(
      Parse({"--fullscreen", "--window-scale", "3", "--mute", "--fit", "--record", "run.txt"}, &o));
  EXPECT_EQ(o.fullScreen, 1);
  EXPECT_EQ(o.windowScale, 3);
  EXPECT_TRUE(o.mute);
  EXPECT_EQ(o.fitScaling, 1);
  EXPECT_STREQ(o.recordPath, "run.txt");
  ASSERT_TRUE(
      Parse({"--window-scale=2", "--window", "--sharp", "--replay=r.txt", "--version"}, &o));
  EXPECT_EQ(o.windowScale, 2);
  EXPECT_EQ(o.fullScreen, 0);
  EXPECT_EQ(o.fitScaling, 0);
  EXPECT_STREQ(o.replayPath, "r.txt");
  EXPECT_TRUE(o.version);
  ASSERT_TRUE(Parse({"--help"}, &o));
  EXPECT_TRUE(o.help);
  ASSERT_TRUE(Parse({"--stage", "2", "--mute"}, &o));
  EXPECT_EQ(o.firstStage, 2);
  ASSERT_TRUE(Parse({"--stage=7"}, &o));
  EXPECT_EQ(o.firstStage, 7);
  ASSERT_TRUE(Parse({"--edit", "mine/stage8.txt", "--fit"}, &o));
  EXPECT_STREQ(o.editTarget, "mine/stage8.txt");
}

TEST(CommandLineTest, UnknownOptionsAndBadValuesAreRefusedWithTheReason) {
  struct Case {
    std::vector<std::string> words;
    const char* reason;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"game.txt"}, "unknown option 'game.txt'"},
      {{"--window-scale"}, "--window-scale takes a whole number from 1 to 8"},
      {{"--window-scale", "0"}, "from 1 to 8"},
      {{"--window-scale", "9"}, "from 1 to 8"},
      {{"--window-scale", "2x"}, "from 1 to 8"},
      {{"--window-scale=", "2"}, "from 1 to 8"},
      {{"--record"}, "--record takes a file name"},
      {{"--replay="}, "--replay takes a file name"},
      {{"--record", "a", "--replay", "b"}, "cannot be used together"},
      {{"--fullscreenx"}, "unknown option"},
      {{"--record", "a", "--record", "b"}, "--record is given twice"},
      {{"--mute", "--mute"}, "--mute is given twice"},
      {{"--fullscreen", "--window"}, "--fullscreen and --window cannot be used together"},
      {{"--fit", "--sharp"}, "--fit and --sharp cannot be used together"},
      {{"--window-scale=2", "--window-scale", "3"}, "--window-scale is given twice"},
      {{"--stage"}, "--stage takes a stage number from 1 to 7"},
      {{"--stage", "0"}, "from 1 to 7"},
      {{"--stage", "8"}, "from 1 to 7"},
      {{"--stage=two"}, "from 1 to 7"},
      {{"--stage", "2", "--stage", "3"}, "--stage is given twice"},
      {{"--stage", "2", "--record", "a"}, "--stage cannot be used with --record"},
      {{"--replay", "a", "--stage", "2"}, "--stage cannot be used with --replay"},
      {{"--edit"}, "--edit takes a file name"},
      {{"--edit", "1", "--edit", "2"}, "--edit is given twice"},
      {{"--edit", "1", "--record", "a"}, "--edit cannot be used with --record"},
      {{"--stage", "2", "--edit", "2"}, "--edit cannot be used with --stage"},
  };
  for (const Case& c : cases) {
    CommandLine o;
    std::string error;
    EXPECT_FALSE(Parse(c.words, &o, &error)) << c.words[0];
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.words[0] << ": " << error;
  }
}

}  // namespace
