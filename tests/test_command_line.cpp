// The command line and the remembered settings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "shell/command_line.h"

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
  };
  for (const Case& c : cases) {
    CommandLine o;
    std::string error;
    EXPECT_FALSE(Parse(c.words, &o, &error)) << c.words[0];
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.words[0] << ": " << error;
  }
}

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    folder = std::string(testing::TempDir()) + "/spellrun_settings_" + std::to_string(getpid());
    path = folder + "/deep/spellrun/settings";
  }
  void TearDown() override { system(("rm -rf '" + folder + "'").c_str()); }
  std::string folder, path;
};

TEST_F(SettingsTest, ChoicesWrittenAreReadBackAndTheFoldersAreMade) {
  ASSERT_TRUE(WriteSettings(path.c_str(), Settings{1, 3, Unset}));
  Settings s;
  char error[256] = "";
  ASSERT_TRUE(ReadSettings(path.c_str(), &s, error, sizeof error)) << error;
  EXPECT_EQ(s.fullScreen, 1);
  EXPECT_EQ(s.windowScale, 3);
  EXPECT_EQ(s.fitScaling, Unset);
}

TEST_F(SettingsTest, AMissingOrBrokenFileIsIgnoredWithItsReason) {
  Settings s;
  char error[256] = "";
  EXPECT_FALSE(ReadSettings(path.c_str(), &s, error, sizeof error));
  EXPECT_NE(std::string(error).find("no settings saved yet"), std::string::npos) << error;
  EXPECT_EQ(s.fullScreen, Unset);

  const char* broken[] = {"fullscreen 2\n", "window-scale 0\n", "volume 3\n",
                          "fullscreen 1 extra\n"};
  for (const char* text : broken) {
    ASSERT_TRUE(WriteSettings(path.c_str(), Settings{Unset, Unset, Unset}));
    std::ofstream(path) << "# mine\n" << text;
    EXPECT_FALSE(ReadSettings(path.c_str(), &s, error, sizeof error)) << text;
    EXPECT_NE(std::string(error).find("line 2"), std::string::npos) << text << ": " << error;
  }
  // A folder where the file should be is no settings file either.
  unlink(path.c_str());
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  EXPECT_FALSE(ReadSettings(path.c_str(), &s, error, sizeof error));
  EXPECT_NE(std::string(error).find("not a settings file"), std::string::npos) << error;
}

TEST(SettingsPathTest, FollowsXdgConfigHomeAndFallsBackToHome) {
  std::string oldConfig = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
  char path[512];
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  ASSERT_TRUE(SettingsPath(path, sizeof path));
  EXPECT_STREQ(path, "/cfg/spellrun/settings");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not an absolute path: ignored
  setenv("HOME", "/home/mage", 1);
  ASSERT_TRUE(SettingsPath(path, sizeof path));
  EXPECT_STREQ(path, "/home/mage/.config/spellrun/settings");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_FALSE(SettingsPath(path, sizeof path));
  if (!oldConfig.empty()) setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
  if (!oldHome.empty()) setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace
