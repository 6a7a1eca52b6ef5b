// The command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"

namespace {

// What the command line says of the choice an option belongs to; Unset for nothing.
int32_t Said(const CommandLine& o, const char* option) {
  // One index serves both the table of choices and the values read, so either name of a pair leads
  // to the same value: after "--window", asking for "--fullscreen" or "--window" gives 0.
  for (int32_t choice = 0; choice < PlayerChoiceCount; choice++) {
    const PlayerChoice& c = playerChoices[choice];
    // Either name of a choice may be null, and strcmp must not be given one, so each is tested
    // first.
    if ((c.option && strcmp(c.option, option) == 0) ||
        (c.offOption && strcmp(c.offOption, option) == 0)) {
      return SaidValue(o.choices, choice);
    }
  }
  // The failure is recorded but does not stop the test. Without it a misspelt option in a test
  // would look like one the command line left unset.
  ADD_FAILURE() << option << " is no option of a choice";
  return Unset;
}

// Runs the parser on the words as main would, with a program name put in front. The words are
// replaced on each call, so the pointers in options hold only until the next Parse.
bool Parse(std::vector<std::string> words, CommandLine* options, std::string* error = nullptr) {
  // The options point into the words, so the words outlive the call.
  static std::vector<std::string> kept;
  kept = std::move(words);
  // This has to come before the pointers are collected, as inserting moves the strings.
  kept.insert(kept.begin(), "spellrun");
  std::vector<char*> argv;
  // Taken by reference: a copy's data would be gone at the end of each turn of the loop.
  for (std::string& word : kept) argv.push_back(word.data());
  static char reason[256];
  // The buffer is static, so a reason left by an earlier call would otherwise be handed back by a
  // parse that succeeds.
  reason[0] = '\0';
  bool ok =
      ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, reason, sizeof reason);
  if (error) *error = reason;
  return ok;
}

TEST(CommandLineTest, NoOptionsChangeNothing) {
  CommandLine o;
  ASSERT_TRUE(Parse({}, &o));
  EXPECT_FALSE(o.help || o.version);
  for (int32_t choice = 0; choice < PlayerChoiceCount; choice++)
    EXPECT_FALSE(o.choices.said[choice]);
  EXPECT_EQ(o.recordPath, nullptr);
  EXPECT_EQ(o.replayPath, nullptr);
  EXPECT_EQ(o.firstStage, Unset);
}

TEST(CommandLineTest, EveryOptionIsRead) {
  CommandLine o;
  ASSERT_TRUE(
      Parse({"--fullscreen", "--window-scale", "3", "--mute", "--fit", "--record", "run.txt"}, &o));
  EXPECT_EQ(Said(o, "--fullscreen"), 1);
  EXPECT_EQ(Said(o, "--window-scale"), 3);
  EXPECT_EQ(Said(o, "--mute"), 1);
  EXPECT_EQ(Said(o, "--fit"), 1);
  EXPECT_STREQ(o.recordPath, "run.txt");
  // The same options are parsed into again. "--window" does not clash with the "--fullscreen"
  // before it, since that came in another call.
  ASSERT_TRUE(
      Parse({"--window-scale=2", "--window", "--sharp", "--replay=r.txt", "--version"}, &o));
  EXPECT_EQ(Said(o, "--window-scale"), 2);
  EXPECT_EQ(Said(o, "--window"), 0);
  EXPECT_EQ(Said(o, "--sharp"), 0);
  EXPECT_STREQ(o.replayPath, "r.txt");
  EXPECT_TRUE(o.version);
  ASSERT_TRUE(Parse({"--help"}, &o));
  EXPECT_TRUE(o.help);
  ASSERT_TRUE(Parse({"--stage", "2", "--mute"}, &o));
  EXPECT_EQ(o.firstStage, 2);
  ASSERT_TRUE(Parse({"--stage=7"}, &o));
  EXPECT_EQ(o.firstStage, 7);
  ASSERT_TRUE(Parse({"--edit", "mine/stage8.txt", "--fit"}, &o));
  EXPECT_STREQ(o.editTarget, "mine/stage8.txt");
  // Anything but a stage's number is a stage or a set of one's own, found
  // (or refused) before any window opens.
  ASSERT_TRUE(Parse({"--stage=two"}, &o));
  // The parse before left 7 here, so Unset also shows that a parse starts afresh rather than
  // adding to the last one.
  EXPECT_EQ(o.firstStage, Unset);
  EXPECT_STREQ(o.stageTarget, "two");
  ASSERT_TRUE(Parse({"--stage", "mine/enemyposa.txt"}, &o));
  EXPECT_STREQ(o.stageTarget, "mine/enemyposa.txt");
  ASSERT_TRUE(Parse({"--export", "two", "two.tar"}, &o));
  EXPECT_STREQ(o.exportTarget, "two");
  EXPECT_STREQ(o.exportPath, "two.tar");
  ASSERT_TRUE(Parse({"--import=two.tar"}, &o));
  EXPECT_STREQ(o.importPath, "two.tar");
}

TEST(CommandLineTest, UnknownOptionsAndBadValuesAreRefusedWithTheReason) {
  struct Case {
    std::vector<std::string> words;
    // A part of the message is enough: "from 1 to 8" is found in "--window-scale takes a whole
    // number from 1 to 8".
    const char* reason;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"game.txt"}, "unknown option 'game.txt'"},
      {{"--window-scale"}, "--window-scale takes a whole number from 1 to 8"},
      {{"--window-scale", "0"}, "from 1 to 8"},
      {{"--window-scale", "9"}, "from 1 to 8"},
      {{"--window-scale", "2x"}, "from 1 to 8"},
      {{"--window-scale=", "2"}, "from 1 to 8"},
      {{"--record"}, "--record takes a file name"},
      {{"--replay="}, "--replay takes a file name"},
      {{"--record", "a", "--replay", "b"}, "cannot be used together"},
      {{"--fullscreenx"}, "unknown option"},
      {{"--record", "a", "--record", "b"}, "--record is given twice"},
      {{"--mute", "--mute"}, "--mute is given twice"},
      {{"--fullscreen", "--window"}, "--fullscreen and --window cannot be used together"},
      {{"--fit", "--sharp"}, "--fit and --sharp cannot be used together"},
      {{"--window-scale=2", "--window-scale", "3"}, "--window-scale is given twice"},
      {{"--stage"}, "--stage takes a stage number from 1 to 7"},
      {{"--stage", "0"}, "from 1 to 7"},
      {{"--stage", "8"}, "from 1 to 7"},
      {{"--stage", "mine.txt", "--record", "a"}, "--stage cannot be used with --record"},
      {{"--export", "mine"}, "--export takes a name and a file name"},
      {{"--export", "mine", "a.tar", "--import", "b.tar"}, "--export and --import cannot"},
      {{"--import", "a.tar", "--stage", "2"}, "--import cannot be used with --stage"},
      {{"--edit", "mine", "--export", "mine", "a.tar"}, "--export cannot be used with --edit"},
      {{"--stage", "2", "--stage", "3"}, "--stage is given twice"},
      {{"--stage", "2", "--record", "a"}, "--stage cannot be used with --record"},
      {{"--replay", "a", "--stage", "2"}, "--stage cannot be used with --replay"},
      {{"--edit"}, "--edit takes a file name"},
      {{"--edit", "1", "--edit", "2"}, "--edit is given twice"},
      {{"--edit", "1", "--record", "a"}, "--edit cannot be used with --record"},
      {{"--stage", "2", "--edit", "2"}, "--edit cannot be used with --stage"},
  };
  for (const Case& c : cases) {
    CommandLine o;
    std::string error;
    // Each case needs at least one word, since the first one labels its failures.
    EXPECT_FALSE(Parse(c.words, &o, &error)) << c.words[0];
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.words[0] << ": " << error;
  }
}

// The options --help names are those the man page's OPTIONS list holds:
// both are made from the tables, one by the program, one by hand.
TEST(CommandLineTest, TheManPageListsTheOptionsTheHelpNames) {
  char* text = nullptr;
  size_t size = 0;
  FILE* to = open_memstream(&text, &size);
  PrintUsage(to);
  // The text and its size are only sure to be up to date once the stream is closed or flushed. The
  // buffer then belongs to the caller, so it is copied before it is freed.
  fclose(to);
  const std::string usage(text, size);
  free(text);
  std::set<std::string> inHelp;
  // A match ends at the first character that is neither a small letter nor a dash, so
  // "--window-scale=2" gives "--window-scale". Repeated mentions fall together in the set.
  const std::regex option("--[a-z][a-z-]*");
  for (std::sregex_iterator at(usage.begin(), usage.end(), option), end; at != end; ++at) {
    inHelp.insert(at->str());
  }

  std::ifstream page(std::string(SPELLRUN_SOURCE_DIR) + "/packaging/spellrun.6.in");
  ASSERT_TRUE(page) << "packaging/spellrun.6.in";
  std::set<std::string> inManPage;
  std::string line;
  bool options = false, afterTp = false;
  while (std::getline(page, line)) {
    // Each section heading sets this anew, so the heading after OPTIONS turns it off again.
    if (line.rfind(".SH", 0) == 0) options = line == ".SH OPTIONS";
    if (options && afterTp && line.rfind(".B", 0) == 0) {
      // The name is the first word after the macro. A line such as ".BI \-\-window\-scale N" is
      // cut to "\-\-window\-scale", and dropping the backslashes leaves "--window-scale".
      std::string named = line.substr(line.find(' ') + 1);
      named = named.substr(0, named.find(' '));
      for (size_t dash; (dash = named.find("\\-")) != std::string::npos;) named.erase(dash, 1);
      inManPage.insert(named);
    }
    // Set after the test above, so that only the line directly below a .TP counts as naming an
    // option. Bold text further down a description is passed over.
    afterTp = options && line == ".TP";
  }
  EXPECT_EQ(inHelp, inManPage);
  // Two empty sets would be equal too, so this catches a search that finds nothing on either side.
  EXPECT_GT(inHelp.size(), 10u);
}

}  // namespace
