// The player's files moved from one folder to another (the exchange's files,
// from beside the settings into the data folder): every file arrives whole
// with its permissions, on one disk or across two, and nothing that the new
// folder holds already is replaced or lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/player_file.h"

namespace fs = std::filesystem;

namespace {

void WriteAll(const fs::path& path, const std::string& text, fs::perms perms) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

std::string ReadAll(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

fs::perms PermsOf(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

class PlayerFolderMoveTest : public ::testing::Test {
 protected:
  fs::path root;
  void SetUp() override {
    root = fs::temp_directory_path() / ("spellrun-move-" + std::to_string(getpid()));
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }
};

// The old folder's files: a private key, a stage kept by its id, a run.
void WriteOldFiles(const fs::path& old) {
  WriteAll(old / "key", "k-123\n", fs::perms::owner_read | fs::perms::owner_write);
  WriteAll(old / "stageab12.txt", "1,2,3\n", fs::perms::owner_all & ~fs::perms::owner_exec);
  WriteAll(old / "run.txt", std::string(40000, 'r'),
           fs::perms::owner_read | fs::perms::owner_write);
}

// On one disk and onto another (tmpfs under /dev/shm where it is one).
TEST_F(PlayerFolderMoveTest, EveryFileArrivesWholeWithItsPermissionsAndTheOldFolderGoes) {
  struct stat tmp, shm;
  const bool otherDisk = stat(root.parent_path().c_str(), &tmp) == 0 &&
                         stat("/dev/shm", &shm) == 0 && tmp.st_dev != shm.st_dev &&
                         access("/dev/shm", W_OK) == 0;
  const fs::path shmRoot = fs::path("/dev/shm") / ("spellrun-move-" + std::to_string(getpid()));
  struct Case {
    const char* name;
    fs::path from, to;
  } cases[] = {
      {"one disk", root / "config/spellrun/exchange", root / "data/spellrun/exchange"},
      {"two disks", shmRoot / "exchange", root / "data2/spellrun/exchange"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.from.string().rfind("/dev/shm", 0) == 0 && !otherDisk) continue;
    WriteOldFiles(c.from);
    char why[512] = "";
    EXPECT_EQ(MovePlayerFiles(c.from.c_str(), c.to.c_str(), why, sizeof why), 3) << why;
    EXPECT_EQ(ReadAll(c.to / "key"), "k-123\n");
    EXPECT_EQ(PermsOf(c.to / "key"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadAll(c.to / "stageab12.txt"), "1,2,3\n");
    EXPECT_EQ(ReadAll(c.to / "run.txt"), std::string(40000, 'r'));
    EXPECT_FALSE(fs::exists(c.from)) << "the emptied old folder is gone";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(c.to)) names.push_back(entry.path().filename());
    EXPECT_EQ(names.size(), 3u) << "nothing beside them is left over";
    // Once moved, a later start finds nothing to move.
    EXPECT_EQ(MovePlayerFiles(c.from.c_str(), c.to.c_str(), why, sizeof why), 0) << why;
  }
  fs::remove_all(shmRoot);
}

// A name the new folder holds already (a key made by a newer game) keeps
// both files as they are; the rest move, and the reason names the one left.
TEST_F(PlayerFolderMoveTest, ANameTheNewFolderHoldsStaysInTheOldOne) {
  const fs::path from = root / "old", to = root / "new";
  WriteOldFiles(from);
  WriteAll(to / "key", "newer\n", fs::perms::owner_read | fs::perms::owner_write);
  char why[512] = "";
  EXPECT_EQ(MovePlayerFiles(from.c_str(), to.c_str(), why, sizeof why), -1);
  EXPECT_NE(std::string(why).find("key"), std::string::npos) << why;
  EXPECT_EQ(ReadAll(to / "key"), "newer\n");
  EXPECT_EQ(ReadAll(from / "key"), "k-123\n");
  EXPECT_EQ(ReadAll(to / "run.txt"), std::string(40000, 'r'));
  EXPECT_FALSE(fs::exists(from / "run.txt"));
}

// Nothing to move: no old folder (a first start), or a file in its place.
TEST_F(PlayerFolderMoveTest, NoOldFolderMovesNothingAndMakesNothing) {
  char why[512] = "";
  EXPECT_EQ(MovePlayerFiles((root / "none").c_str(), (root / "new").c_str(), why, sizeof why), 0);
  EXPECT_FALSE(fs::exists(root / "new"));
  WriteAll(root / "plain", "x", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(MovePlayerFiles((root / "plain").c_str(), (root / "new").c_str(), why, sizeof why), 0);
  EXPECT_EQ(ReadAll(root / "plain"), "x");
}

}  // namespace
