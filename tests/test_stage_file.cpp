// The stage files' writer beside their reader: every shipped stage file read
// and written again is the same byte for byte, and what the writer writes the
// reader reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "world/world.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void CountValue(const GridToken& token, void* context) {
  if (token.cell >= 0) (*static_cast<int32_t*>(context))++;
}

// A file's text read as the editor reads it, and written again.
std::string ReadAndWrite(const std::string& text) {
  const int32_t size = static_cast<int32_t>(text.size());
  std::vector<int32_t> grid(GridCells, 0);
  int32_t values = 0;
  ReadGridText(text.data(), size, grid.data(), GridCells, CountValue, &values);
  const int32_t after = values > StageCells ? values - StageCells : 0;
  const StageFileParts parts = {text.data(), StageFileHeaderLength(text.data(), size),
                                grid.data() + StageCells, after};
  std::vector<char> out(static_cast<size_t>(StageFileTextMost(parts)));
  const int32_t written =
      WriteStageFile(parts, grid.data(), out.data(), static_cast<int32_t>(out.size()));
  EXPECT_GT(written, 0);
  return std::string(out.data(), static_cast<size_t>(written));
}

TEST(StageFileTest, EveryShippedStageFileIsWrittenBackByteForByte) {
  for (int n = 1; n <= LastStage; n++) {
    for (const char* kind : {"stage", "enemypos"}) {
      const std::string path =
          std::string(SPELLRUN_SOURCE_DIR) + "/mapdata/" + kind + std::to_string(n) + ".txt";
      const std::string text = ReadText(path);
      ASSERT_FALSE(text.empty()) << path;
      EXPECT_EQ(ReadAndWrite(text), text) << path;
    }
  }
}

TEST(StageFileTest, WhatTheWriterWritesTheReaderReadsBack) {
  std::vector<int32_t> grid(StageCells), after = {7, -2147483647 - 1, 2147483647};
  for (int32_t cell = 0; cell < StageCells; cell++) grid[cell] = cell % 97 - 3;
  const char header[] = "/ a comment\n/ and another\n";
  const StageFileParts parts = {header, static_cast<int32_t>(sizeof header - 1), after.data(),
                                static_cast<int32_t>(after.size())};
  std::vector<char> out(static_cast<size_t>(StageFileTextMost(parts)));
  const int32_t size =
      WriteStageFile(parts, grid.data(), out.data(), static_cast<int32_t>(out.size()));
  const std::string text(out.data(), static_cast<size_t>(size));
  EXPECT_EQ(text.rfind(header, 0), 0u);
  EXPECT_EQ(StageFileHeaderLength(text.data(), size), static_cast<int32_t>(sizeof header - 1));
  const std::string last = "\n7,-2147483648,2147483647\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last)
      << "the values after, a line of their own";
  std::vector<int32_t> read(GridCells, 0);
  ReadGridText(text.data(), size, read.data(), GridCells);
  EXPECT_TRUE(std::equal(grid.begin(), grid.end(), read.begin()));
  EXPECT_TRUE(std::equal(after.begin(), after.end(), read.begin() + StageCells));
  // Twenty rows of 129 numbers, each line ended by the last of its row.
  const std::string rows = text.substr(sizeof header - 1);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), StageRows + 1);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), ','), StageCells - StageRows + 2);
  // A file in another arrangement is written in this one, to the same grid.
  std::string loose = " 1 , 2\r\n3,\n/ late comment\n";
  const std::string written = ReadAndWrite(loose);
  EXPECT_EQ(written.substr(0, 6), "1,2,3,");
  // No room: nothing.
  char small[100];
  EXPECT_EQ(WriteStageFile(parts, grid.data(), small, sizeof small), 0);
}

}  // namespace
