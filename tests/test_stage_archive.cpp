// A stage or a set of one's own to one plain archive and back: tar opens
// what the game writes, the game takes back what it wrote (and what tar
// writes of the same files), and anything else is refused whole, with the
// player's folder left exactly as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/app.h"
#include "core/archive.h"
#include "game_test.h"
#include "shell/own_stages.h"

namespace fs = std::filesystem;

namespace {

// Makes the missing parent folders first, since a stream does not. The stream is a temporary that
// closes at the end of the statement, so the file is complete before the next read.
void WriteAll(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A grid as text, one line per row: rows from 15 down get the value, those above get 0. With 129
// columns the first cell to get it is 15 * 129 = 1935. A row ends in a newline instead of a comma,
// as a comma there would add a cell.
std::string Rows(int32_t value) {
  std::string text;
  for (int cell = 0; cell < StageCells; cell++)
    text += std::to_string(cell / GridColumns >= 15 ? value : 0) +
            ((cell + 1) % GridColumns ? "," : "\n");
  return text;
}

// The two files that make up a stage: its tiles, under a title line, and its enemy placement, here
// all 0, which places nothing.
void WritePair(const fs::path& folder, const std::string& name, const std::string& title) {
  WriteAll(folder / ("stage" + name + ".txt"), "/ title: " + title + "\n" + Rows(1));
  WriteAll(folder / ("enemypos" + name + ".txt"), Rows(0));
}

// Every file under a folder, by its path there, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    // Folders are listed too, so an empty one left behind makes two trees differ.
    files[name] = entry.is_regular_file() ? ReadText(entry.path()) : std::string("(folder)");
  }
  return files;
}

// Gives back what the command wrote to its standard output. The exit status is dropped, so a test
// judges by this text or by the files the command made.
std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  char chunk[512];
  while (size_t got = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
  pclose(pipe);
  return output;
}

// Points XDG_DATA_HOME at a temporary folder named after the process, so exports and imports work
// there and not on the player's stages; TearDown puts the variable back. The path in own must
// match the one the game builds from that variable, and said holds the message of the latest
// export or import.
class StageArchiveTest : public GameTest {
 protected:
  fs::path root, own;
  std::string savedData;
  // Tells a variable that was not set from one set to nothing, so that TearDown restores either.
  bool hadData = false;
  char said[1024] = "";

  void SetUp() override {
    GameTest::SetUp();
    root = fs::temp_directory_path() / ("spellrun-archive-" + std::to_string(getpid()));
    fs::remove_all(root);
    own = root / "data" / "spellrun" / "stages";
    if (const char* v = getenv("XDG_DATA_HOME")) hadData = true, savedData = v;
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  }
  void TearDown() override {
    if (hadData) {
      setenv("XDG_DATA_HOME", savedData.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(root);
  }
  bool Export(const std::string& target, const fs::path& archive) {
    return ExportOwnStages(target.c_str(), archive.c_str(), said, sizeof said);
  }
  bool Import(const fs::path& archive) {
    return ImportOwnStages(archive.c_str(), said, sizeof said);
  }
};

TEST_F(StageArchiveTest, ASetGoesToOneArchiveThatTarOpensAndComesBackWhole) {
  WritePair(own / "two", "first", "First");
  WritePair(own / "two", "second", "Second");
  WriteAll(own / "two" / "set.txt", "title: Two meadows\nstage: second\nstage: first\n");
  WritePair(own, "mine", "Mine");
  const fs::path set = root / "two.tar", single = root / "mine.tar";
  ASSERT_TRUE(Export("two", set)) << said;
  EXPECT_NE(std::string(said).find("exported the set two (2 stages)"), std::string::npos) << said;
  ASSERT_TRUE(Export("mine", single)) << said;

  // A person's tar lists and unpacks it as it is.
  EXPECT_EQ(Shell("tar -tf " + set.string() + " | sort"),
            "two/\ntwo/enemyposfirst.txt\ntwo/enemypossecond.txt\ntwo/set.txt\ntwo/stagefirst.txt\n"
            "two/stagesecond.txt\n");
  EXPECT_EQ(Shell("tar -tf " + single.string()), "stagemine.txt\nenemyposmine.txt\n");
  fs::create_directories(root / "unpacked");
  Shell("tar -xf " + set.string() + " -C " + (root / "unpacked").string());
  EXPECT_EQ(Tree(root / "unpacked" / "two"), Tree(own / "two"));

  // On a clean folder, both come back as they were, and My stages lists them.
  const auto before = Tree(own);
  fs::remove_all(own);
  ASSERT_TRUE(Import(set)) << said;
  EXPECT_STREQ(said, ("imported the set two into " + own.string()).c_str());
  ASSERT_TRUE(Import(single)) << said;
  EXPECT_EQ(Tree(own), before);
  ScanOwnStages();
  // The lone stage and the set are one entry each; the set's two stages count only within its own
  // entry.
  ASSERT_EQ(ownStages.count, 2);
  EXPECT_STREQ(ownStages.entries[1].title, "Two meadows");
  EXPECT_EQ(ownStages.entries[1].stages, 2);

  // Again: beside them, never over them.
  ASSERT_TRUE(Import(set)) << said;
  EXPECT_NE(std::string(said).find("imported the set two-2"), std::string::npos) << said;
  ASSERT_TRUE(Import(single)) << said;
  EXPECT_NE(std::string(said).find("imported the stage mine-2"), std::string::npos) << said;
  // The number follows the stage's name, before .txt, so the copy still has the name of a stage's
  // file.
  EXPECT_EQ(ReadText(own / "stagemine-2.txt"), ReadText(own / "stagemine.txt"));
  EXPECT_EQ(Tree(own / "two-2"), Tree(own / "two"));

  // What tar makes of the same files is taken too.
  fs::remove_all(own / "two");
  // The set was removed just before, so this import gets the plain name two again and not a
  // numbered one. Packing ./two makes tar store names that begin with ./, which the game's own
  // archives do not have.
  Shell("tar -cf " + (root / "by-tar.tar").string() + " -C " + (root / "unpacked").string() +
        " ./two");
  ASSERT_TRUE(Import(root / "by-tar.tar")) << said;
  EXPECT_EQ(Tree(own / "two"), Tree(own / "two-2"));

  EXPECT_FALSE(Export("nothing", root / "x.tar"));
  EXPECT_NE(std::string(said).find("is neither a stage"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(root / "x.tar"));
}

// An archive of a set made here, with one member's name or kind changed.
fs::path MadeArchive(const fs::path& path, const std::map<std::string, std::string>& members) {
  // The members come from a map, so they are written in order of name, whatever order a test lists
  // them in. A name ending in a slash becomes a folder; a/stagex.txt alone adds no member for the
  // folder a.
  ArchiveWriter archive;
  char why[256];
  if (!BeginArchive(&archive, path.c_str(), why, sizeof why)) return {};
  for (const auto& [name, bytes] : members) {
    if (name.back() == '/') {
      AddArchiveFolder(&archive, name.c_str(), 0);
    } else {
      AddArchiveFile(&archive, name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()), 0);
    }
  }
  FinishArchive(&archive, why, sizeof why);
  return path;
}

TEST_F(StageArchiveTest, AnythingButOneStageOrOneSetIsRefusedAndNothingIsWritten) {
  // A stage to lose: without it, an import that emptied the folder would go unseen.
  WritePair(own, "kept", "Kept");
  const std::string stage = "/ title: x\n" + Rows(1), enemies = Rows(0);
  const fs::path made = root / "made.tar";
  fs::create_directories(root / "link");
  // By default tar stores the link itself and not the file it points to, so this member has a
  // stage's name but is neither a file nor a folder.
  fs::create_symlink("/etc/passwd", root / "link" / "stagelink.txt");
  Shell("tar -cf " + (root / "link.tar").string() + " -C " + (root / "link").string() +
        " stagelink.txt");
  WriteAll(root / "hello.tar", "hello\n");
  MadeArchive(root / "good.tar", {{"stagea.txt", stage}, {"enemyposa.txt", enemies}});
  std::string damaged = ReadText(root / "good.tar");
  // Members go in by name, so enemyposa.txt is first; index 10 is the t after its dot, which
  // becomes u.
  damaged[10] ^= 1;  // the first header's name, under its checksum
  WriteAll(root / "damaged.tar", damaged);
  // A tar header takes 512 bytes, so a cut at 700 leaves only 188 bytes of the first file's
  // contents.
  WriteAll(root / "short.tar", ReadText(root / "good.tar").substr(0, 700));

  // Each case pairs an archive with a part of the message its refusal must give. The archives are
  // made while the table is built, beside the stages folder and not in it. The stage in big.tar is
  // 1048577 bytes, one more than the limit its message names.
  const struct {
    fs::path archive;
    const char* says;
  } cases[] = {
      {root / "hello.tar", "not a tar archive"},
      {root / "none.tar", "cannot be imported"},
      {root / "link.tar", "stagelink.txt is not a plain file or folder"},
      {root / "damaged.tar", "checksum is wrong"},
      {root / "short.tar", "runs past the archive's end"},
      {MadeArchive(root / "up.tar", {{"../stageup.txt", stage}}),
       "../stageup.txt is not a set's folder"},
      {MadeArchive(root / "abs.tar", {{"/tmp/stagex.txt", stage}}), "is not a set's folder"},
      {MadeArchive(root / "deep.tar", {{"a/b/stagex.txt", stage}}), "a folder inside a set"},
      {MadeArchive(root / "two.tar", {{"a/stagex.txt", stage}, {"b/stagex.txt", stage}}),
       "it holds two sets"},
      {MadeArchive(root / "mixed.tar",
                   {{"a/stagex.txt", stage}, {"a/enemyposx.txt", enemies}, {"stagey.txt", stage}}),
       "a set's folder and files beside it"},
      {MadeArchive(root / "other.tar", {{"stagex.txt", stage}, {"notes.txt", "hi"}}),
       "notes.txt is not a stage's file"},
      {MadeArchive(root / "half.tar", {{"stagex.txt", stage}}), "has no enemyposx.txt beside it"},
      {MadeArchive(root / "pairs.tar", {{"stagex.txt", stage},
                                        {"enemyposx.txt", enemies},
                                        {"stagey.txt", stage},
                                        {"enemyposy.txt", enemies}}),
       "2 stages outside a set's folder"},
      {MadeArchive(root / "big.tar",
                   {{"stagex.txt", std::string((1 << 20) + 1, '0')}, {"enemyposx.txt", enemies}}),
       "larger than 1048576 bytes"},
      {MadeArchive(root / "empty.tar", {{"a/", ""}}), "holds no stage"},
  };
  const auto before = Tree(own);
  for (const auto& c : cases) {
    EXPECT_FALSE(Import(c.archive)) << c.archive;
    EXPECT_NE(std::string(said).find(c.says), std::string::npos) << c.archive << ": " << said;
    EXPECT_NE(std::string(said).find("nothing was imported"), std::string::npos) << said;
    EXPECT_EQ(Tree(own), before) << c.archive;  // no hidden folder left either
  }
  // Followed as written, the names in abs.tar and up.tar would land here and one folder above the
  // stages.
  EXPECT_FALSE(fs::exists("/tmp/stagex.txt"));
  EXPECT_FALSE(fs::exists(root / "data" / "spellrun" / "stageup.txt"));
  // The same kind of pair, unspoilt, is taken, so the refusals come from what the cases changed.
  // It goes last because it adds to the folder the loop compares.
  EXPECT_TRUE(Import(root / "good.tar")) << said;
}

}  // namespace
