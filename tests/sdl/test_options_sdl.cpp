// The options on the real platform: every text of every screen, in every
// language, fits the screen as the real font draws it (the widest key and
// button names included, and the options screen's labels stay clear of their
// values); and the volumes reach SDL_mixer's own.
#include <SDL_mixer.h>

#include <cstdlib>
#include <string>

#include "core/language.h"
#include "sdl_test.h"
#include "shell/options.h"

namespace {

class OptionsOnSdlTest : public RealPlatformTest {
 protected:
  void SetUp() override {
    RealPlatformTest::SetUp();
    SetDataRoot(SPELLRUN_BUILD_DATA);  // the built catalogs
    Start();
    promptFont = CreateFontToHandle("FixdSys", 42, -1, 2, -1, -1, 0, -1);
    bannerFont = CreateFontToHandle("FixdSys", 82, -1, 2, -1, -1, 0, -1);
    menuFont = CreateFontToHandle("FixdSys", 28, -1, 2, -1, -1, 0, -1);
    ASSERT_GT(TextWidthInFont("ゲーム", menuFont), 0) << "no font to measure with";
  }
  void TearDown() override {
    ForgetOptionsScreen();
    RestoreDefaultKeys();
    RestoreDefaultPadButtons();
    volumes = {MaxVolume, MaxVolume};
    unsetenv("LANG");
    SetLanguage(LanguageDesktop);
    RealPlatformTest::TearDown();
  }

  static int Width(const PlacedText& placed) { return TextWidthInFont(placed.text, placed.font); }

  static void ExpectOnScreen(const PlacedText& placed) {
    EXPECT_GE(placed.x, 0) << placed.text;
    EXPECT_LE(placed.x + Width(placed), ScreenWidth) << placed.text;
  }

  // The screens' texts and the options page as laid out now.
  void ExpectEveryTextFits() {
    LayOutScreenTexts();
    for (const PlacedText& placed : screenTexts.of) ExpectOnScreen(placed);
    optionsScreen.laidOut = 0;
    RunOptionsPass();
    const OptionsScreen& o = optionsScreen;
    ExpectOnScreen(o.heading);
    ExpectOnScreen(o.hint);
    for (int row = 0; row < o.rowCount; row++) {
      ExpectOnScreen(o.labels[row]);
      EXPECT_LT(o.labels[row].x + Width(o.labels[row]), o.values[row].x) << o.labels[row].text;
      ExpectOnScreen(o.values[row]);
    }
  }

  // Every page, with the longest values each row can show.
  void ExpectEveryPageFits() {
    OpenOptions(false);
    for (int32_t fit : {0, 1}) {
      SetPlayerChoices({fit, MaxWindowScale, fit, -1, -1, -1});
      volumes = {fit ? 0 : MaxVolume, MaxVolume};
      ExpectEveryTextFits();
    }
    optionsScreen.page = PageKeys;
    for (int32_t key = 0; key < KeyCount; key++) {
      if (!KeyCanBeBound(key)) continue;
      BindKey(BindJump, key);
      BindKey(BindPause, key == KeyZ ? KeyX : KeyZ);
      SCOPED_TRACE(KeyName(key));
      ExpectEveryTextFits();
      if (HasFailure()) return;
    }
    optionsScreen.row = BindWind;
    optionsScreen.capturing = 1;
    ExpectEveryTextFits();
    optionsScreen.refused = 1;
    ExpectEveryTextFits();
    optionsScreen.page = PagePad;
    optionsScreen.refused = 0;
    ExpectEveryTextFits();
    optionsScreen.capturing = 0;
    for (int32_t button = 0; button < PadButtonCount; button++) {
      if (button == PadBackButton) continue;
      BindPadButton(BindPause, button);
      SCOPED_TRACE(button);
      ExpectEveryTextFits();
    }
    ForgetOptionsScreen();
    RestoreDefaultKeys();
    RestoreDefaultPadButtons();
  }
};

TEST_F(OptionsOnSdlTest, EveryTextFitsTheScreenInEveryLanguage) {
  const std::pair<const char*, int32_t> languages[] = {
      {"C.UTF-8", LanguageDesktop},      // the texts as written
      {"C.UTF-8", LanguageJapanese},     // the Japanese catalog
      {"en_US.UTF-8", LanguageDesktop},  // English, named by the desktop
      {"C.UTF-8", LanguageEnglish},
  };
  for (const auto& [lang, choice] : languages) {
    SCOPED_TRACE(std::string(lang) + ", choice " + LanguageCode(choice));
    setenv("LANG", lang, 1);
    SetLanguage(choice);
    ExpectEveryPageFits();
    if (HasFailure()) return;
  }
}

// The mixer's volumes follow the game's, whoever plays.
TEST_F(OptionsOnSdlTest, TheVolumesReachTheMixer) {
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0) GTEST_SKIP() << "no audio driver at all";
  auto waitFor = [](auto read, int wanted) {
    for (int i = 0; i < 200 && read() != wanted; i++) SDL_Delay(5);
    return read();
  };
  auto music = [] { return Mix_VolumeMusic(-1); };
  auto effects = [] { return Mix_Volume(1, -1); };
  EXPECT_EQ(music(), MIX_MAX_VOLUME) << "full at first";
  SetMusicVolume(VolumePercent(7));
  SetSoundVolume(VolumePercent(3));
  EXPECT_EQ(waitFor(music, 49 * MIX_MAX_VOLUME / 100), 49 * MIX_MAX_VOLUME / 100);
  EXPECT_EQ(waitFor(effects, 9 * MIX_MAX_VOLUME / 100), 9 * MIX_MAX_VOLUME / 100);
  SetSoundVolume(0);
  EXPECT_EQ(waitFor(effects, 0), 0);
  SetMusicVolume(250);  // clamped
  EXPECT_EQ(waitFor(music, MIX_MAX_VOLUME), MIX_MAX_VOLUME);
  SetSoundVolume(100);
}

}  // namespace
