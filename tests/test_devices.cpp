// The devices are read once a pass, into one record that every part of the
// pass answers from, whatever screen is up; and the one list of known keys
// is what the browser's key map maps onto (the SDL backend's map is held to
// it in tests/sdl).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "editor_test.h"
#include "input/input.h"
#include "platform/key_names.h"
#include "shell/options.h"

namespace {

using namespace editor_test;

class DevicesTest : public EditorTest {
 protected:
  // One pass, by `run`, after which each device has been asked once more.
  void ExpectOneReadOfEach(const char* screen, bool (*run)()) {
    SCOPED_TRACE(screen);
    const HeadlessDeviceReads before = HeadlessDeviceReadCounts();
    const int64_t samplings = devices.samplings;
    HeadlessAdvanceClock(17);
    run();
    const HeadlessDeviceReads after = HeadlessDeviceReadCounts();
    EXPECT_EQ(after.keyboard - before.keyboard, 1);
    EXPECT_EQ(after.pad - before.pad, 1);
    EXPECT_EQ(after.mouse - before.mouse, 1);
    EXPECT_EQ(after.pause - before.pause, 1);
    EXPECT_EQ(devices.samplings - samplings, 1);
  }
  void GamePasses(const char* screen, int key, int passes = 2) {
    HeadlessReleaseAll();
    if (key) HeadlessSetKey(key, 1);
    for (int i = 0; i < passes; i++) {
      ExpectOneReadOfEach(screen, RunMainLoopPass);
      HeadlessReleaseAll();
    }
  }
};

TEST_F(DevicesTest, EachPassReadsTheDevicesOnceWhateverScreenIsUp) {
  ASSERT_EQ(GameStartUp(), 0);
  GamePasses("the title", 0);
  GamePasses("the options screen", KeyO);
  ASSERT_TRUE(OptionsShown());
  for (int row = 0; row < OptionsRowOfPage(PageKeys); row++) GamePasses("down", KeyDown);
  ASSERT_EQ(optionsScreen.row, OptionsRowOfPage(PageKeys));
  GamePasses("the keys page", KeyEnter);
  ASSERT_EQ(optionsScreen.page, PageKeys);
  GamePasses("waiting for a key", KeyEnter);
  ASSERT_TRUE(optionsScreen.capturing);
  GamePasses("Escape gives up", KeyEscape);
  GamePasses("back to the main page", KeyEscape);
  GamePasses("the options closed", KeyEscape);
  ASSERT_FALSE(OptionsShown());
  GamePasses("the title again", 0, 3);  // until the Escape that left is let go
  GamePasses("play starts", KeyX);
  GamePasses("play", KeyRight, 5);
  ASSERT_EQ(scene, ScenePlaying);
  HeadlessRequestPause(PauseToggle);
  GamePasses("paused", 0);
  ASSERT_EQ(paused, 1);
  GamePasses("the options over the pause", KeyO);
  ASSERT_TRUE(OptionsShown());
  GamePasses("the options left", KeyEscape);
  HeadlessRequestPause(PauseToggle);
  GamePasses("play goes on", 0);
  EXPECT_EQ(paused, 0);

  // The stage editor, editing and playing from the cursor.
  PlatformEnd();
  ResetGameState();
  HeadlessReset();
  SetDataRoot(root.c_str());
  Open("1");
  PointAt(5, 10);
  for (int key : {0, int{KeyG}, int{KeyF1}, int{KeyX}, 0, int{KeyF5}}) {
    HeadlessReleaseAll();
    if (key) HeadlessSetKey(key, 1);
    ExpectOneReadOfEach("the editor", EditorPass);
  }
  HeadlessReleaseAll();
  ASSERT_TRUE(editor.playing);
  HeadlessSetKey(KeyRight, 1);
  ExpectOneReadOfEach("the editor's play", EditorPass);
  HeadlessSetKey(KeyEscape, 1);
  ExpectOneReadOfEach("the editor's play left", EditorPass);
  EXPECT_FALSE(editor.playing);
  ExpectOneReadOfEach("the editor again", EditorPass);
}

// What one part of a pass sees is what every other part sees: a key tapped
// for one pass is pressed for the menus and the pass input alike.
TEST_F(DevicesTest, TheRecordAnswersEveryQueryWithItsOwnEdge) {
  ASSERT_EQ(GameStartUp(), 0);
  HeadlessSetKey(KeyDown, 1);
  HeadlessSetPadBits(1 << 4);
  RunMainLoopPass();
  EXPECT_TRUE(KeyPressedNow(KeyDown));
  EXPECT_TRUE(PadPressedNow(4));
  EXPECT_EQ(devices.keysPressed, 1);
  EXPECT_EQ(devices.buttonsPressed, 1);
  EXPECT_TRUE(MenuPressed(MenuDown));
  EXPECT_TRUE(MenuPressed(MenuChoose));
  EXPECT_EQ(passInput.keys[KeyDown], 1);
  HeadlessSetPadBits(0);
  RunMainLoopPass();
  EXPECT_FALSE(KeyPressedNow(KeyDown));
  EXPECT_TRUE(KeyDownNow(KeyDown));
  EXPECT_EQ(KeyPasses(KeyDown), 2);
  EXPECT_EQ(devices.keysPressed + devices.buttonsPressed, 0) << "held, not pressed again";
  EXPECT_FALSE(MenuPressed(MenuDown));
  EXPECT_EQ(optionsScreen.hold[MenuDown], 2);
  // A menu input held by two of its keys and buttons is held as long as the
  // longest held of them.
  HeadlessSetPadBits(1 << 0);
  RunMainLoopPass();
  EXPECT_EQ(optionsScreen.hold[MenuDown], 3);
  HeadlessSetKey(KeyDown, 0);
  RunMainLoopPass();
  EXPECT_FALSE(KeyDownNow(KeyDown));
  EXPECT_EQ(optionsScreen.hold[MenuDown], 2) << "the pad's down, held two passes";
  HeadlessSetPadBits(0);
  RunMainLoopPass();
  EXPECT_EQ(optionsScreen.hold[MenuDown], 0);
}

TEST(KnownKeysTest, TheBrowsersKeyMapHoldsEveryKnownKeyAndNoOther) {
  const std::string js = ReadText(std::string(SPELLRUN_SOURCE_DIR) + "/platform/web/js/input.js");
  const size_t start = js.find("codes: {");
  ASSERT_NE(start, std::string::npos) << "the key map of platform/web/js/input.js";
  const std::string map = js.substr(start, js.find('}', start) - start);
  std::set<int> mapped;
  const std::regex entry("([A-Za-z0-9]+): 0x([0-9A-Fa-f]{2})");
  for (std::sregex_iterator at(map.begin(), map.end(), entry), end; at != end; ++at) {
    mapped.insert(std::stoi((*at)[2].str(), nullptr, 16));
  }
  std::set<int> known;
  for (const KnownKey& key : knownKeys) known.insert(key.code);
  EXPECT_EQ(mapped, known) << "the browser maps a key the list lacks, or misses one";
}

TEST(KnownKeysTest, EachKnownKeyHasOneCodeAndOneName) {
  std::set<int> codes;
  std::set<std::string> names;
  for (const KnownKey& key : knownKeys) {
    EXPECT_TRUE(codes.insert(key.code).second) << key.name;
    EXPECT_TRUE(names.insert(key.name).second) << key.name;
    // The player's keys are named in the settings file; the desktop's never.
    EXPECT_EQ(KeyOfName(key.name), key.players ? key.code : -1) << key.name;
    EXPECT_EQ(KeyName(key.code) != nullptr, key.players) << key.name;
  }
  for (int code : {int{KeyEscape}, int{KeyX}, int{KeyF5}, int{KeyPageDown}, int{KeyKeypadEnter}}) {
    EXPECT_TRUE(codes.count(code)) << code;
  }
}

}  // namespace
