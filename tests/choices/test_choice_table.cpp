// The table of the player's choices, walked whole: every choice with a
// settings name is read from and written to the settings file, every option
// is read from the command line and shown in --help, every row is drawn on
// its page of the options screen. This build appends made-up choices of each
// kind (made_up_choices.h) that nothing else names, so passing for them shows
// that one entry is all a new choice needs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "choices/choices.h"
#include "core/language.h"
#include "game_test.h"
#include "input/input.h"
#include "made_up_choices.h"
#include "shell/options.h"

// Takes choices through the ways a player can set them: a settings file, a command line and key
// taps on the options screen. The walking tests ask OtherValue for a value that differs from the
// default and WordOf for its spelling, so that a choice left at its default cannot pass by chance.
// Choices given at the start travel through the global startChoices, which must be filled before
// StartGame puts them into effect. The variables here are where the made-up entries keep their
// values, and the fixture clears the shared state after each test.
int32_t madeUpSpeed = 100, madeUpTimer, madeUpHand = 1;
char madeUpAddress[41];
const char* const madeUpHands[3] = {"left", "either", "right"};
const char* const madeUpOffOn[2] = {"hidden", "shown"};

namespace {

std::string Usage() {
  char* text = nullptr;
  size_t size = 0;
  FILE* to = open_memstream(&text, &size);
  PrintUsage(to);
  // The text and its size are sure to be up to date only after the stream is flushed or closed, so
  // they are read after this; the buffer is then ours to free.
  fclose(to);
  std::string usage(text, size);
  free(text);
  return usage;
}

// A value of the choice other than its default, and its word.
int32_t OtherValue(int32_t choice) {
  const PlayerChoice& c = playerChoices[choice];
  const int32_t standard = ChoiceDefault(choice);
  switch (c.kind) {
    // A key or a button has no neighbouring step to take, so one of two fixed ones is picked,
    // whichever is not the default.
    case ChoiceKey: return standard == KeyOfName("Q") ? KeyOfName("W") : KeyOfName("Q");
    case ChoicePadButton: return standard == 7 ? 8 : 7;
    // For a text the value says that a word is given; the word itself lies in the text slot.
    case ChoiceText: return 1;
    // The lowest value, or the next step up if that is the default: the made-up speed, with 100 as
    // its default, gives 50.
    default: return standard == c.low ? c.low + c.step : c.low;
  }
}

// The made-up word is what a text choice spells; the other kinds spell their value. EXPECT is used
// because ASSERT cannot stand in a function that returns a value.
std::string WordOf(int32_t choice, int32_t value) {
  char word[MaxChoiceText + 1] = "";
  EXPECT_TRUE(ChoiceWord(choice, value, "made-up-word", word, sizeof word));
  return word;
}

// Runs the real parser on words as a shell would hand them over, with the program's name put in
// front. The error is empty if no reason was written.
bool Parse(std::vector<std::string> words, CommandLine* options, std::string* error) {
  // Static, so that the strings argv points into outlive the call, until the next Parse.
  static std::vector<std::string> kept;
  kept = std::move(words);
  // Has to come before the pointers are taken, as inserting moves the strings.
  kept.insert(kept.begin(), "spellrun");
  std::vector<char*> argv;
  for (std::string& word : kept) argv.push_back(word.data());
  char reason[256] = "";
  const bool ok =
      ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, reason, sizeof reason);
  *error = reason;
  return ok;
}

// Gives each test a fresh folder with a settings path in it, where no file exists until a test
// writes one, and puts back the global state that a test may have changed.
class ChoiceTableTest : public GameTest {
 protected:
  void SetUp() override {
    folder = FreshTestFolder("spellrun_choices");
    ASSERT_FALSE(folder.empty());
    path = folder + "/settings";
    SetLanguage(LanguageJapanese);
  }
  void TearDown() override {
    ForgetSettings();
    ForgetOptionsScreen();
    // Otherwise the next test's StartGame would begin with this test's choices.
    startChoices = ChoiceSet{};
    RestoreDefaultKeys();
    RestoreDefaultPadButtons();
    EXPECT_TRUE(RemoveTestFolder(folder));
  }
  // A failed ASSERT in here returns from this helper alone; the test that called it goes on.
  void StartGame() {
    UseBuildData();
    ASSERT_EQ(GameStartUp(), 0);
  }
  std::string folder, path;
};

// The walks below go over whatever the table holds and would pass just as well without the made-up
// entries, so their presence is checked by itself.
TEST_F(ChoiceTableTest, TheMadeUpChoicesAreInTheTable) {
  for (const char* name : {"made-up-speed", "made-up-timer", "made-up-hand", "made-up-address"}) {
    EXPECT_GE(ChoiceOfSetting(name), 0) << name;
  }
}

TEST_F(ChoiceTableTest, EveryRememberedChoiceIsReadFromTheFileAndWrittenToIt) {
  for (int32_t choice = 0; choice < PlayerChoiceCount; choice++) {
    const PlayerChoice& c = playerChoices[choice];
    if (!c.setting) continue;
    SCOPED_TRACE(c.setting);
    const int32_t value = OtherValue(choice);
    const std::string line = std::string(c.setting) + " " + WordOf(choice, value) + "\n";
    // The temporary stream closes at the end of the statement, so the line is on disk before
    // LoadSettings reads it.
    std::ofstream(path) << "# mine\n" << line;
    testing::internal::CaptureStderr();
    ChoiceSet held = LoadSettings(path.c_str());
    // Nothing on stderr means the line was accepted without complaint.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(held.said[choice]);
    EXPECT_EQ(held.value[choice], value);
    if (c.kind == ChoiceText) {
      EXPECT_STREQ(held.text[TextSlot(choice)], "made-up-word");
    }

    // Back to the default: its line says so, the rest stays.
    ChoiceSet wanted = {};
    // Writing the default over another value shows that the old line is replaced; a choice already
    // at its default would leave nothing to see.
    SayValue(&wanted, choice, ChoiceDefault(choice));
    if (c.kind == ChoiceText)
      snprintf(wanted.text[TextSlot(choice)], MaxChoiceText + 1, "%s", c.defaultText);
    // No path is given: it goes to the file that LoadSettings read, so the loading must come
    // first.
    ASSERT_TRUE(SaveSettings(wanted));
    const std::string written = ReadText(path);
    // rfind from position 0 finds a match only at the very start, so the player's own comment must
    // still be the first line.
    EXPECT_EQ(written.rfind("# mine\n", 0), 0u) << written;
    // WordOf would spell a text as the made-up word, so the default text is taken from the entry
    // itself.
    const std::string standard =
        c.kind == ChoiceText ? std::string(c.defaultText) : WordOf(choice, ChoiceDefault(choice));
    EXPECT_NE(written.find(std::string(c.setting) + " " + standard + "\n"), std::string::npos)
        << written;
    ForgetSettings();
  }
}

TEST_F(ChoiceTableTest, EveryOptionIsInTheHelpAndReadFromTheCommandLine) {
  SetLanguage(LanguageEnglish);
  const std::string usage = Usage();
  for (int32_t choice = 0; choice < PlayerChoiceCount; choice++) {
    const PlayerChoice& c = playerChoices[choice];
    for (const char* option : {c.option, c.offOption}) {
      if (!option) continue;
      SCOPED_TRACE(option);
      // Compares pointers, not letters: option was copied from one of these two fields.
      const bool off = option == c.offOption;
      // The line break and the two spaces tie the match to the start of a help line, so that an
      // option merely named within another's help does not count.
      std::string head = "\n  " + std::string(option);
      if (c.argument && !off) head += " " + std::string(c.argument);
      const std::string help = off ? c.offHelp : c.help;
      const std::string firstLine = Translated(help.c_str());
      EXPECT_NE(usage.find(head), std::string::npos) << usage;
      // Help may run over several lines, with the later ones indented in the output, so only the
      // part before the first line break is looked for.
      EXPECT_NE(usage.find(firstLine.substr(0, firstLine.find('\n'))), std::string::npos) << usage;

      std::vector<std::string> words = {option};
      // A switch takes no word: its option means 1 and its off option 0. The other kinds get a
      // value and its word below.
      int32_t value = off ? 0 : 1;
      if (c.kind != ChoiceSwitch) {
        value = OtherValue(choice);
        words.push_back(WordOf(choice, value));
      }
      CommandLine o;
      std::string error;
      ASSERT_TRUE(Parse(words, &o, &error)) << error;
      EXPECT_EQ(SaidValue(o.choices, choice), value);
      if (c.kind == ChoiceText) {
        EXPECT_STREQ(o.choices.text[TextSlot(choice)], "made-up-word");
      }
      // The same words again, still valid one by one, must be refused for the repetition alone.
      std::vector<std::string> twice = words;
      twice.insert(twice.end(), words.begin(), words.end());
      EXPECT_FALSE(Parse(twice, &o, &error));
      EXPECT_EQ(error, std::string(option) + " is given twice");
    }
  }
  // A help text of two lines goes on under the first.
  EXPECT_NE(usage.find("  --no-made-up-timer  hide the made-up timer\n"
                       "                      while playing\n"),
            std::string::npos)
      << usage;
}

TEST_F(ChoiceTableTest, EveryRowIsOnItsPageWithItsValue) {
  StartGame();
  HeadlessOfferTouchControls(1);  // the rows of the page's touch controls too
  SetLanguage(LanguageEnglish);
  for (int32_t choice = 0; choice < PlayerChoiceCount; choice++) {
    const PlayerChoice& c = playerChoices[choice];
    if (!c.label) continue;
    SCOPED_TRACE(c.label);
    const int32_t row = OptionsRowOfChoice(c.page, c.setting);
    // A negative row means that the choice has no row on the page.
    ASSERT_GE(row, 0);
    // Opened from the title, down to the page, down to the row.
    ForgetOptionsScreen();
    Tap(KeyO);
    ASSERT_TRUE(OptionsShown());
    if (c.page != PageMain) {
      // One tap per row, from the first row of a freshly opened main page; Enter then opens the
      // page.
      Tap(KeyDown, OptionsRowOfPage(c.page));
      Tap(KeyEnter);
    }
    Tap(KeyDown, row);
    // Drops the calls recorded on the way, so that Drew sees just the pass below.
    HeadlessClearCalls();
    ASSERT_TRUE(Pass());
    ASSERT_EQ(optionsScreen.page, c.page);
    ASSERT_EQ(optionsScreen.row, row);
    char shown[MaxPlacedText];
    ChoiceShown(choice, shown, sizeof shown);
    EXPECT_TRUE(Drew(Translated(c.label))) << "the row is drawn, scrolled to where it must be";
    EXPECT_TRUE(Drew(shown)) << shown;
  }
}

TEST_F(ChoiceTableTest, APageLongerThanTheScreenScrollsWithTheChosenRow) {
  StartGame();
  Tap(KeyO);
  // With fewer rows nothing would scroll, and the checks below would prove nothing.
  ASSERT_GT(optionsScreen.rowCount, MaxOptionRows) << "the made-up choices lengthen the main page";
  // Relies on the first entry of the table being the first row of the main page.
  const char* first = Translated(playerChoices[0].label);
  HeadlessClearCalls();
  Tap(KeyUp);  // round to the last row, "back"
  ASSERT_EQ(optionsScreen.row, optionsScreen.rowCount - 1);
  EXPECT_TRUE(Drew(Translated("もどる")));
  EXPECT_FALSE(Drew(first)) << "the first row is above the screen";
  HeadlessClearCalls();
  Tap(KeyDown);  // round to the first
  EXPECT_TRUE(Drew(first));
  EXPECT_FALSE(Drew(Translated("もどる")));
}

TEST_F(ChoiceTableTest, ANumberKeepsItsStepsAListGoesRoundATextIsOneBoundedWord) {
  const int32_t speed = ChoiceOfSetting("made-up-speed");
  const int32_t hand = ChoiceOfSetting("made-up-hand");
  const int32_t address = ChoiceOfSetting("made-up-address");
  ChoiceSet set = {};
  EXPECT_TRUE(ReadChoiceWord(speed, "70", &set));
  // 75 is off the steps counted from 50, 40 and 110 are out of range, and the rest are not plain
  // digits.
  for (const char* word : {"75", "40", "110", "+70", " 70", "70%", ""}) {
    EXPECT_FALSE(ReadChoiceWord(speed, word, &set)) << word;
  }
  // The refused words have left the 70 in place.
  EXPECT_EQ(SaidValue(set, speed), 70);
  EXPECT_TRUE(ReadChoiceWord(hand, "right", &set));
  EXPECT_FALSE(ReadChoiceWord(hand, "Right", &set));
  // A named choice is stored as its index in the list: left 0, either 1, right 2.
  EXPECT_EQ(SaidValue(set, hand), 2);
  // 40 characters just fit; 41, a space or the unprintable 0x7F are refused.
  EXPECT_TRUE(ReadChoiceWord(address, std::string(40, 'a').c_str(), &set));
  for (const std::string& word : {std::string(41, 'a'), std::string("a b"), std::string("a\x7f")}) {
    EXPECT_FALSE(ReadChoiceWord(address, word.c_str(), &set)) << word;
  }
  CommandLine o;
  std::string error;
  EXPECT_FALSE(Parse({"--made-up-speed", "55"}, &o, &error));
  EXPECT_EQ(error, "--made-up-speed takes a whole number from 50 to 100 in steps of 10");
  EXPECT_FALSE(Parse({"--made-up-hand=both"}, &o, &error));
  EXPECT_EQ(error, "--made-up-hand takes left, either or right");
  EXPECT_FALSE(Parse({"--made-up-address", "a b"}, &o, &error));
  EXPECT_EQ(error, "--made-up-address takes one word of at most 40 printable characters");
  EXPECT_FALSE(Parse({"--made-up-timer", "--no-made-up-timer"}, &o, &error));
  EXPECT_EQ(error, "--made-up-timer and --no-made-up-timer cannot be used together");

  // On the screen: a number stops at its ends, a list goes round.
  std::ofstream(path) << "";
  // Even an empty file has to be loaded, as this tells the game where to save what is changed on
  // the screen.
  startChoices = LoadSettings(path.c_str());
  StartGame();
  Tap(KeyO);
  Tap(KeyDown, OptionsRowOfChoice(PageMain, "made-up-speed"));
  Tap(KeyRight);
  EXPECT_EQ(madeUpSpeed, 100);
  // 100 to 90 to 80. The tap to the right before it had no effect, or this would not end at 80.
  Tap(KeyLeft, 2);
  EXPECT_EQ(madeUpSpeed, 80);
  // Past the timer's row to the hand's, as the rows follow the order of the table.
  Tap(KeyDown, 2);
  Tap(KeyRight, 2);
  EXPECT_EQ(madeUpHand, 0) << "either, right, then round to left";
  Tap(KeyDown);
  Tap(KeyEnter);
  EXPECT_STREQ(madeUpAddress, "http://127.0.0.1:8080") << "the screen does not edit a text";
  // The test itself saves nothing, so what stands in the file was written by the changes on the
  // screen.
  const std::string saved = ReadText(path);
  EXPECT_NE(saved.find("made-up-speed 80\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("made-up-hand left\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("made-up-address"), std::string::npos) << "unchanged, so not written";
}

TEST_F(ChoiceTableTest, TheStartTakesTheFileThenTheCommandLineAndDefaultsForTheRest) {
  std::ofstream(path) << "made-up-speed 60\nmade-up-address https://example.org/x\n"
                         "made-up-timer 1\n";
  startChoices = LoadSettings(path.c_str());
  CommandLine o;
  std::string error;
  ASSERT_TRUE(Parse({"--made-up-speed=90"}, &o, &error)) << error;
  // What the command line says wins, 90 over the file's 60; the timer and the address, which it
  // leaves out, stay as the file has them.
  OverlayChoices(&startChoices, o.choices);
  // Set to something other than the default, so that finding 1 afterwards shows that the start
  // wrote it.
  madeUpHand = 2;
  StartGame();
  EXPECT_EQ(madeUpSpeed, 90);
  EXPECT_EQ(madeUpTimer, 1);
  EXPECT_EQ(madeUpHand, 1) << "the default";
  EXPECT_STREQ(madeUpAddress, "https://example.org/x");
  startChoices = ChoiceSet{};
  // A second start with nothing said must put the defaults back over the 90, the 1 and the address
  // of the first.
  StartGame();
  EXPECT_EQ(madeUpSpeed, 100);
  EXPECT_EQ(madeUpTimer, 0);
  EXPECT_STREQ(madeUpAddress, "http://127.0.0.1:8080");
}

// The touch controls' rows are only where the backend draws touch controls;
// their values reach the backend from the file and the command line alike.
TEST_F(ChoiceTableTest, TouchRowsOnlyWhereThereAreTouchControlsTheirValuesReachTheBackend) {
  std::ofstream(path) << "touch-size 150\ntouch-left-handed 1\n";
  startChoices = LoadSettings(path.c_str());
  StartGame();
  EXPECT_LT(OptionsRowOfChoice(PageMain, "touch-size"), 0) << "no touch controls, no row";
  EXPECT_LT(OptionsRowOfChoice(PageMain, "touch-left-handed"), 0);
  // An ordinary choice has its row, so the two rows above are absent because of the touch
  // controls.
  EXPECT_GE(OptionsRowOfChoice(PageMain, "game-speed"), 0);
  EXPECT_EQ(CurrentPlayerChoices().touchSize, 150);
  EXPECT_EQ(CurrentPlayerChoices().touchLeftHanded, 1);
  // The rows appear without a new start, so the backend is asked when the rows are counted.
  HeadlessOfferTouchControls(1);
  EXPECT_GE(OptionsRowOfChoice(PageMain, "touch-size"), 0);
  EXPECT_GE(OptionsRowOfChoice(PageMain, "touch-left-handed"), 0);

  CommandLine o;
  std::string error;
  ASSERT_TRUE(Parse({"--touch-size=75", "--touch-right-handed"}, &o, &error)) << error;
  OverlayChoices(&startChoices, o.choices);
  // Both values differ from the file's 150 and 1, so 75 and 0 can only have come from the command
  // line.
  StartGame();
  EXPECT_EQ(CurrentPlayerChoices().touchSize, 75);
  EXPECT_EQ(CurrentPlayerChoices().touchLeftHanded, 0);
  EXPECT_FALSE(Parse({"--touch-size=80"}, &o, &error)) << "between the steps";
}

}  // namespace
