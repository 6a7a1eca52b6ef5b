// Fuzzes the catalog reader through the game's own path: the input is the
// English catalog, read when the language is chosen; then every text of the
// screens and of every options page is formatted and laid out from it, so a
// translation that would make a format read what its arguments are not
// reaches snprintf if the reader let it through.
#include <sys/stat.h>

#include "core/language.h"
#include "fuzz_input.h"
#include "shell/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare("locale");
  static bool folders = false;
  if (!folders) {
    mkdir((fuzz::Root() + "/locale/en").c_str(), 0700);
    mkdir((fuzz::Root() + "/locale/en/LC_MESSAGES").c_str(), 0700);
    folders = true;
  }
  fuzz::WriteInput("locale/en/LC_MESSAGES/spellrun.mo", data, size);
  SetLanguage(LanguageEnglish);
  LayOutScreenTexts();
  for (int32_t page = PageMain; page < OptionsPageCount; page++) {
    ForgetOptionsScreen();
    optionsScreen.shown = 1;
    optionsScreen.page = page;
    optionsScreen.capturing = page != PageMain;
    RunOptionsPass();
  }
  ForgetOptionsScreen();
  return 0;
}
