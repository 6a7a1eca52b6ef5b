// The window icon is read at start-up from graph/icon.png beside the game.
// Whatever lies there instead (nothing, a pipe, a folder, a broken or
// enormous picture), the game starts at once and runs; a pipe would hold up
// a plain open for ever.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>

#include "sdl_test.h"

namespace {

enum IconKind { NoIcon, Pipe, Folder, Bytes };

struct IconCase {
  const char* what;
  IconKind kind;
  std::string bytes;
};

std::string BigEndian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The checksum of a PNG chunk.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; bit++) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

// A PNG signature and a sound header chunk for an 8-bit RGBA picture of this
// size, and nothing after it.
std::string PngHeader(uint32_t width, uint32_t height) {
  std::string chunk = "IHDR" + BigEndian(width) + BigEndian(height);
  chunk += std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian(13) + chunk + BigEndian(Crc32(chunk));
}

class WindowIconTest : public RealPlatformTest {
 protected:
  void SetUp() override {
    RealPlatformTest::SetUp();
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/spellrun-icon-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    root = pattern;
    ASSERT_EQ(mkdir((root + "/graph").c_str(), 0755), 0);
    SetDataRoot(root.c_str());
  }
  void TearDown() override {
    RealPlatformTest::TearDown();
    RemoveIcon();
    rmdir((root + "/graph").c_str());
    rmdir(root.c_str());
  }

  std::string IconPath() const { return root + "/graph/icon.png"; }
  void RemoveIcon() {
    if (unlink(IconPath().c_str()) != 0) rmdir(IconPath().c_str());
  }
  void MakeIcon(const IconCase& icon) {
    switch (icon.kind) {
      case NoIcon: break;
      case Pipe: ASSERT_EQ(mkfifo(IconPath().c_str(), 0644), 0); break;
      case Folder: ASSERT_EQ(mkdir(IconPath().c_str(), 0755), 0); break;
      case Bytes: std::ofstream(IconPath(), std::ios::binary) << icon.bytes; break;
    }
  }

  std::string root;
};

TEST_F(WindowIconTest, TheGameStartsWhateverLiesWhereTheIconShouldBe) {
  const IconCase icons[] = {
      {"no icon", NoIcon, ""},
      {"a pipe", Pipe, ""},
      {"a folder", Folder, ""},
      {"an empty file", Bytes, ""},
      {"text", Bytes, "not a picture\n"},
      {"a 1 x 1 PNG cut off after its header", Bytes, PngHeader(1, 1)},
      {"a PNG header claiming 60000 x 60000", Bytes, PngHeader(60000, 60000)},
      {"a PNG header claiming 0 x 0", Bytes, PngHeader(0, 0)},
  };
  for (const IconCase& icon : icons) {
    SCOPED_TRACE(icon.what);
    MakeIcon(icon);
    Start();
    EXPECT_EQ(ClearBackBuffer(), 0);
    EXPECT_EQ(PumpMessages(), 0);
    PlatformEnd();
    started = false;
    RemoveIcon();
  }
}

}  // namespace
