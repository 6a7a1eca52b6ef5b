// The stage editor against what can go wrong around it: catalogs whose
// translations would read other arguments, side files that are links,
// autosaves of other stages, two editors on one stage, files changed on
// disk, saves cut short, full disks and signals. What a stage maker made is
// never lost, and nothing crashes.
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "editor_test.h"
#include "shell/own_stages.h"

// A fault of the file system where a test asks for one: a rename from a
// name ending in one of `faultyRenames` fails (EIO), or, with `renameKills`,
// ends the process there as a kill would. Every other rename is the C
// library's.
namespace {
std::vector<std::string> faultyRenames;
bool renameKills = false;
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  for (const std::string& faulty : faultyRenames) {
    if (!EndsWith(from, faulty)) continue;
    if (renameKills) _exit(9);
    errno = EIO;
    return -1;
  }
  return real(from, to);
}

namespace {

using namespace editor_test;

class EditorSafetyTest : public EditorTest {
 protected:
  void TearDown() override {
    faultyRenames.clear();
    renameKills = false;
    HeadlessSetFrameHook(nullptr, nullptr);
    ForgetPlaylist();  // a stage of one's own chosen stays chosen otherwise
    EditorTest::TearDown();
  }
  bool Said(const char* text) const {
    return std::string(editor.message).find(text) != std::string::npos;
  }
  // A fresh start of the program, as after a crash or a kill.
  void Restart() {
    PlatformEnd();
    ResetGameState();
    HeadlessReset();
    SetDataRoot(root.c_str());
  }
  // A save, in a process of its own, killed at the rename of the file
  // named; true when it died there.
  static testing::AssertionResult SaveKilledAtRename(const char* partial) {
    const pid_t child = fork();
    if (child == 0) {
      faultyRenames = {partial};
      renameKills = true;
      SaveStage();
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 9) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the save ended with status " << status;
  }
  // The editor's whole run, from its start to the window closed by a
  // signal after the pass where one cell was painted; what it said on
  // stderr goes to `said`.
  int RunUntilClosed(const std::string& target, std::string* said) {
    char error[512] = "";
    EXPECT_TRUE(PrepareEditor(target.c_str(), error, sizeof error)) << error;
    HeadlessSetFrameHook(
        [](int frame, void*) {
          if (frame == 2) {
            PaintCell(6, 6, LayerTiles, 31);
            CommitStep();
          }
          if (frame == 4) HeadlessCloseWindow();
        },
        nullptr);
    testing::internal::CaptureStderr();
    const int status = RunEditor();
    *said = testing::internal::GetCapturedStderr();
    HeadlessSetFrameHook(nullptr, nullptr);
    return status;
  }
};

// Every text of the shipped English catalog translated as a string of
// conversions: a catalog that would crash any code taking a translation for
// a format. The editor shows its texts as written instead.
TEST_F(EditorTest, ACatalogOfFormatsNeverReachesAFormat) {
  const fs::path folder = root / "locale" / "en" / "LC_MESSAGES";
  fs::create_directories(folder);
  const std::string shipped =
      std::string(SPELLRUN_BUILD_DATA) + "/locale/en/LC_MESSAGES/spellrun.mo";
  const std::string make = "msgunfmt '" + shipped +
                           "' | awk -f '" SPELLRUN_FIXTURES
                           "/catalog/every_text_a_format.awk' | msgfmt -o '" +
                           (folder / "spellrun.mo").string() + "' -";
  ASSERT_EQ(system(make.c_str()), 0);
  testing::internal::CaptureStderr();
  SetLanguage(LanguageEnglish);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_EQ(TextLanguage(), LanguageEnglish);
  EXPECT_NE(said.find("spellrun: locale/en/LC_MESSAGES/spellrun.mo: "), std::string::npos) << said;
  EXPECT_NE(said.find(" texts not used"), std::string::npos) << said;

  Open("1");
  HeadlessClearCalls();
  // The palette's empty tile, then every dialog and a save.
  bool clicked = false;
  for (int y = 0; y < ScreenHeight && !clicked; y += 4) {
    for (int x = 0; x < ScreenWidth && !clicked; x += 4) {
      EditLayer layer;
      int32_t value;
      if (PaletteItemAt(x, y, &layer, &value) && layer == LayerTiles && value == 0) {
        HeadlessMoveMouse(x, y);
        HeadlessSetMouseButtons(MouseLeft);
        Pass();
        HeadlessSetMouseButtons(0);
        Pass();
        clicked = true;
      }
    }
  }
  ASSERT_TRUE(clicked);
  EXPECT_EQ(editor.tile, 0);
  ChooseTile(5);
  Click(3, 3);
  Tap(KeyF1);
  Tap(KeyF1);
  Tap(KeyEscape);
  EXPECT_EQ(editor.dialog, DialogQuit);
  Tap(KeyEscape);
  Tap(KeyS, true);
  EXPECT_FALSE(Unsaved());
  for (int i = 0; i < HeadlessCallCount(); i++) {
    const HeadlessCall& call = HeadlessCallAt(i);
    if (call.op != OpText) continue;
    const std::string text = call.text;
    EXPECT_TRUE(text.find("%s") == std::string::npos && text.find("%n") == std::string::npos)
        << text;
  }
  EXPECT_NE(std::string(editor.message).find("Saved"), std::string::npos) << editor.message;
  SetLanguage(LanguageJapanese);
}

// The backup, the autosave, the lock and the save's note are never written
// or read through a symbolic link: a link in the way is named and left
// alone, and its target stays as it was.
TEST_F(EditorSafetyTest, SideFilesThatAreLinksAreNamedAndLeftAlone) {
  const fs::path target = root / "someone-elses.txt";
  WriteAll(target, "not the editor's\n");
  const std::string tiles = ReadAll(Stage(1));
  for (const char* side : {".bak", ".partial"}) {
    SCOPED_TRACE(side);
    fs::create_symlink(target, Stage(1) + side);
    Open("1");
    ChooseTile(9);
    Click(4, 4);
    EXPECT_FALSE(SaveStage());
    EXPECT_TRUE(
        Said((std::string("stage1.txt") + side + " is a symbolic link; it was left alone").c_str()))
        << editor.message;
    EXPECT_TRUE(Said("as they were")) << editor.message;
    EXPECT_EQ(ReadAll(Stage(1)), tiles);
    EXPECT_TRUE(fs::is_symlink(Stage(1) + side));
    fs::remove(Stage(1) + side);
  }
  ReleaseStage();
  // A lock or a save's note that is a link: the stage is not opened, and
  // the link is named.
  for (const char* side : {".lock", ".saving"}) {
    SCOPED_TRACE(side);
    fs::create_symlink(target, Stage(1) + side);
    char error[512] = "";
    EXPECT_FALSE(PrepareEditor("1", error, sizeof error));
    EXPECT_NE(std::string(error).find(std::string("stage1.txt") + side + " is a symbolic link"),
              std::string::npos)
        << error;
    EXPECT_TRUE(fs::is_symlink(Stage(1) + side));
    fs::remove(Stage(1) + side);
  }
  EXPECT_EQ(ReadAll(target), "not the editor's\n");

  // A linked autosave: said at the open, never written (a signal's autosave
  // included), never removed, never read.
  fs::create_symlink(target, Stage(1) + ".autosave");
  Open("1");
  EXPECT_EQ(editor.dialog, DialogNone);
  EXPECT_TRUE(Said("stage1.txt.autosave is a symbolic link")) << editor.message;
  PaintCell(3, 3, LayerTiles, 7);
  CommitStep();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteAutosave());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the autosave beside stage1.txt could not be written"), std::string::npos)
      << said;
  Tap(KeyEscape);
  Tap(KeyD);  // quit without saving: the autosave would go
  EXPECT_TRUE(editor.quit);
  EXPECT_TRUE(fs::is_symlink(Stage(1) + ".autosave"));
  EXPECT_EQ(ReadAll(target), "not the editor's\n");

  // A link to an autosave of this very stage is not read either.
  fs::remove(Stage(1) + ".autosave");
  Open("1");
  PaintCell(3, 3, LayerTiles, 7);
  CommitStep();
  ASSERT_TRUE(WriteAutosave());
  fs::rename(Stage(1) + ".autosave", target);
  fs::create_symlink(target, Stage(1) + ".autosave");
  Open("1");
  EXPECT_EQ(editor.dialog, DialogNone);
  EXPECT_EQ(At(editor.stage.tiles, 3, 3), At(editor.onDisk.tiles, 3, 3));
}

// Escape at the offer of an autosave keeps it and goes on; the first edit
// asks again, so the autosave is never overwritten or removed unasked.
TEST_F(EditorSafetyTest, EscapeAtTheRestoreOfferKeepsTheAutosave) {
  Open("5");
  PaintCell(6, 6, LayerTiles, 44);
  CommitStep();
  ASSERT_TRUE(WriteAutosave());
  const std::string autosave = ReadAll(Stage(5) + ".autosave");
  Open("5");
  ASSERT_EQ(editor.dialog, DialogRestore);
  Tap(KeyEscape);
  EXPECT_EQ(editor.dialog, DialogNone);
  EXPECT_EQ(ReadAll(Stage(5) + ".autosave"), autosave);
  ChooseTile(3);
  Click(2, 2);
  EXPECT_EQ(editor.dialog, DialogRestore) << "an edit asks again";
  EXPECT_EQ(At(editor.stage.tiles, 2, 2), At(editor.onDisk.tiles, 2, 2));
  Tap(KeyEscape);
  Tap(KeyS, true);
  EXPECT_EQ(editor.dialog, DialogRestore) << "so does a save";
  Tap(KeyEscape);
  HeadlessAdvanceClock(2 * EditAutosaveMs);
  Pass(3);
  Tap(KeyEscape);
  EXPECT_TRUE(editor.quit) << "nothing of its own to save: it quits";
  EXPECT_EQ(ReadAll(Stage(5) + ".autosave"), autosave);
  Open("5");
  ASSERT_EQ(editor.dialog, DialogRestore);
  Tap(KeyR);
  EXPECT_EQ(At(editor.stage.tiles, 6, 6), 44);
}

// An autosave names its pair and the files it began from: another stage's
// is never offered (nor overwritten), and an offer says when the files
// changed since.
TEST_F(EditorSafetyTest, AnAutosaveIsOfferedOnlyForItsOwnPair) {
  Open("2");
  PaintCell(6, 6, LayerTiles, 44);
  CommitStep();
  ASSERT_TRUE(WriteAutosave());
  fs::copy_file(Stage(2) + ".autosave", Stage(1) + ".autosave");
  const std::string stage2s = ReadAll(Stage(1) + ".autosave");
  EXPECT_NE(stage2s.find("/ stage stage2.txt enemypos2.txt\n"), std::string::npos) << stage2s;
  Open("1");
  EXPECT_EQ(editor.dialog, DialogNone);
  EXPECT_TRUE(Said("stage2.txt")) << editor.message;
  PaintCell(1, 1, LayerTiles, 5);
  CommitStep();
  EXPECT_FALSE(WriteAutosave());
  EXPECT_TRUE(SaveStage());
  EXPECT_EQ(ReadAll(Stage(1) + ".autosave"), stage2s) << "stage 2's autosave is left as it is";

  // Stage 2's own, with its file changed on disk since it began.
  std::string tiles = ReadAll(Stage(2));
  tiles[tiles.rfind("0,")] = '5';
  WriteAll(Stage(2), tiles);
  Open("2");
  ASSERT_EQ(editor.dialog, DialogRestore);
  EXPECT_TRUE(editor.autosaveFromOtherFiles);
  HeadlessClearCalls();
  Pass();
  bool warned = false;
  for (int i = 0; i < HeadlessCallCount(); i++) {
    const HeadlessCall& call = HeadlessCallAt(i);
    warned |= call.op == OpText &&
              std::string(call.text).find("changed since this autosave") != std::string::npos;
  }
  EXPECT_TRUE(warned);
}

// Two editors of one stage: the second is told the stage is open in the
// first; a lock whose editor is gone is taken over. A file changed on disk
// since it was read is not replaced unasked: the editor says what changed,
// and keeps mine or takes theirs.
TEST_F(EditorSafetyTest, AStageOpenElsewhereOrChangedOnDiskIsNeverOverwrittenUnasked) {
  char host[128] = "";
  gethostname(host, sizeof host - 1);
  WriteAll(Stage(1) + ".lock", std::to_string(getppid()) + " " + host + "\n");
  char error[512] = "";
  EXPECT_FALSE(PrepareEditor("1", error, sizeof error));
  EXPECT_NE(
      std::string(error).find("open in another stage editor (process " + std::to_string(getppid())),
      std::string::npos)
      << error;
  // A killed editor's lock: no such process.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  WriteAll(Stage(1) + ".lock", std::to_string(gone) + " " + host + "\n");
  Open("1");
  EXPECT_NE(ReadAll(Stage(1) + ".lock").find(std::to_string(getpid())), std::string::npos);

  ChooseTile(9);
  Click(4, 4);
  // Someone else's save: one cell of the tiles.
  std::string theirs = ReadAll(Stage(1));
  std::vector<int32_t> theirCells = Values(theirs);
  const size_t row10 = [&] {
    size_t at = 0;
    for (int line = 0; line < 2 + 10; line++) at = theirs.find('\n', at) + 1;
    return at;
  }();
  theirs.replace(row10, 1, "7");
  WriteAll(Stage(1), theirs);
  EXPECT_FALSE(SaveStage());
  EXPECT_EQ(editor.dialog, DialogChanged);
  EXPECT_EQ(ReadAll(Stage(1)), theirs);
  EXPECT_NE(
      std::string(editor.changedLines[0]).find("1 cells differ (the first at row 10, column 0)"),
      std::string::npos)
      << editor.changedLines[0];
  EXPECT_STREQ(editor.changedLines[1], "");
  Tap(KeyEscape);
  EXPECT_TRUE(Unsaved());
  Tap(KeyS, true);
  EXPECT_EQ(editor.dialog, DialogChanged) << "asked again";
  Tap(KeyT);  // take theirs
  EXPECT_EQ(At(editor.stage.tiles, 10, 0), 7);
  EXPECT_EQ(At(editor.stage.tiles, 4, 4), theirCells[4 * GridColumns + 4]);
  EXPECT_FALSE(Unsaved());
  Tap(KeyZ, true);  // mine again
  EXPECT_EQ(At(editor.stage.tiles, 4, 4), 9);
  Tap(KeyS, true);
  EXPECT_EQ(editor.dialog, DialogNone) << "theirs was read: saving over it is what was asked";
  EXPECT_EQ(Values(ReadAll(Stage(1)))[4 * GridColumns + 4], 9);

  // Keep mine saves over a change, after the question.
  PaintCell(5, 5, LayerTiles, 8);
  CommitStep();
  WriteAll(Stage(1, "enemypos"), ReadAll(Stage(1, "enemypos")) + "/ a comment of theirs\n");
  EXPECT_FALSE(SaveStage());
  EXPECT_NE(std::string(editor.changedLines[1]).find("not in its cells"), std::string::npos)
      << editor.changedLines[1];
  Tap(KeyK);
  EXPECT_FALSE(Unsaved());
  EXPECT_EQ(Values(ReadAll(Stage(1)))[5 * GridColumns + 5], 8);
  ReleaseStage();
  EXPECT_FALSE(fs::exists(Stage(1) + ".lock"));
}

// The two files are saved as one: a failed second rename puts the first
// file back, and says so truthfully; a kill between the two renames leaves
// a note from which the next open finishes the save.
TEST_F(EditorSafetyTest, AStagesTwoFilesAreSavedAsOne) {
  const std::string tiles = ReadAll(Stage(1)), placement = ReadAll(Stage(1, "enemypos"));
  Open("1");
  ChooseTile(9);
  Click(4, 4);
  ChooseKind(3);
  Click(8, 12);
  faultyRenames = {"enemypos1.txt.partial"};
  EXPECT_FALSE(SaveStage());
  EXPECT_TRUE(Said("as they were")) << editor.message;
  EXPECT_EQ(ReadAll(Stage(1)), tiles);
  EXPECT_EQ(ReadAll(Stage(1, "enemypos")), placement);
  for (const char* left : {".saving", ".partial", ".old"}) {
    EXPECT_FALSE(fs::exists(Stage(1) + left)) << left;
    EXPECT_FALSE(fs::exists(Stage(1, "enemypos") + left)) << left;
  }
  // The first file cannot be put back either: saved in part, and said so.
  faultyRenames = {"enemypos1.txt.partial", "stage1.txt.old"};
  EXPECT_FALSE(SaveStage());
  EXPECT_TRUE(Said("Saved in part")) << editor.message;
  EXPECT_TRUE(fs::exists(Stage(1) + ".saving"));
  faultyRenames.clear();
  Open("1");
  EXPECT_TRUE(Said("cut short has been finished")) << editor.message;
  EXPECT_EQ(At(editor.stage.tiles, 4, 4), 9);
  EXPECT_EQ(At(editor.stage.placement, 8, 12), 3);
  EXPECT_FALSE(fs::exists(Stage(1) + ".saving"));

  // A kill between the two renames.
  PaintCell(4, 4, LayerTiles, 10);
  PaintCell(8, 12, LayerEnemies, 4);
  CommitStep();
  ASSERT_TRUE(SaveKilledAtRename("enemypos1.txt.partial"));
  EXPECT_EQ(Values(ReadAll(Stage(1)))[4 * GridColumns + 4], 10) << "the tiles were renamed";
  EXPECT_EQ(Values(ReadAll(Stage(1, "enemypos")))[8 * GridColumns + 12], 3) << "not the enemies";
  Restart();
  Open("1");
  EXPECT_EQ(At(editor.stage.tiles, 4, 4), 10);
  EXPECT_EQ(At(editor.stage.placement, 8, 12), 4);
  EXPECT_EQ(Values(ReadAll(Stage(1, "enemypos")))[8 * GridColumns + 12], 4);
  EXPECT_FALSE(fs::exists(Stage(1) + ".saving"));
}

// A save cut short is finished by whatever reads the pair next, not only by
// the editor: a stage played by its name, one chosen in My stages, one
// chosen before the kill and started after it, an export. While an editor
// that is alive has the stage open, the save is its own: every reader says
// so and leaves the files and the note alone.
TEST_F(EditorSafetyTest, EveryReaderOfAPairFinishesASaveCutShort) {
  struct DataHome {
    std::string saved;
    bool had;
    explicit DataHome(const std::string& folder) : had(getenv("XDG_DATA_HOME") != nullptr) {
      if (had) saved = getenv("XDG_DATA_HOME");
      setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHome() { had ? setenv("XDG_DATA_HOME", saved.c_str(), 1) : unsetenv("XDG_DATA_HOME"); }
  } dataHome((root / "data").string());
  const fs::path own = root / "data" / "spellrun" / "stages";
  fs::create_directories(own);
  const std::string tiles = (own / "stagemine.txt").string();
  const std::string placement = (own / "enemyposmine.txt").string();
  fs::copy_file(Stage(1), tiles);
  fs::copy_file(Stage(1, "enemypos"), placement);
  const std::string archive = (root / "mine.tar").string();
  char host[128] = "";
  gethostname(host, sizeof host - 1);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);

  // The editor killed between its two renames: new tiles, old enemies, the
  // note, and the dead editor's lock.
  int32_t kind = 3;
  auto cutShort = [&] {
    kind = kind == 3 ? 4 : 3;
    Restart();
    Open("mine");
    PaintCell(4, 4, LayerTiles, kind + 6);
    PaintCell(8, 12, LayerEnemies, kind);
    CommitStep();
    ASSERT_TRUE(SaveKilledAtRename("enemyposmine.txt.partial"));
    ReleaseStage();
    Restart();
    WriteAll(tiles + ".lock", std::to_string(gone) + " " + host + "\n");
    ASSERT_TRUE(fs::exists(tiles + ".saving"));
    ASSERT_EQ(Values(ReadAll(tiles))[4 * GridColumns + 4], kind + 6);
    ASSERT_NE(Values(ReadAll(placement))[8 * GridColumns + 12], kind);
  };
  auto played = [&](std::string*) {
    return LoadPlaylistStage(1) && At(playlistGrids.tiles, 4, 4) == kind + 6 &&
           At(playlistGrids.placement, 8, 12) == kind;
  };
  struct Reader {
    const char* name;
    bool choosesBefore;  // the stage is chosen before the kill, started after it
    std::function<bool(std::string* why)> read;
  };
  const Reader readers[] = {
      {"--stage NAME", false,
       [&](std::string* why) {
         char said[2048] = "";
         const bool chosen = ChooseStagesToPlay("mine", true, said, sizeof said);
         *why = said;
         return chosen && played(why);
       }},
      {"My stages", false,
       [&](std::string* why) {
         ScanOwnStages();
         char said[2048] = "";
         const bool chosen = ownStages.count == 1 && ChooseOwnEntry(0, said, sizeof said);
         *why = said;
         return chosen && played(why);
       }},
      {"chosen, then cut short", true, played},
      {"--export", false,
       [&](std::string* why) {
         char said[2048] = "";
         const bool exported = ExportOwnStages("mine", archive.c_str(), said, sizeof said);
         *why = said;
         const std::string unpacked = (root / "unpacked").string();
         fs::remove_all(unpacked);
         fs::create_directories(unpacked);
         const std::string untar = "tar -xf '" + archive + "' -C '" + unpacked + "'";
         return exported && system(untar.c_str()) == 0 &&
                Values(ReadAll(unpacked + "/enemyposmine.txt"))[8 * GridColumns + 12] == kind;
       }},
  };
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    char said[2048] = "";
    if (reader.choosesBefore) {
      Restart();
      ASSERT_TRUE(ChooseStagesToPlay("mine", true, said, sizeof said)) << said;
    }
    const StagePlaylist chosen = stagePlaylist;
    cutShort();
    if (reader.choosesBefore) stagePlaylist = chosen;
    std::string why;
    testing::internal::CaptureStderr();
    const bool read = reader.read(&why);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(read) << why;
    EXPECT_NE(stderrText.find("cut short has been finished"), std::string::npos) << stderrText;
    EXPECT_EQ(Values(ReadAll(placement))[8 * GridColumns + 12], kind);
    for (const char* left : {".saving", ".lock", ".partial", ".old"}) {
      EXPECT_FALSE(fs::exists(tiles + left)) << left;
    }

    // A live editor's save: refused and said, nothing touched.
    cutShort();
    const std::string lock = std::to_string(getppid()) + " " + host + "\n";
    WriteAll(tiles + ".lock", lock);
    if (reader.choosesBefore) stagePlaylist = chosen;
    const std::string tileText = ReadAll(tiles), placementText = ReadAll(placement);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(reader.read(&why));
    why += testing::internal::GetCapturedStderr();
    EXPECT_NE(why.find("a stage editor has it open (process " + std::to_string(getppid())),
              std::string::npos)
        << why;
    EXPECT_EQ(ReadAll(tiles), tileText);
    EXPECT_EQ(ReadAll(placement), placementText);
    EXPECT_EQ(ReadAll(tiles + ".lock"), lock);
    EXPECT_TRUE(fs::exists(tiles + ".saving"));
    // Once that editor is gone, the next open finishes it.
    fs::remove(tiles + ".lock");
    Open("mine");
    EXPECT_EQ(At(editor.stage.placement, 8, 12), kind);
    ReleaseStage();
  }
}

// A signal while the disk is full: the edits cannot reach the autosave, and
// the editor says so on stderr and ends with a status that is not 0.
TEST_F(EditorSafetyTest, ASignalOnAFullDiskSaysTheEditsAreLost) {
  std::string said;
  EXPECT_EQ(RunUntilClosed("3", &said), 0);
  EXPECT_TRUE(fs::exists(Stage(3) + ".autosave"));
  fs::remove(Stage(3) + ".autosave");
  Restart();
  rlimit limit, small = {2000, 2000};
  getrlimit(RLIMIT_FSIZE, &limit);
  small.rlim_max = limit.rlim_max;
  void (*before)(int) = signal(SIGXFSZ, SIG_IGN);  // as the game has it
  setrlimit(RLIMIT_FSIZE, &small);
  const int status = RunUntilClosed("3", &said);
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, before);
  EXPECT_EQ(status, EditExitEditsLost);
  EXPECT_NE(said.find("spellrun: the autosave beside stage3.txt could not be written"),
            std::string::npos)
      << said;
  EXPECT_FALSE(fs::exists(Stage(3) + ".autosave.partial"));
}

// Comment lines inside a stage file and after its rows are written back
// where they stood: an unedited file is not written at all, and an edit
// changes only its cell's number.
TEST_F(EditorSafetyTest, EveryByteOutsideTheRowsIsKeptOnSave) {
  // The shipped file: two comment lines, then row r on line 3 + r.
  std::vector<std::string> lines;
  std::istringstream shipped(ReadAll(Stage(1)));
  for (std::string line; std::getline(shipped, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u + StageRows);
  auto join = [](const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += part + "\n";
    return text;
  };
  std::vector<std::string> mine = lines;
  mine.insert(mine.begin() + 2 + 10, "/ the pit begins at column 38");
  mine.push_back("/ made by hand; the checker calls it valid");
  const std::string text = join(mine);
  WriteAll(Stage(1), text);
  Open("1");
  EXPECT_EQ(editor.dialog, DialogNone);
  struct stat before, after;
  stat(Stage(1).c_str(), &before);
  Tap(KeyS, true);
  stat(Stage(1).c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino) << "nothing to write";
  EXPECT_EQ(ReadAll(Stage(1)), text);

  PaintCell(10, 5, LayerTiles, 9);
  CommitStep();
  ASSERT_TRUE(SaveStage()) << editor.message;
  std::string row10 = mine[2 + 11];
  size_t at = 0;
  for (int c = 0; c < 5; c++) at = row10.find(',', at) + 1;
  row10.replace(at, row10.find(',', at) - at, "9");
  std::vector<std::string> expected = mine;
  expected[2 + 11] = row10;
  EXPECT_EQ(ReadAll(Stage(1)), join(expected));
  EXPECT_EQ(ReadAll(Stage(1) + ".bak"), text);
}

// The save's message names only the files written and the backups made.
TEST_F(EditorSafetyTest, TheSaveSaysOnlyWhatItWrote) {
  const fs::path mine = root / "mine";
  fs::create_directory(mine);
  Open((mine / "stage8.txt").string());
  EXPECT_TRUE(SaveStage());
  EXPECT_TRUE(Said("Saved stage8.txt and enemypos8.txt, both new.")) << editor.message;
  EXPECT_FALSE(fs::exists(mine / "stage8.txt.bak"));
  PaintCell(8, 12, LayerEnemies, 2);
  CommitStep();
  EXPECT_TRUE(SaveStage());
  EXPECT_TRUE(
      Said("Saved enemypos8.txt (the version before is enemypos8.txt.bak); stage8.txt "
           "was as it is."))
      << editor.message;
  EXPECT_FALSE(fs::exists(mine / "stage8.txt.bak"));
  EXPECT_TRUE(fs::exists(mine / "enemypos8.txt.bak"));
  EXPECT_TRUE(SaveStage());
  EXPECT_TRUE(Said("nothing needed writing")) << editor.message;
  PaintCell(1, 1, LayerTiles, 4);
  PaintCell(8, 13, LayerEnemies, 2);
  CommitStep();
  EXPECT_TRUE(SaveStage());
  EXPECT_TRUE(Said("(the versions before are stage8.txt.bak and enemypos8.txt.bak)"))
      << editor.message;
}

}  // namespace
