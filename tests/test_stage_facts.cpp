// A stage's facts in its tile file's comment lines: read from the top of the
// file only, rewritten line by line with every other comment kept, and
// invisible to the game's reader of the stage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "world/world.h"

namespace {

StageFacts Read(const std::string& text) {
  StageFacts facts;
  ReadStageFacts(text.data(), static_cast<int32_t>(text.size()), &facts);
  return facts;
}

StageFacts Facts(const char* title, const char* author, int32_t look) {
  StageFacts facts{};
  snprintf(facts.title, sizeof facts.title, "%s", title);
  snprintf(facts.author, sizeof facts.author, "%s", author);
  facts.look = look;
  return facts;
}

std::string Set(const std::string& header, const StageFacts& facts) {
  char out[1024];
  const int32_t length =
      SetStageFacts(header.data(), static_cast<int32_t>(header.size()), facts, out, sizeof out);
  return length < 0 ? "(did not fit)" : std::string(out, static_cast<size_t>(length));
}

TEST(StageFacts, AreReadFromTheCommentLinesAtTheTop) {
  const struct {
    std::string text;
    const char* title;
    const char* author;
    int32_t look;
  } cases[] = {
      {"/ title: The long meadow\n/ author: Ann\n/ look: 2\n0,0\n", "The long meadow", "Ann", 2},
      {"/title:  spaced  \r\n/look:7\r\n", "spaced", "", 7},
      {"\xEF\xBB\xBF/ title: after a mark\n", "after a mark", "", 0},
      {"/ a comment\n/ title: 長い草原\n/ Title: not a fact\n", "長い草原", "", 0},
      {"/ look: 8\n", "", "", 0},                // not a shipped stage's look
      {"/ look: 2x\n", "", "", 0},               // not a number
      {"/ title: bell \x07 here\n", "", "", 0},  // not fit to show
      {"/ title: \xFF\xFE\n", "", "", 0},
      {"0,0,0\n/ title: below the first value\n", "", "", 0},
      {"", "", "", 0},
  };
  for (const auto& c : cases) {
    const StageFacts facts = Read(c.text);
    EXPECT_STREQ(facts.title, c.title) << c.text;
    EXPECT_STREQ(facts.author, c.author) << c.text;
    EXPECT_EQ(facts.look, c.look) << c.text;
  }
}

TEST(StageFacts, AreWrittenWhereTheyStoodAndEveryOtherCommentStays) {
  const std::string header = "/ Tile map (spellrun --edit)\n/ title: Old\n/ my notes\n";
  EXPECT_EQ(Set(header, Facts("New", "Ann", 3)),
            "/ Tile map (spellrun --edit)\n/ title: New\n/ my notes\n/ author: Ann\n/ look: 3\n");
  // Said again: the same bytes. Unsaid: the line goes, the rest stays.
  const std::string full = Set(header, Facts("New", "Ann", 3));
  EXPECT_EQ(Set(full, Facts("New", "Ann", 3)), full);
  EXPECT_EQ(Set(full, Facts("New", "", 0)),
            "/ Tile map (spellrun --edit)\n/ title: New\n/ my notes\n");
  // A second line of one fact goes; a header without a line feed gets one.
  EXPECT_EQ(Set("/ title: a\n/ title: b\n", Facts("c", "", 0)), "/ title: c\n");
  EXPECT_EQ(Set("/ notes", Facts("c", "", 0)), "/ notes\n/ title: c\n");
  EXPECT_EQ(Set("", Facts("", "", 0)), "");
  char small[8];
  const StageFacts facts = Facts("a title too long for the room", "", 0);
  EXPECT_EQ(SetStageFacts("", 0, facts, small, sizeof small), -1);

  // The game reads the same stage under either header.
  std::string rows;
  for (int cell = 0; cell < StageCells; cell++)
    rows += std::to_string(cell % 7) + ((cell + 1) % GridColumns ? "," : "\n");
  std::vector<int32_t> before(GridCells, 0), after(GridCells, 0);
  const std::string plain = header + rows, titled = full + rows;
  ReadGridText(plain.data(), static_cast<int32_t>(plain.size()), before.data(), GridCells);
  ReadGridText(titled.data(), static_cast<int32_t>(titled.size()), after.data(), GridCells);
  EXPECT_EQ(before, after);
  const StageFacts back = Read(titled);
  EXPECT_STREQ(back.title, "New");
  EXPECT_STREQ(back.author, "Ann");
  EXPECT_EQ(back.look, 3);
}

TEST(StageFacts, TitlesAreShortUtf8WithoutControlCharacters) {
  const struct {
    std::string text;
    bool fit;
  } cases[] = {
      {"The long meadow", true},
      {"長い草原へようこそ", true},
      {"emoji \xF0\x9F\x94\xA5", true},
      {std::string(StageFactBytes - 1, 'a'), true},
      {std::string(StageFactBytes, 'a'), false},
      {"tab\there", false},
      {"escape \x1b[2J", false},
      {"half \xE3\x81", false},
      {"overlong \xC0\xAF", false},
      {"surrogate \xED\xA0\x80", false},
  };
  for (const auto& c : cases) {
    char why[64] = "";
    EXPECT_EQ(StageFactFit(c.text.c_str(), why, sizeof why), c.fit) << c.text << ": " << why;
  }
  EXPECT_EQ(StageLookOf(Facts("", "", 5), 2), 5);
  EXPECT_EQ(StageLookOf(Facts("", "", 0), 2), 2);
  EXPECT_EQ(StageLookOf(Facts("", "", 0), 8), 1);
}

}  // namespace
