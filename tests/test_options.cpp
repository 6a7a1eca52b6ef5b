// The options screen, driven as a player drives it, with keys pressed pass by
// pass: it sits over the title or the pause screen and changes nothing of
// the play; its keys, volumes and language reach the game and the platform
// at once, are saved at once and come back after a restart; and replays
// play the same whatever keys recorded them or play them back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "choices/choices.h"
#include "core/language.h"
#include "game_test.h"
#include "input/input.h"
#include "player/player.h"
#include "shell/options.h"

namespace {

class OptionsTest : public GameTest {
 protected:
  void SetUp() override {
    folder = FreshTestFolder("spellrun_options");
    ASSERT_FALSE(folder.empty());
    settingsPath = folder + "/settings";
    Start();
  }
  void TearDown() override {
    ForgetSettings();
    startChoices = ChoiceSet{};
    RestoreDefaultKeys();
    RestoreDefaultPadButtons();
    SetLanguage(LanguageJapanese);
    EXPECT_TRUE(RemoveTestFolder(folder));
  }
  // The program's start: the settings file, then the game's start-up.
  void Start() {
    UseBuildData();
    startChoices = LoadSettings(settingsPath.c_str());
    const int32_t language = SaidValue(startChoices, ChoiceOfSetting("language"));
    SetLanguage(language == Unset ? LanguageJapanese : language);
    ASSERT_EQ(GameStartUp(), 0);
  }
  std::string folder, settingsPath;
};

TEST_F(OptionsTest, TheTitleNamesTheOptionsKeyAndTheScreenChangesNothingOfThePlay) {
  HeadlessClearCalls();
  ASSERT_TRUE(Pass());
  EXPECT_TRUE(Drew("Xキーでスタート"));
  EXPECT_TRUE(Drew("Oキーでオプション"));
  Tap(KeyO);
  ASSERT_TRUE(OptionsShown());
  EXPECT_TRUE(Drew("オプション"));
  const std::vector<uint8_t> before = State();
  // Walking the menu, even with the game's keys, and a pause request.
  Tap(KeyDown);
  Tap(KeyX);
  HeadlessRequestPause(PauseToggle);
  Tap(KeyUp);
  EXPECT_TRUE(State() == before) << "no game table changed, not even the frame count";
  EXPECT_EQ(paused, 0);

  // Escape leaves the screen and, held on, does not end the game; a new
  // press of it does.
  HeadlessSetKey(KeyEscape, 1);
  for (int i = 0; i < 5; i++) ASSERT_TRUE(Pass());
  EXPECT_FALSE(OptionsShown());
  HeadlessSetKey(KeyEscape, 0);
  ASSERT_TRUE(Pass());
  HeadlessSetKey(KeyEscape, 1);
  EXPECT_FALSE(Pass());
  HeadlessSetKey(KeyEscape, 0);
}

// The page's tap on a row: the pointer pressed there, with the jump key the
// page presses for a tap beside the controls.
void TapAt(int x, int y) {
  HeadlessMoveMouse(x, y);
  HeadlessSetMouseButtons(MouseLeft);
  HeadlessSetKey(KeyX, 1);
  ASSERT_TRUE(RunMainLoopPass());
  HeadlessSetMouseButtons(0);
  HeadlessSetKey(KeyX, 0);
  ASSERT_TRUE(RunMainLoopPass());
}
int RowY(int32_t row) { return 120 + 40 * row + 10; }  // inside the row's band

TEST_F(OptionsTest, WithTouchControlsATapChoosesARowAndATapOnItDoesWhatEnterDoes) {
  const int32_t volume = OptionsRowOfChoice(PageMain, "music-volume");
  const int32_t fit = OptionsRowOfChoice(PageMain, "fit");
  Tap(KeyO);
  ASSERT_TRUE(OptionsShown());
  Tap(KeyDown, volume);
  // Where no touch controls are drawn (the desktop), a click is nothing; the
  // jump key chose the volume's row, already at its top.
  TapAt(450, RowY(fit));
  EXPECT_EQ(optionsScreen.row, volume);
  EXPECT_EQ(volumes.music, MaxVolume);

  HeadlessOfferTouchControls(1);
  TapAt(150, RowY(volume));  // the chosen row, its left half: a step down
  EXPECT_EQ(volumes.music, MaxVolume - 1);
  TapAt(850, RowY(volume));
  EXPECT_EQ(volumes.music, MaxVolume);
  const int before = CurrentPlayerChoices().fitScaling;
  TapAt(450, RowY(fit));
  EXPECT_EQ(optionsScreen.row, fit) << "chosen, nothing changed";
  EXPECT_EQ(CurrentPlayerChoices().fitScaling, before);
  TapAt(450, RowY(fit));
  EXPECT_EQ(CurrentPlayerChoices().fitScaling, 1) << "a switch turned over";
  TapAt(450, 20);  // the heading: nothing
  EXPECT_EQ(optionsScreen.row, fit);
  EXPECT_TRUE(OptionsShown());
  // The last row, "back", scrolled to by keys (the page's rows with the
  // touch controls' are more than the screen shows), tapped where it is
  // drawn, closes the screen.
  const int32_t back = optionsScreen.rowCount - 1;
  Tap(KeyDown, back - optionsScreen.row);
  ASSERT_EQ(optionsScreen.row, back);
  TapAt(450, RowY(back - optionsScreen.firstShown));
  EXPECT_FALSE(OptionsShown());
}

TEST_F(OptionsTest, OverThePauseScreenTheMusicPlaysAndThePlayStandsStill) {
  Tap(KeyX);
  for (int i = 0; i < 30; i++) ASSERT_TRUE(Pass());
  ASSERT_EQ(scene, ScenePlaying);
  HeadlessRequestPause(PauseToggle);
  ASSERT_TRUE(Pass());
  ASSERT_EQ(HeadlessMusicPaused(), 1);
  const std::vector<uint8_t> before = State();
  TapPad(PadBackButton);  // the pad's Back opens it too
  ASSERT_TRUE(OptionsShown());
  EXPECT_EQ(HeadlessMusicPaused(), 0) << "its volume can be heard";
  Tap(KeyDown);
  Tap(KeyRight);
  TapPad(PadBackButton);
  EXPECT_FALSE(OptionsShown());
  EXPECT_EQ(HeadlessMusicPaused(), 1);
  EXPECT_EQ(paused, 1);
  EXPECT_TRUE(State() == before) << "no game table changed";
}

// Down to "keyboard keys", down to jump, Enter, then the key.
TEST_F(OptionsTest, JumpBoundToSpaceThroughTheScreenIsSavedAndJumps) {
  Tap(KeyO);
  Tap(KeyDown, OptionsRowOfPage(PageKeys));
  Tap(KeyEnter);
  ASSERT_EQ(optionsScreen.page, PageKeys);
  Tap(KeyDown, BindJump);
  Tap(KeyEnter);
  ASSERT_TRUE(optionsScreen.capturing);
  Tap(KeyEscape);  // gives up waiting
  EXPECT_FALSE(optionsScreen.capturing);
  EXPECT_TRUE(OptionsShown());
  Tap(KeyEnter);
  HeadlessClearCalls();
  Tap(KeyO);  // opens the options: cannot be bound
  EXPECT_TRUE(optionsScreen.capturing);
  EXPECT_TRUE(Drew("そのキーは使えません。ほかのキーを押してください"));
  Tap(KeySpace);
  EXPECT_FALSE(optionsScreen.capturing);
  EXPECT_EQ(BoundKey(BindJump), KeySpace);
  EXPECT_NE(ReadText(settingsPath).find("\nkey-jump Space\n"), std::string::npos)
      << "saved at once:\n"
      << ReadText(settingsPath);
  Tap(KeyEscape);
  Tap(KeyEscape);
  ASSERT_FALSE(OptionsShown());

  // The title names the new key; X no longer starts, Space does.
  HeadlessClearCalls();
  Tap(KeyX);
  EXPECT_TRUE(Drew("Spaceキーでスタート"));
  EXPECT_EQ(scene, SceneTitle);
  Tap(KeySpace);
  ASSERT_NE(scene, SceneTitle);
  for (int i = 0; i < 60; i++) ASSERT_TRUE(Pass());
  ASSERT_EQ(scene, ScenePlaying);
  ASSERT_FALSE(player.airborne);
  HeadlessSetKey(KeyX, 1);
  for (int i = 0; i < 5; i++) ASSERT_TRUE(Pass());
  EXPECT_FALSE(player.airborne) << "X no longer jumps";
  HeadlessSetKey(KeyX, 0);
  HeadlessSetKey(KeySpace, 1);
  for (int i = 0; i < 5; i++) ASSERT_TRUE(Pass());
  EXPECT_TRUE(player.airborne) << "Space jumps";
}

TEST_F(OptionsTest, AKeyInUseSwapsAndDefaultsRestoreTheDesignedKeys) {
  ASSERT_TRUE(BindKey(BindJump, KeyS));
  EXPECT_EQ(BoundKey(BindJump), KeyS);
  EXPECT_EQ(BoundKey(BindFire), KeyX) << "fire takes the key jump had";
  ASSERT_TRUE(BindKey(BindPause, KeyZ));
  EXPECT_EQ(BoundKey(BindIce), KeyP);
  EXPECT_EQ(HeadlessPauseKey(), KeyZ) << "the platform knows which key pauses";
  for (int key : {int{KeyEscape}, int{KeyO}, int{KeyF10}, int{KeyF11}, int{KeyPause}, 0, 0xDE}) {
    EXPECT_FALSE(BindKey(BindJump, key)) << key;
  }
  EXPECT_EQ(BoundKey(BindJump), KeyS);
  // The screen's "defaults" row.
  Tap(KeyO);
  Tap(KeyDown, OptionsRowOfPage(PageKeys));
  Tap(KeyEnter);
  Tap(KeyUp, optionsScreen.rowCount - OptionsRowOfDefaults(PageKeys));
  ASSERT_EQ(optionsScreen.row, OptionsRowOfDefaults(PageKeys));
  Tap(KeyEnter);
  for (int32_t action = 0; action < BindableCount; action++) {
    EXPECT_EQ(BoundKey(action), DefaultKey(action));
  }
  EXPECT_EQ(HeadlessPauseKey(), KeyP);
}

// Keys the settings file gives two actions at once: named once on stderr,
// one of them played on another key, and the file kept as it says when the
// game saves other choices, until the player chooses keys on the screen.
TEST_F(OptionsTest, ClashingKeysInTheFileAreNamedAndKeptAsTheFileSays) {
  struct Case {
    const char* lines;
    const char* said;
  };
  const Case cases[] = {
      {"key-jump Space\nkey-fire Space\n",
       "the settings give one key to two actions: key-jump plays on S (key-fire also names "
       "Space)"},
      {"key-left X\nkey-right X\nkey-up X\nkey-down X\nkey-jump X\nkey-fire X\nkey-wind X\n"
       "key-ice X\nkey-pause X\n",
       "key-left plays on "},
      {"pad-jump 5\npad-fire 5\n", "the settings give one pad button to two actions: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const std::string text = std::string("# mine\n") + c.lines + "music-volume 4\n";
    std::ofstream(settingsPath) << text;
    testing::internal::CaptureStderr();
    Start();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    for (int32_t a = 0; a < BindableCount; a++) {
      for (int32_t b = a + 1; b < BindableCount; b++) {
        EXPECT_NE(BoundKey(a), BoundKey(b)) << a << " and " << b << " play on one key";
      }
    }
    // Another choice changes: saved at once, the bindings' lines as they were.
    ASSERT_TRUE(ChangeChoice(ChoiceOfSetting("music-volume"), 5));
    ASSERT_TRUE(SaveCurrentChoices());
    const std::string kept = std::string("# mine\n") + c.lines + "music-volume 5\n";
    EXPECT_EQ(ReadText(settingsPath).substr(0, kept.size()), kept);
  }
  // A key chosen on the screen: the keys are saved as they play.
  ASSERT_TRUE(ChangeChoice(ChoiceOfSetting("key-wind"), KeyQ));
  ASSERT_TRUE(SaveCurrentChoices());
  const std::string saved = ReadText(settingsPath);
  EXPECT_NE(saved.find("key-wind Q\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("pad-jump 5\n"), std::string::npos) << "jump plays on another: " << saved;
}

TEST_F(OptionsTest, PadButtonsAreBoundThroughTheScreenAndRecordedAsTheKeyFileReadsThem) {
  Tap(KeyO);
  Tap(KeyDown, OptionsRowOfPage(PagePad));
  TapPad(4);  // A chooses
  ASSERT_EQ(optionsScreen.page, PagePad);
  Tap(KeyDown, BindJump);
  TapPad(4);
  ASSERT_TRUE(optionsScreen.capturing);
  TapPad(PadBackButton);  // Back gives up; it can never be bound
  EXPECT_FALSE(optionsScreen.capturing);
  TapPad(4);
  TapPad(5);  // B, fire's button: the two swap
  EXPECT_EQ(BoundPadButton(BindJump), 5);
  EXPECT_EQ(BoundPadButton(BindFire), 4);
  EXPECT_NE(ReadText(settingsPath).find("pad-jump 5\n"), std::string::npos);
  // B now reads as the key file's jump button, A as its fire button.
  EXPECT_EQ(PadBitsOfPlayer(1 << 5), 1 << keyConfig.jump);
  EXPECT_EQ(PadBitsOfPlayer(1 << 4), 1 << keyConfig.fire);
  EXPECT_EQ(PadBitsOfPlayer(1 << 11 | 1 << 2), 1 << 11 | 1 << 2) << "the others as they are";
  EXPECT_FALSE(BindPadButton(BindJump, PadBackButton));
  ASSERT_TRUE(BindPadButton(BindPause, 9));
  EXPECT_EQ(HeadlessPausePadButton(), 9);
  RestoreDefaultPadButtons();
  EXPECT_EQ(PadBitsOfPlayer(1 << 5), 1 << 5);
  EXPECT_EQ(HeadlessPausePadButton(), DefaultPausePadButton);
}

TEST_F(OptionsTest, VolumesReachThePlatformAreSavedAtOnceAndComeBackAfterARestart) {
  Tap(KeyO);
  Tap(KeyDown, OptionsRowOfChoice(PageMain, "music-volume"));
  Tap(KeyLeft, 3);
  EXPECT_EQ(volumes.music, 7);
  EXPECT_EQ(HeadlessMusicVolume(), VolumePercent(7));
  Tap(KeyDown);
  HeadlessClearCalls();
  Tap(KeyLeft);
  EXPECT_EQ(HeadlessSoundVolume(), VolumePercent(9));
  bool sample = false;
  for (int i = 0; i < HeadlessCallCount(); i++) {
    const HeadlessCall& call = HeadlessCallAt(i);
    sample |= call.op == OpSound && call.volume == VolumePercent(9);
  }
  EXPECT_TRUE(sample) << "an effect is heard at the new volume";
  const std::string saved = ReadText(settingsPath);
  EXPECT_NE(saved.find("music-volume 7\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("effects-volume 9\n"), std::string::npos) << saved;
  EXPECT_LT(VolumePercent(1), VolumePercent(2));
  EXPECT_EQ(VolumePercent(0), 0);
  EXPECT_EQ(VolumePercent(MaxVolume), 100);

  // A restart: the title music plays at the volume saved.
  ForgetSettings();
  Start();
  EXPECT_EQ(volumes.music, 7);
  EXPECT_EQ(HeadlessMusicVolume(), VolumePercent(7));
  EXPECT_EQ(HeadlessSoundVolume(), VolumePercent(9));
  bool titleMusic = false;
  for (int i = 0; i < HeadlessCallCount(); i++) {
    const HeadlessCall& call = HeadlessCallAt(i);
    titleMusic |= call.op == OpMusicStart && call.volume == VolumePercent(7);
  }
  EXPECT_TRUE(titleMusic);
}

TEST_F(OptionsTest, TheLanguageChangesOnTheScreenAndTextsArePlacedAsTheJapaneseOnes) {
  const PlacedText& over = screenTexts.of[TextGameOver];
  EXPECT_STREQ(over.text, "ゲームオーバー");
  EXPECT_EQ(over.x, 180);
  EXPECT_EQ(screenTexts.of[TextPauseSign].x, 330);
  EXPECT_EQ(screenTexts.of[TextPauseHint].x, 160);
  Tap(KeyO);
  Tap(KeyRight);  // Japanese to English
  ASSERT_EQ(ChosenLanguage(), LanguageEnglish);
  EXPECT_STREQ(optionsScreen.heading.text, "Options");
  EXPECT_NE(ReadText(settingsPath).find("language en\n"), std::string::npos);
  // About the Japanese text's centre, by the widths as drawn (the headless
  // platform's: half the size for Latin letters, the whole for kana).
  EXPECT_STREQ(over.text, "Game Over");
  EXPECT_EQ(over.x, 180 + (7 * 82 - 9 * 41) / 2);
  EXPECT_STREQ(screenTexts.of[TextPauseHint].text, "Press P or Start to resume");
  // At the Japanese text's left edge.
  EXPECT_STREQ(screenTexts.of[TextTitlePrompt].text, "Press X to start");
  EXPECT_EQ(screenTexts.of[TextTitlePrompt].x, 200);
  Tap(KeyRight);  // English to the desktop's
  EXPECT_EQ(ChosenLanguage(), LanguageDesktop);
  Tap(KeyLeft, 2);
  EXPECT_EQ(ChosenLanguage(), LanguageJapanese);
  EXPECT_STREQ(over.text, "ゲームオーバー");
  EXPECT_EQ(over.x, 180);
}

// A player's run, pressing the actions through whichever keys and buttons
// `keys` names (jump, fire, and the pad button of jump).
struct RunKeys {
  int jump, fire, padJump;
};

void PlayerWith(int frame, void* context) {
  const RunKeys& keys = *static_cast<const RunKeys*>(context);
  HeadlessReleaseAll();
  HeadlessSetKey(keys.jump, frame % 50 < 6);
  HeadlessSetKey(KeyRight, frame % 120 < 90);
  HeadlessSetKey(keys.fire, frame % 13 == 0);
  HeadlessSetPadBits(frame % 77 < 10 ? 1 << keys.padJump : 0);
  if (frame == 700) HeadlessSetKey(KeyEscape, 1);
}

TEST_F(OptionsTest, AReplayPlaysTheSameWhateverKeysRecordedItOrPlayItBack) {
  const std::string path = folder + "/run.txt";
  RunKeys standard = {KeyX, KeyS, 4};
  const int keyA = KeyOfName("A");
  RunKeys own = {KeySpace, keyA, 5};
  ChoiceSet ownKeys = {};
  SayValue(&ownKeys, ChoiceOfSetting("key-jump"), KeySpace);
  SayValue(&ownKeys, ChoiceOfSetting("key-fire"), keyA);
  SayValue(&ownKeys, ChoiceOfSetting("pad-jump"), 5);
  struct Case {
    RunKeys* recordedWith;
    ChoiceSet recordSettings, playSettings;
  };
  const Case cases[] = {{&standard, ChoiceSet{}, ownKeys}, {&own, ownKeys, ChoiceSet{}}};
  for (const Case& c : cases) {
    UseBuildData();
    HeadlessSetFrameHook(PlayerWith, c.recordedWith);
    startChoices = c.recordSettings;
    char error[256] = "";
    ASSERT_TRUE(StartRecording(path.c_str(), error, sizeof error)) << error;
    ReplayEnd recorded = ReplayUnchecked;
    ASSERT_EQ(RunGame(&recorded), 0);
    ASSERT_EQ(recorded, ReplayRecorded);
    const uint32_t digest = PlayDigest();
    ASSERT_NE(scene, SceneTitle) << "the run went on into play";

    ResetGameState();
    HeadlessReset();
    SetDataRoot(SPELLRUN_BUILD_DATA);
    startChoices = c.playSettings;
    ASSERT_TRUE(StartPlayback(path.c_str(), error, sizeof error)) << error;
    ReplayEnd played = ReplayUnchecked;
    ASSERT_EQ(RunGame(&played), 0);
    EXPECT_EQ(played, ReplayAsRecorded);
    EXPECT_EQ(PlayDigest(), digest);
  }
}

}  // namespace
