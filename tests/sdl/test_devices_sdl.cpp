// Through SDL's event queue, each pass of the game and of the stage editor
// asks the devices once, whatever screen is up; and SDL's keys map onto the
// one list of known keys, no more and no fewer.
#include <unistd.h>

#include <filesystem>
#include <set>

#include "editor/editor.h"
#include "platform/key_names.h"
#include "platform/sdl/internal.h"
#include "sdl_test.h"
#include "shell/options.h"

namespace {

namespace fs = std::filesystem;

class DevicesOnSdlTest : public RealPlatformTest {
 protected:
  // One pass after the window's messages (the key tapped, if any), after
  // which each device has been asked once more.
  void ExpectOneReadOfEach(const char* screen, SDL_Scancode key, bool (*run)()) {
    SCOPED_TRACE(screen);
    if (key != SDL_SCANCODE_UNKNOWN) TapKey(key);
    ASSERT_EQ(PumpMessages(), 0);
    const SdlDeviceReads before = sdlDeviceReads;
    run();
    EXPECT_EQ(sdlDeviceReads.keyboard - before.keyboard, 1);
    EXPECT_EQ(sdlDeviceReads.pad - before.pad, 1);
    EXPECT_EQ(sdlDeviceReads.mouse - before.mouse, 1);
    EXPECT_EQ(sdlDeviceReads.pause - before.pause, 1);
  }
  void GamePass(const char* screen, SDL_Scancode key = SDL_SCANCODE_UNKNOWN) {
    ExpectOneReadOfEach(screen, key, RunMainLoopPass);
  }
};

TEST_F(DevicesOnSdlTest, EachPassReadsTheDevicesOnceWhateverScreenIsUp) {
  ASSERT_EQ(GameStartUp(), 0);
  started = true;
  GamePass("the title");
  GamePass("the options screen", SDL_SCANCODE_O);
  ASSERT_TRUE(OptionsShown());
  GamePass("a row down", SDL_SCANCODE_DOWN);
  EXPECT_EQ(optionsScreen.row, 1);
  GamePass("the options left", SDL_SCANCODE_ESCAPE);
  ASSERT_FALSE(OptionsShown());
  GamePass("the title again");
  GamePass("play starts", SDL_SCANCODE_X);
  for (int i = 0; i < 3; i++) GamePass("play", SDL_SCANCODE_RIGHT);
  ASSERT_EQ(scene, ScenePlaying);
  GamePass("paused", SDL_SCANCODE_P);
  ASSERT_EQ(paused, 1);
  GamePass("the options over the pause", SDL_SCANCODE_O);
  ASSERT_TRUE(OptionsShown());
  GamePass("the options left", SDL_SCANCODE_ESCAPE);
  GamePass("play goes on", SDL_SCANCODE_P);
  EXPECT_EQ(paused, 0);

  // The stage editor on a copy of stage 1, editing and playing.
  const fs::path folder =
      fs::temp_directory_path() / ("spellrun-devices-" + std::to_string(getpid()));
  fs::create_directories(folder);
  for (const char* file : {"stage1.txt", "enemypos1.txt"}) {
    fs::copy_file(fs::path(SPELLRUN_SOURCE_DIR) / "mapdata" / file, folder / file,
                  fs::copy_options::overwrite_existing);
  }
  char error[512] = "";
  ASSERT_TRUE(PrepareEditor((folder / "stage1.txt").c_str(), error, sizeof error)) << error;
  StartEditor();
  ExpectOneReadOfEach("the editor", SDL_SCANCODE_UNKNOWN, EditorPass);
  ExpectOneReadOfEach("the editor's grid", SDL_SCANCODE_G, EditorPass);
  ExpectOneReadOfEach("the editor's play", SDL_SCANCODE_F5, EditorPass);
  ExpectOneReadOfEach("the editor's play", SDL_SCANCODE_UNKNOWN, EditorPass);
  EXPECT_TRUE(editor.playing);
  PushKey(SDL_SCANCODE_ESCAPE, true);
  ExpectOneReadOfEach("the editor's play left", SDL_SCANCODE_UNKNOWN, EditorPass);
  EXPECT_FALSE(editor.playing);
  PushKey(SDL_SCANCODE_ESCAPE, false);
  ExpectOneReadOfEach("the editor again", SDL_SCANCODE_UNKNOWN, EditorPass);
  editor.quit = false;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

TEST(KnownKeysOnSdlTest, SdlsKeysMapOntoTheKnownKeysNoMoreAndNoFewer) {
  std::set<int> mapped;
  for (int key = 0; key < SDL_NUM_SCANCODES; key++) {
    const int code = KeyCodeOfScancode(static_cast<SDL_Scancode>(key));
    if (code >= 0) mapped.insert(code);
  }
  std::set<int> known;
  for (const KnownKey& key : knownKeys) known.insert(key.code);
  EXPECT_EQ(mapped, known) << "SDL maps a key the list lacks, or misses one";
}

}  // namespace
