// The pad's buttons named as each kind of pad prints them, in both
// languages, and the pictures of the face buttons.
#include <gtest/gtest.h>

#include <string>

#include "core/language.h"
#include "game_test.h"
#include "input/input.h"

namespace {

class PadNamesTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    SetDataRoot(SPELLRUN_BUILD_DATA);  // the built catalogs
  }
  void TearDown() override { SetLanguage(LanguageJapanese); }
};

std::string Label(int32_t button, int32_t kind, bool forPrompt) {
  char out[64];
  PadButtonLabel(button, kind, forPrompt, out, sizeof out);
  return out;
}

TEST_F(PadNamesTest, EachKindOfPadNamesItsButtonsAsTheyArePrinted) {
  struct Case {
    int32_t button, kind;
    const char *japanese, *english;              // on the pad page
    const char *japanesePrompt, *englishPrompt;  // in a prompt
  };
  const Case cases[] = {
      {4, PadCommon, "A", "A", "Aボタン", "A"},
      {11, PadCommon, "スタート", "Start", "スタートボタン", "Start"},
      {10, PadNone, "バック", "Back", "バックボタン", "Back"},
      {4, PadPlayStation, "×", "Cross", "×ボタン", "Cross"},
      {7, PadPlayStation, "△", "Triangle", "△ボタン", "Triangle"},
      {11, PadPlayStation, "OPTIONS", "Options", "OPTIONSボタン", "Options"},
      {14, PadPlayStation, "L2", "L2", "L2ボタン", "L2"},
      {4, PadNintendo, "A", "A", "Aボタン", "A"},
      {11, PadNintendo, "＋", "Plus", "＋ボタン", "Plus"},
      {15, PadNintendo, "ZR", "ZR", "ZRボタン", "ZR"},
      // A raw pad's buttons by their numbers; its directions as arrows.
      {7, PadRaw, "ボタン3", "button 3", "ボタン3", "button 3"},
      {15, PadRaw, "ボタン11", "button 11", "ボタン11", "button 11"},
      {0, PadRaw, "↓", "↓", "↓ボタン", "↓"},
      {16, PadCommon, "", "", "", ""},
      {-1, PadRaw, "", "", "", ""},
  };
  for (int32_t language : {LanguageJapanese, LanguageEnglish}) {
    SetLanguage(language);
    const bool english = language == LanguageEnglish;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.button) + " of kind " + std::to_string(c.kind));
      EXPECT_EQ(Label(c.button, c.kind, false), english ? c.english : c.japanese);
      EXPECT_EQ(Label(c.button, c.kind, true), english ? c.englishPrompt : c.japanesePrompt);
    }
  }
  SetLanguage(LanguageJapanese);
  char tiny[4] = "xyz";
  PadButtonLabel(11, PadPlayStation, false, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "OPT") << "cut to the room given";
}

TEST_F(PadNamesTest, TheFaceButtonsOfMappedPadsHavePictures) {
  // One row of four for each kind, in the order of the bits: A B X Y.
  EXPECT_EQ(PadButtonPicture(4, PadCommon), 0);
  EXPECT_EQ(PadButtonPicture(7, PadCommon), 3);
  EXPECT_EQ(PadButtonPicture(4, PadNone), 0);
  EXPECT_EQ(PadButtonPicture(5, PadPlayStation), 5);
  EXPECT_EQ(PadButtonPicture(6, PadNintendo), 10);
  EXPECT_EQ(PadButtonPicture(7, PadNintendo), PadButtonPictureCount - 1);
  for (int32_t kind : {PadNone, PadRaw, PadCommon, PadPlayStation, PadNintendo}) {
    for (int32_t button : {-1, 0, 3, 8, 11, 15, 16})
      EXPECT_EQ(PadButtonPicture(button, kind), -1) << button << " of kind " << kind;
  }
  for (int32_t button = 4; button < 8; button++) EXPECT_EQ(PadButtonPicture(button, PadRaw), -1);
}

}  // namespace
