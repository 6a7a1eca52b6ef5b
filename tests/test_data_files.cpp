// Every data file goes through one guarded open: anything but a regular file
// within its kind's size cap is refused at once and behaves like a missing
// file. The headless platform applies the same rules as the real one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game_test.h"
#include "input/input.h"
#include "platform/shared/data_file.h"
#include "world/world.h"

namespace {

// A fresh data folder under /tmp, removed afterwards.
class DataFilesTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    char pattern[] = "/tmp/spellrun-data-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    for (const char* folder : {"mapdata", "key", "magic", "enemydata", "graph", "bgm"}) {
      mkdir((root + "/" + folder).c_str(), 0700);
    }
    SetDataRoot(root.c_str());
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }

  std::string Path(const char* relative) const { return root + "/" + relative; }

  void Write(const char* relative, const std::string& bytes) {
    FILE* file = fopen(Path(relative).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  void Fifo(const char* relative) { ASSERT_EQ(mkfifo(Path(relative).c_str(), 0600), 0); }
  void Link(const char* relative, const char* target) {
    ASSERT_EQ(symlink(target, Path(relative).c_str()), 0);
  }
  void Folder(const char* relative) { ASSERT_EQ(mkdir(Path(relative).c_str(), 0700), 0); }
  // A file of `size` bytes that takes no room on disk.
  void Sparse(const char* relative, off_t size) {
    Write(relative, "");
    ASSERT_EQ(truncate(Path(relative).c_str(), size), 0);
  }

  std::string root;
};

// Each loader, asked for the file at `path`: whether it was taken.
bool Loads(const char* path) {
  std::string name = path;
  std::string ext = name.substr(name.rfind('.') + 1);
  if (ext == "png" || ext == "bmp") return LoadImageFile(path, 0) >= 0;
  if (ext == "ogg") return LoadSoundFile(path, 3, -1) >= 0;
  if (ext == "mid") return LoadMusicMem(path) >= 0;
  int file = OpenDataFile(path, 0);
  if (file) CloseDataFile(file);
  return file != 0;
}

TEST_F(DataFilesTest, SpecialFilesAreRefusedAtOnceLikeMissingOnes) {
  // A FIFO would block an ordinary open, the devices would be read forever.
  Fifo("mapdata/stage1.txt");
  Link("key/keyconfig.csv", "/dev/zero");
  Folder("magic/magic.csv");
  Fifo("graph/fifo.png");
  Link("graph/zero.bmp", "/dev/zero");
  Link("bgm/random.ogg", "/dev/urandom");
  Fifo("bgm/fifo.ogg");
  Folder("bgm/folder.mid");
  Link("bgm/zero.mid", "/dev/zero");
  for (const char* path : {"mapdata\\stage1.txt", "key\\keyconfig.csv", "magic\\magic.csv",
                           "graph\\fifo.png", "graph\\zero.bmp", "bgm\\random.ogg", "bgm\\fifo.ogg",
                           "bgm\\folder.mid", "bgm\\zero.mid"}) {
    EXPECT_FALSE(Loads(path)) << path;
  }

  // What the game then does is what it does for a missing file.
  stageNumber = 1;
  ReadStageMap();
  EXPECT_EQ(CountMessages("read error\n"), 1);
  ReadKeyConfig();
  EXPECT_EQ(HeadlessBeepCount(), 1);
  EXPECT_EQ(ReadMagicKinds(), -1);
}

TEST_F(DataFilesTest, EachKindHasItsSizeCap) {
  struct Case {
    const char* file;
    const char* path;
    DataKind kind;
  };
  const Case cases[] = {
      {"mapdata/stage1.txt", "mapdata\\stage1.txt", DataText},
      {"graph/big.png", "graph\\big.png", DataImage},
      {"bgm/big.ogg", "bgm\\big.ogg", DataSound},
      {"bgm/big.mid", "bgm\\big.mid", DataMusic},
  };
  for (const Case& c : cases) {
    int64_t size = -1;
    Sparse(c.file, DataSizeCaps[c.kind]);
    int fd = OpenGuarded(c.path, c.kind, &size);
    EXPECT_GE(fd, 0) << c.file << " at its cap";
    EXPECT_EQ(size, DataSizeCaps[c.kind]);
    if (fd >= 0) close(fd);
    Sparse(c.file, DataSizeCaps[c.kind] + 1);
    EXPECT_EQ(OpenGuarded(c.path, c.kind, &size), -1) << c.file << " one byte past its cap";
    EXPECT_FALSE(Loads(c.path)) << c.file;
  }
}

TEST_F(DataFilesTest, AByteOrderMarkBeforeTheFirstValueIsSkipped) {
  Write("mapdata/stage1.txt",
        "\xEF\xBB\xBF"
        "12,34\n");
  Write("key/keyconfig.csv",
        "\xEF\xBB\xBF"
        "4,5,6,7,8,9,10,11,12\n");
  stageNumber = 1;
  ReadStageMap();
  EXPECT_EQ(tileGrid[0], 12);
  EXPECT_EQ(tileGrid[1], 34);
  ReadKeyConfig();
  EXPECT_EQ(keyConfig.down, 4);
  EXPECT_EQ(keyConfig.spare, 12);

  // Only at the very start: later, the same bytes are ordinary characters.
  Write("mapdata/stage1.txt",
        "12,\xEF\xBB\xBF"
        "34\n");
  ReadStageMap();
  EXPECT_EQ(tileGrid[1], 0);
}

TEST_F(DataFilesTest, ARealNumberBeyondTheFloatRangeFailsItsField) {
  Write("magic/magic.csv",
        "graph\\m0.png,3,0,1e39,5,5,5,5\n"
        "graph\\m1.png,4,0,-3.5e38,6,6,6,6\n");
  ReadMagicKinds();
  EXPECT_EQ(magicKinds[0].power, 3);
  EXPECT_EQ(magicKinds[0].speed, 0.0f);  // the field and those after it keep their value
  EXPECT_EQ(magicKinds[0].hitLeft, 0);
  for (const ObjectDef& kind : magicKinds) EXPECT_TRUE(std::isfinite(kind.speed));

  Write("magic/magic.csv", "graph\\m0.png,3,0,3.4e38,5,5,5,5\n");
  ReadMagicKinds();
  EXPECT_FLOAT_EQ(magicKinds[0].speed, 3.4e38f);  // the largest floats still read
  EXPECT_EQ(magicKinds[0].hitLeft, 5);
}

TEST_F(DataFilesTest, PicturesAndMusicAreCheckedBeforeTheyLoad) {
  // A PNG declaring 60000 x 60000 pixels, a piece of music cut short.
  Write("graph/huge.png",
        std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xea\x60\0\0\xea\x60", 24));
  Write("bgm/cut.mid", std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x08\0\x90\x3c", 25));
  ImageHandle cells[4];
  EXPECT_EQ(LoadImageFile("graph\\huge.png", 0), -1);
  EXPECT_EQ(LoadImageCells("graph\\huge.png", 4, 4, 1, 8, 8, cells, 0), -1);
  EXPECT_EQ(cells[0], -1);
  EXPECT_EQ(LoadMusicMem("bgm\\cut.mid"), -1);
}

}  // namespace
