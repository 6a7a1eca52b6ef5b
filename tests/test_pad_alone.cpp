// Everything of the menus by a game pad alone, no key touched: every row of
// every page of the options screen, opened from the title and from the
// pause screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "choices/choices.h"
#include "core/language.h"
#include "game_test.h"
#include "input/input.h"
#include "shell/options.h"

namespace {

constexpr int PadDown = 0, PadLeft = 1, PadRight = 2, PadA = 4, PadB = 5, PadX = 6, PadBack = 10,
              PadStart = 11;

class PadAloneTest : public GameTest {
 protected:
  void SetUp() override {
    folder = FreshTestFolder("spellrun_pad_alone");
    ASSERT_FALSE(folder.empty());
    UseBuildData();
    HeadlessSetPadKind(PadCommon);
    SetLanguage(LanguageJapanese);
    startChoices = LoadSettings((folder + "/settings").c_str());
    ASSERT_EQ(GameStartUp(), 0);
  }
  void TearDown() override {
    ForgetSettings();
    startChoices = ChoiceSet{};
    RestoreDefaultKeys();
    RestoreDefaultPadButtons();
    SetLanguage(LanguageJapanese);
    SetPace(FullPace);
    gameSpeed = FullPace;
    EXPECT_TRUE(RemoveTestFolder(folder));
  }
  // Every row of the page shown, from the top: a choice's row changes both
  // ways with ← →, a text's takes a letter of the on-screen keyboard and
  // gives it back, a binding's row waits for a button after A (the pad page
  // takes X, the keys page is given up with Back), a link opens its page,
  // which is walked the same way, and "back" leaves. Ends where it began.
  void WalkPage(int32_t page) {
    SCOPED_TRACE("page " + std::to_string(page));
    ASSERT_EQ(optionsScreen.page, page);
    ASSERT_EQ(optionsScreen.row, 0);
    for (int32_t row = 0; row < optionsScreen.rowCount; row++) {
      SCOPED_TRACE("row " + std::to_string(row));
      ASSERT_EQ(optionsScreen.row, row);
      const OptionsRow r = optionsScreen.rows[row];
      if (r.action == RowOfChoice && playerChoices[r.target].kind == ChoiceText) {
        // A text: A opens the on-screen keyboard, A types its chosen key,
        // Start keeps it; then B erases it and Start keeps the empty text.
        const std::string before = ChoiceTextNow(r.target);
        TapPad(PadA);
        ASSERT_EQ(optionsScreen.typing, 1) << playerChoices[r.target].setting;
        TapPad(PadA);
        TapPad(PadStart);
        EXPECT_EQ(optionsScreen.typing, 0);
        EXPECT_EQ(ChoiceTextNow(r.target), before + "a") << playerChoices[r.target].setting;
        TapPad(PadA);
        TapPad(PadB);
        TapPad(PadStart);
        EXPECT_EQ(ChoiceTextNow(r.target), before);
      } else if (r.action == RowOfChoice && playerChoices[r.target].kind != ChoiceKey &&
                 playerChoices[r.target].kind != ChoicePadButton) {
        const int32_t before = ChoiceNow(r.target);
        TapPad(PadLeft);
        const int32_t left = ChoiceNow(r.target);
        TapPad(PadRight);
        EXPECT_TRUE(left != before || ChoiceNow(r.target) != left)
            << playerChoices[r.target].setting << " did not change";
      } else if (r.action == RowOfChoice) {
        TapPad(PadA);
        EXPECT_EQ(optionsScreen.capturing, 1);
        if (page == PagePad && r.target == ChoiceOfSetting("pad-jump")) {
          TapPad(PadX);
          EXPECT_EQ(BoundPadButton(BindJump), PadX);
        } else {
          TapPad(PadBack);
        }
        EXPECT_EQ(optionsScreen.capturing, 0);
        EXPECT_TRUE(OptionsShown()) << "Back gave up the wait, and only that";
      } else if (r.action == RowOfPage) {
        TapPad(PadA);
        WalkPage(r.target);
        EXPECT_EQ(optionsScreen.page, page);
        EXPECT_EQ(optionsScreen.row, row) << "back on the row of the page left";
      } else if (r.action == RowOfDefaults) {
        TapPad(PadA);
        EXPECT_EQ(BoundPadButton(BindJump), DefaultPadButton(BindJump));
      } else {  // back
        TapPad(PadA);
        if (page == PageMain) {
          EXPECT_FALSE(OptionsShown());
        } else {
          EXPECT_EQ(optionsScreen.page, PageMain);
        }
        return;
      }
      TapPad(PadDown);
    }
    FAIL() << "no back row";
  }
  std::string folder;
};

TEST_F(PadAloneTest, EveryRowOfEveryPageOfTheOptionsScreenWorksByPad) {
  ASSERT_TRUE(Pass());
  TapPad(PadBack);
  ASSERT_TRUE(OptionsShown()) << "Back opens the options screen on the title";
  WalkPage(PageMain);
  EXPECT_EQ(scene, SceneTitle);
  // The pad's Back also leaves from anywhere.
  TapPad(PadBack);
  TapPad(PadDown, OptionsRowOfPage(PagePad));
  TapPad(PadA);
  EXPECT_EQ(optionsScreen.page, PagePad);
  TapPad(PadBack);
  EXPECT_EQ(optionsScreen.page, PageMain);
  TapPad(PadBack);
  EXPECT_FALSE(OptionsShown());
}

TEST_F(PadAloneTest, OverThePauseScreenToo) {
  ASSERT_TRUE(Pass());
  TapPad(PadA);  // jump starts the game
  for (int i = 0; i < 30; i++) ASSERT_TRUE(Pass());
  ASSERT_EQ(scene, ScenePlaying);
  HeadlessRequestPause(PauseToggle);  // the pad's Start, as the platform hands it on
  ASSERT_TRUE(Pass());
  ASSERT_EQ(paused, 1);
  TapPad(PadBack);
  ASSERT_TRUE(OptionsShown());
  EXPECT_EQ(optionsScreen.overPause, 1);
  WalkPage(PageMain);
  EXPECT_EQ(paused, 1) << "back on the pause screen";
  HeadlessRequestPause(PauseToggle);
  ASSERT_TRUE(Pass());
  EXPECT_EQ(paused, 0);
}

}  // namespace
