// The stage editor against what can go wrong around it: catalogs whose
// translations would read other arguments, side files that are links,
// autosaves of other stages, two editors on one stage, files changed on
// disk, saves cut short, full disks and signals. What a stage maker made is
// never lost, and nothing crashes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "editor_test.h"

namespace {

using namespace editor_test;

// Every text of the shipped English catalog translated as a string of
// conversions: a catalog that would crash any code taking a translation for
// a format. The editor shows its texts as written instead.
TEST_F(EditorTest, ACatalogOfFormatsNeverReachesAFormat) {
  const fs::path folder = root / "locale" / "en" / "LC_MESSAGES";
  fs::create_directories(folder);
  const std::string shipped =
      std::string(SPELLRUN_BUILD_DATA) + "/locale/en/LC_MESSAGES/spellrun.mo";
  const std::string make = "msgunfmt '" + shipped +
                           "' | awk -f '" SPELLRUN_FIXTURES
                           "/catalog/every_text_a_format.awk' | msgfmt -o '" +
                           (folder / "spellrun.mo").string() + "' -";
  ASSERT_EQ(system(make.c_str()), 0);
  testing::internal::CaptureStderr();
  SetLanguage(LanguageEnglish);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(TextLanguage(), LanguageEnglish);
  EXPECT_NE(said.find("spellrun: locale/en/LC_MESSAGES/spellrun.mo: "), std::string::npos) << said;
  EXPECT_NE(said.find(" texts not used"), std::string::npos) << said;

  Open("1");
  HeadlessClearCalls();
  // The palette's empty tile, then every dialog and a save.
  bool clicked = false;
  for (int y = 0; y < ScreenHeight && !clicked; y += 4) {
    for (int x = 0; x < ScreenWidth && !clicked; x += 4) {
      EditLayer layer;
      int32_t value;
      if (PaletteItemAt(x, y, &layer, &value) && layer == LayerTiles && value == 0) {
        HeadlessMoveMouse(x, y);
        HeadlessSetMouseButtons(MouseLeft);
        Pass();
        HeadlessSetMouseButtons(0);
        Pass();
        clicked = true;
      }
    }
  }
  ASSERT_TRUE(clicked);
  EXPECT_EQ(editor.tile, 0);
  ChooseTile(5);
  Click(3, 3);
  Tap(KeyF1);
  Tap(KeyF1);
  Tap(KeyEscape);
  EXPECT_EQ(editor.dialog, DialogQuit);
  Tap(KeyEscape);
  Tap(KeyS, true);
  EXPECT_FALSE(Unsaved());
  for (int i = 0; i < HeadlessCallCount(); i++) {
    const HeadlessCall& call = HeadlessCallAt(i);
    if (call.op != OpText) continue;
    const std::string text = call.text;
    EXPECT_TRUE(text.find("%s") == std::string::npos && text.find("%n") == std::string::npos)
        << text;
  }
  EXPECT_NE(std::string(editor.message).find("Saved"), std::string::npos) << editor.message;
  SetLanguage(LanguageJapanese);
}

}  // namespace
