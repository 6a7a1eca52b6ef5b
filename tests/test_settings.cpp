// The settings file is the player's: what it holds survives every run, bad
// lines and all, and a file that cannot be read whole is never replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "choices/choices.h"
#include "core/language.h"
#include "input/input.h"
#include "test_files.h"

namespace {

// A set of choices by their settings names, and what a set says of one.
ChoiceSet Choices(std::initializer_list<std::pair<const char*, int>> values) {
  ChoiceSet set = {};
  for (const auto& [name, value] : values) SayValue(&set, ChoiceOfSetting(name), value);
  return set;
}
void Say(ChoiceSet* set, const char* name, int value) {
  SayValue(set, ChoiceOfSetting(name), value);
}
int Value(const ChoiceSet& set, const char* name) { return SaidValue(set, ChoiceOfSetting(name)); }

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    folder = std::string(testing::TempDir()) + "spellrun_settings_" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
    mkdir(folder.c_str(), 0755);
    path = folder + "/settings";
  }
  void TearDown() override {
    ForgetSettings();
    EXPECT_EQ(
        system(("chmod -R u+w '" + folder + "' 2>/dev/null; rm -rf '" + folder + "'").c_str()), 0);
  }
  // Loads the file; what was said on stderr goes to `said`.
  ChoiceSet Load(const std::string& at) {
    testing::internal::CaptureStderr();
    ChoiceSet s = LoadSettings(at.c_str());
    said = testing::internal::GetCapturedStderr();
    return s;
  }
  bool Save(const ChoiceSet& s) {
    testing::internal::CaptureStderr();
    bool saved = SaveSettings(s);
    said = testing::internal::GetCapturedStderr();
    return saved;
  }
  std::string folder, path, said;
};

TEST_F(SettingsTest, AFirstRunSaysNothingAndSavesOnlyAChangedChoice) {
  std::string deep = folder + "/deep/spellrun/settings";
  ChoiceSet s = Load(deep);
  EXPECT_EQ(said, "");
  EXPECT_EQ(Value(s, "fullscreen"), Unset);
  // The choices the game starts with anyway are not worth a file.
  EXPECT_TRUE(Save(Choices({{"fullscreen", 0}})));
  EXPECT_NE(access(deep.c_str(), F_OK), 0);
  // A changed one is, folders and all, and reads back.
  EXPECT_TRUE(Save(Choices({{"fullscreen", 1}, {"window-scale", 3}})));
  EXPECT_EQ(said, "");
  s = Load(deep);
  EXPECT_EQ(Value(s, "fullscreen"), 1);
  EXPECT_EQ(Value(s, "window-scale"), 3);
  EXPECT_EQ(Value(s, "fit"), Unset);
}

TEST_F(SettingsTest, BadLinesAreNamedOnceKeptAndTheValidOnesApply) {
  const std::string text =
      "# mine\n"
      "fullscreen 1\n"
      "\x1b[31mred\n"
      "volume 3\n"
      "window-scale 0\n"
      "fit 1 extra\n"
      "window-scale 2\n";
  WriteText(path, text);
  ChoiceSet s = Load(path);
  EXPECT_EQ(Value(s, "fullscreen"), 1);
  EXPECT_EQ(Value(s, "window-scale"), 2);
  EXPECT_EQ(Value(s, "fit"), Unset);
  EXPECT_NE(said.find("line 3 (\"\\x1B[31mred\")"), std::string::npos) << said;
  EXPECT_EQ(said.find('\x1b'), std::string::npos) << "control bytes are escaped";
  EXPECT_NE(said.find("line 4 (\"volume 3\")"), std::string::npos) << said;
  EXPECT_NE(said.find("line 5"), std::string::npos) << said;
  EXPECT_NE(said.find("1 more unknown line"), std::string::npos) << said;

  // Nothing changed: the file is not even rewritten.
  struct stat before, after;
  stat(path.c_str(), &before);
  EXPECT_TRUE(Save(Choices({{"fullscreen", 1}, {"window-scale", 2}})));
  stat(path.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);

  // A change touches its own line only; every other line stays as it was.
  EXPECT_TRUE(Save(Choices({{"fullscreen", 0}, {"window-scale", 2}, {"fit", 1}})));
  EXPECT_EQ(ReadText(path),
            "# mine\nfullscreen 0\n\x1b[31mred\nvolume 3\nwindow-scale 0\nfit 1 extra\n"
            "window-scale 2\nfit 1\n");
}

TEST_F(SettingsTest, LanguageVolumesAndBindingsAreLinesInTheirOwnWords) {
  const std::string text =
      "fullscreen 1\n"
      "language en\n"
      "music-volume 3\n"
      "effects-volume 0\n"
      "key-jump space\n"
      "pad-jump 5\n"
      "language fr\n"
      "music-volume 11\n"
      "key-fire Escape\n"
      "key-ice Banana\n"
      "pad-fire 10\n"
      "key-pause Z\n";
  WriteText(path, text);
  ChoiceSet s = Load(path);
  EXPECT_EQ(Value(s, "fullscreen"), 1);
  EXPECT_EQ(Value(s, "language"), LanguageEnglish);
  EXPECT_EQ(Value(s, "music-volume"), 3);
  EXPECT_EQ(Value(s, "effects-volume"), 0);
  EXPECT_EQ(Value(s, "key-jump"), KeySpace) << "a key's name in any case";
  EXPECT_EQ(Value(s, "key-pause"), KeyZ);
  EXPECT_EQ(Value(s, "pad-jump"), 5);
  // An unknown language, a volume past 10, a key that cannot be bound, a
  // key without a name, the pad's Back: kept and named, not taken.
  EXPECT_EQ(Value(s, "key-fire"), Unset);
  EXPECT_EQ(Value(s, "key-ice"), Unset);
  EXPECT_EQ(Value(s, "pad-fire"), Unset);
  EXPECT_NE(said.find("line 7 (\"language fr\")"), std::string::npos) << said;
  EXPECT_NE(said.find("line 9 (\"key-fire Escape\")"), std::string::npos) << said;
  EXPECT_NE(said.find("2 more unknown lines"), std::string::npos) << said;

  // Written back in the same words, each on its own line, the rest kept.
  Say(&s, "key-jump", KeyEnter);
  Say(&s, "music-volume", 5);
  Say(&s, "language", LanguageDesktop);
  Say(&s, "pad-wind", 9);
  EXPECT_TRUE(Save(s));
  EXPECT_EQ(ReadText(path),
            "fullscreen 1\nlanguage auto\nmusic-volume 5\neffects-volume 0\nkey-jump Enter\n"
            "pad-jump 5\nlanguage fr\nmusic-volume 11\nkey-fire Escape\nkey-ice Banana\n"
            "pad-fire 10\nkey-pause Z\npad-wind 9\n");
}

TEST_F(SettingsTest, ANulByteSpoilsOnlyItsOwnLine) {
  const std::string text("fullscreen 1\nab\0cd\nfit 1\n", 25);
  WriteText(path, text);
  ChoiceSet s = Load(path);
  EXPECT_EQ(Value(s, "fullscreen"), 1);
  EXPECT_EQ(Value(s, "fit"), 1);
  EXPECT_NE(said.find("line 2 (\"ab\\x00cd\")"), std::string::npos) << said;
  EXPECT_TRUE(Save(Choices({{"fullscreen", 0}, {"fit", 1}})));
  EXPECT_EQ(ReadText(path), std::string("fullscreen 0\nab\0cd\nfit 1\n", 25));
}

TEST_F(SettingsTest, ALinkStaysALinkToTheUpdatedFile) {
  mkdir((folder + "/dotfiles").c_str(), 0755);
  const std::string kept = folder + "/dotfiles/spellrun-settings";
  WriteText(kept, "fit 1\n");
  ASSERT_EQ(symlink("dotfiles/spellrun-settings", path.c_str()), 0);
  Load(path);
  EXPECT_TRUE(Save(Choices({{"fullscreen", 1}, {"fit", 1}})));
  struct stat link;
  ASSERT_EQ(lstat(path.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ReadText(kept), "fit 1\nfullscreen 1\n");
}

TEST_F(SettingsTest, PermissionsAreKeptAndAReadOnlyFileIsLeftAlone) {
  WriteText(path, "fit 1\n");
  chmod(path.c_str(), 0600);
  Load(path);
  EXPECT_TRUE(Save(Choices({{"fullscreen", 1}, {"fit", 1}})));
  struct stat info;
  stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  chmod(path.c_str(), 0444);
  Load(path);
  EXPECT_FALSE(Save(Choices({{"fullscreen", 0}, {"fit", 1}})));
  EXPECT_NE(said.find("may not be written"), std::string::npos) << said;
  stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
  EXPECT_EQ(ReadText(path), "fit 1\nfullscreen 1\n");
  EXPECT_NE(access((path + ".partial").c_str(), F_OK), 0);
}

TEST_F(SettingsTest, AFileThatCannotBeReadWholeIsNeverReplaced) {
  // A FIFO (read without blocking), a folder, a file too large.
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  Load(path);
  EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
  EXPECT_FALSE(Save(Choices({{"fullscreen", 1}, {"window-scale", 1}, {"fit", 1}})));
  struct stat info;
  stat(path.c_str(), &info);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));

  unlink(path.c_str());
  const std::string large = "fullscreen 1\n" + std::string(5000, '#') + "\n";
  WriteText(path, large);
  ChoiceSet s = Load(path);
  EXPECT_NE(said.find("larger than"), std::string::npos) << said;
  EXPECT_EQ(Value(s, "fullscreen"), Unset);
  EXPECT_FALSE(Save(Choices({{"fullscreen", 0}, {"window-scale", 2}, {"fit", 1}})));
  EXPECT_EQ(ReadText(path), large);
}

// The game never writes a file it would refuse to read: a change that would
// take the file past the size it reads is not saved, and the file it leaves
// still reads.
TEST_F(SettingsTest, AFileTheGameWritesIsOneItReads) {
  // `size` bytes: comment lines, then a setting.
  auto file = [](size_t size) {
    const std::string last = "fullscreen 1\n";
    std::string text;
    while (text.size() < size - last.size()) text += "# a comment the player wrote by hand\n";
    text.resize(size - last.size() - 1);
    return text + "\n" + last;
  };
  std::string text = file(4091);
  ASSERT_EQ(text.size(), 4091u);
  WriteText(path, text);
  ChoiceSet s = Load(path);
  ASSERT_EQ(said, "");
  Say(&s, "fit", 1);  // "fit 1\n": 4,097 bytes
  EXPECT_FALSE(Save(s));
  EXPECT_NE(said.find("4097 bytes, more than the 4096 the game reads"), std::string::npos) << said;
  EXPECT_EQ(ReadText(path), text);
  Load(path);
  EXPECT_EQ(said, "") << "the file still reads";
  // Written right up to the size it reads, it reads back.
  WriteText(path, file(4090));
  s = Load(path);
  Say(&s, "fit", 1);
  EXPECT_TRUE(Save(s)) << said;
  EXPECT_EQ(ReadText(path).size(), 4096u);
  s = Load(path);
  EXPECT_EQ(said, "");
  EXPECT_EQ(Value(s, "fit"), 1);
}

// A known setting with a value it cannot take says what it takes; a path
// from the environment is shown escaped.
TEST_F(SettingsTest, ASettingOutOfItsRangeSaysWhatItTakes) {
  const std::string odd = folder + "/\x1b[2Jodd";
  mkdir(odd.c_str(), 0755);
  WriteText(odd + "/settings", "window-scale 12\nfit maybe\nvolume 3\n");
  Load(odd + "/settings");
  EXPECT_NE(said.find("line 1 (\"window-scale 12\"): window-scale takes "), std::string::npos)
      << said;
  EXPECT_NE(said.find("line 2 (\"fit maybe\"): fit takes "), std::string::npos) << said;
  EXPECT_NE(said.find("line 3 (\"volume 3\") is not a setting this game knows"), std::string::npos)
      << said;
  EXPECT_EQ(said.find('\x1b'), std::string::npos) << said;
  EXPECT_NE(said.find("\\x1B[2Jodd/settings"), std::string::npos) << said;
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
