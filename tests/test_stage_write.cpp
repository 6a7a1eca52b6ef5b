// A stage-format text written back with new values: every byte but the
// changed numbers stays where it stood (comments, blank lines, carriage
// returns, spaces, values below the stage), cells a short text lacks are
// added, and what it writes reads back as the values; or, for a file that
// departs from the form, the values rewritten in it with its comments kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/world.h"

namespace {

// A stage's text: `rows` rows of 129 values (the value of a cell is its row
// number), each line ending in `end`, with `between` put before row 5.
std::string Rows(int rows, const std::string& end = "\n", const std::string& between = "") {
  std::string text;
  for (int r = 0; r < rows; r++) {
    if (r == 5) text += between;
    for (int c = 0; c < GridColumns; c++) {
      text += std::to_string(r);
      text += c + 1 < GridColumns ? "," : end;
    }
  }
  return text;
}

std::vector<int32_t> Read(const std::string& text) {
  std::vector<int32_t> grid(StageCells, 0);
  ReadGridText(text.data(), static_cast<int32_t>(text.size()), grid.data(), StageCells);
  return grid;
}

std::string Keeping(const std::string& text, const std::vector<int32_t>& values) {
  std::vector<char> out(text.size() + StageCells * 12 + 64);
  const int32_t n = WriteGridKeeping(text.data(), static_cast<int32_t>(text.size()), values.data(),
                                     StageCells, out.data(), static_cast<int32_t>(out.size()));
  EXPECT_GE(n, 0);
  return std::string(out.data(), n < 0 ? 0 : n);
}

TEST(StageWriteTest, EveryByteButTheChangedNumbersStaysWhereItStood) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<int, int32_t>> edits;  // cell, new value
    std::string expected;                        // empty: the text itself
  };
  const std::string comment = "/ the castle starts here\n/ (a blank line would add a cell)\n";
  std::string crlf = Rows(StageRows, "\r\n", "/ a note\r\n");
  std::string spaced = Rows(StageRows);
  spaced.replace(0, 1, " 0 ");  // " 0 ,": spaces about the first number
  std::string crlfEdited = crlf;
  crlfEdited.replace(crlf.find("\r\n") - 1, 1, "42");  // row 0's last value
  std::string spacedEdited = spaced;
  spacedEdited.replace(0, 3, " -7 ");
  std::string below = Rows(22);  // two rows below the stage
  std::string belowEdited = below;
  belowEdited.replace(0, 1, "3");
  std::string withComment = Rows(StageRows, "\n", comment);
  std::string withCommentEdited = withComment;
  withCommentEdited.replace(withComment.find(comment) + comment.size(), 1, "99");
  std::string trailing = Rows(StageRows) + "/ the end\n";
  std::string trailingEdited = trailing;
  trailingEdited.replace(trailing.rfind("19"), 2, "8");
  const Case cases[] = {
      {"comment lines between rows, unedited", withComment, {}, ""},
      {"comment lines between rows, edited",
       withComment,
       {{5 * GridColumns, 99}},
       withCommentEdited},
      {"CR LF lines and a comment", crlf, {{GridColumns - 1, 42}}, crlfEdited},
      {"spaces about a number", spaced, {{0, -7}}, spacedEdited},
      {"rows below the stage", below, {{0, 3}}, belowEdited},
      {"a comment after the rows", trailing, {{StageCells - 1, 8}}, trailingEdited},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> values = Read(c.text);
    for (const auto& [cell, value] : c.edits) values[cell] = value;
    const std::string written = Keeping(c.text, values);
    EXPECT_EQ(written, c.expected.empty() ? c.text : c.expected);
    EXPECT_EQ(Read(written), values) << "it reads back as the values";
  }
}

// A short text gets the cells it lacks only when one of them is not empty;
// a token cut off by the end of the text, or a comment without its line
// feed, never swallows what is added.
TEST(StageWriteTest, CellsAShortTextLacksAreAddedAfterIt) {
  const std::string cases[] = {
      "1,2,3\n",
      "1,2,3\n4",      // the reader drops the 4: the new cell takes its place
      "1,2,3\n/ end",  // a comment to the end of the text
      "",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    std::vector<int32_t> values = Read(text);
    EXPECT_EQ(Keeping(text, values), text) << "nothing to add: the text as it is";
    values[3] = 5;
    values[StageCells - 1] = 6;
    const std::string written = Keeping(text, values);
    EXPECT_EQ(Read(written), values);
    const size_t stood = text.size() < 5 ? text.size() : 5;
    EXPECT_EQ(written.compare(0, stood, text, 0, stood), 0) << "what stood stays";
  }
  // No room: -1, and nothing past the buffer.
  std::vector<int32_t> values(StageCells, 1);
  char small[64];
  EXPECT_EQ(WriteGridKeeping("1,2\n", 4, values.data(), StageCells, small, sizeof small), -1);
}

TEST(StageWriteTest, ARewriteInTheFormKeepsEveryCommentBeforeItsRow) {
  // Row 2 is three values short (rows after it shift as the game reads
  // them), a note stands before it and one after a value.
  std::string text = "/ top\n" + Rows(2) + "/ before row 2\n";
  for (int c = 0; c < GridColumns - 3; c++) text += "2,";
  text += "2/ a note after a value\n";
  text += Rows(StageRows).substr(Rows(3).size());
  std::vector<int32_t> values = Read(text);
  std::vector<char> out(StageCells * 12 + 256);
  const int32_t n = WriteGridRowsKeepingComments(text.data(), static_cast<int32_t>(text.size()),
                                                 values.data(), StageCells, nullptr, 0, out.data(),
                                                 static_cast<int32_t>(out.size()));
  ASSERT_GE(n, 0);
  const std::string written(out.data(), n);
  EXPECT_EQ(Read(written), values);
  EXPECT_EQ(written.find("/ top\n"), 0u);
  const size_t before = written.find("/ before row 2\n");
  ASSERT_NE(before, std::string::npos);
  EXPECT_EQ(before, 6 + Rows(2).size()) << "before row 2, as it stood";
  const size_t note = written.find("/ a note after a value\n");
  ASSERT_NE(note, std::string::npos);
  EXPECT_EQ(written[note - 1], '\n') << "a comment after values is a line of its own";
  // Every other line is a whole row.
  int rowLines = 0;
  for (size_t at = 0; at < written.size();) {
    const size_t end = written.find('\n', at);
    const std::string line = written.substr(at, end - at);
    if (line[0] != '/') {
      EXPECT_EQ(std::count(line.begin(), line.end(), ','), GridColumns - 1) << line;
      rowLines++;
    }
    at = end + 1;
  }
  EXPECT_EQ(rowLines, StageRows);
}

}  // namespace
