// The platform's stderr lines: a decoder's complaint is captured without
// swallowing anyone else's line, and a data file is named at most once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/shared/data_file.h"
#include "platform/shared/stderr_lines.h"

namespace {

// Searching resumes one character after each hit, so overlapping matches count as well: "aa" in
// "aaa" gives 2.
size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
  return n;
}

TEST(StderrLinesTest, ALineFromAnotherThreadDuringACaptureIsNeitherSwallowedNorBlamed) {
  // The test framework's capture is opened first and closed last, so lines held back by the inner
  // capture end up in real once they are released.
  testing::internal::CaptureStderr();
  BeginStderrCapture();
  std::thread soundThread([] { StderrLine("from the sound thread"); });
  usleep(50 * 1000);  // it waits for the capture to end
  StderrLine("our own line while capturing");
  fprintf(stderr, "libpng error: IHDR: CRC error\n");  // the decoder's own words
  fflush(stderr);
  char said[256];
  EndStderrCapture(said, sizeof said);
  // Joined before the flush, so the thread's line has been handed over by the time real is read.
  soundThread.join();
  FlushStderrLines();
  const std::string real = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(said, "libpng error: IHDR: CRC error");
  EXPECT_NE(real.find("spellrun: from the sound thread\n"), std::string::npos) << real;
  EXPECT_NE(real.find("spellrun: our own line while capturing\n"), std::string::npos) << real;
  EXPECT_EQ(real.find("libpng"), std::string::npos) << real;
}

TEST(StderrLinesTest, ADataFileIsNamedOnceHoweverManyOthersAreReported) {
  testing::internal::CaptureStderr();
  for (int i = 0; i < 5000; i++) {
    ReportDataFile(("graph\\many" + std::to_string(i) + ".png").c_str(), "not loaded");
  }
  // Repeats: 0 and 10 were reported early enough to have been named, so a second report must stay
  // silent. The late ones may have fallen under the closing summary line instead, hence at most
  // one mention below.
  for (int i : {0, 10, 4500, 4999}) {
    ReportDataFile(("graph\\many" + std::to_string(i) + ".png").c_str(), "not loaded");
  }
  FlushStderrLines();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(said, "graph/many0.png:"), 1u);
  EXPECT_EQ(Count(said, "graph/many10.png:"), 1u);
  EXPECT_LE(Count(said, "graph/many4500.png:"), 1u);
  EXPECT_LE(Count(said, "graph/many4999.png:"), 1u);
  EXPECT_EQ(Count(said, "more data files could not be used; they are not named"), 1u);
}

}  // namespace
