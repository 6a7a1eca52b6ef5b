// The stage editor's files: finding a stage's two files, reading them as the
// game reads them, writing them in the game's format, the backup and the
// autosave. Every write goes through core/player_file.h: beside the target,
// then renamed over it, so a crash or a full disk leaves the last version;
// the two files are saved as one (a note beside them lets the next open
// finish a save a kill cut short), a file changed on disk since it was read
// is not replaced unasked, and the side files (the backup, the autosave, the
// lock, the note) are never written or read through a link.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "editor/editor.h"
#include "shell/game.h"
#include "shell/own_stages.h"

namespace {

// The prefix is the only difference between the two names of a pair: NAME "8" gives stage8.txt and
// enemypos8.txt. PrepareEditor can therefore be given either file and work out the other, by
// taking one prefix off and putting each on in turn.
const char* const TilePrefix = "stage";
const char* const PlacementPrefix = "enemypos";
// This and the placement header below are copied whole, with their null, into file.header by
// BeginNewFile, so they must stay shorter than EditHeaderBytes.
const char* const NewTileHeader =
    "/ Tile map, 129 x 20: 0 is empty, 1-255 a cell of graph/map2.bmp (spellrun --edit)\n";
const char* const NewPlacementHeader =
    "/ Enemy placement, 129 x 20: 0 is nothing, k an enemy of kind k (spellrun --edit)\n";
// Each line here must begin with '/'. ReadIdentity walks the lines from the top and stops at the
// first that does not, and the identity lines it wants are written after these.
const char* const AutosaveHeader =
    "/ The stage editor's autosave of a stage's tiles (rows 0-19) and enemies (rows 20-39),\n"
    "/ offered when the stage is next opened with spellrun --edit.\n";
// The autosave's identity: the pair it belongs to, and the digests of the
// files as they stood when its edits began ("-" for a file not there yet).
const char* const AutosaveStageLine = "/ stage ";
const char* const AutosaveFromLine = "/ from ";
// A new stage: a floor of grass over dirt from row 15 down, as stage 1 starts.
const int32_t NewFloorRow = 15;
// Grass is laid in row 15 alone and dirt in the rows below it.
const int32_t GrassTop = 2, Dirt = 1;

// The empty string is not a number here. Signs and blanks are refused too, though strtol would
// take them, so "+7" is not opened as stage 7 but goes on to be tried as a name.
bool AllDigits(const char* text) {
  if (!*text) return false;
  for (; *text; text++) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// Returns a pointer into `path`, not a copy, and PrepareEditor relies on that: the base less the
// start is the length of the folder part, its slash included. A path without a slash is its own
// base name.
const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The name as messages may print it: a file's name can hold control bytes, which must not reach
// the terminal raw. It is for showing and for the autosave's identity lines, and is not a path to
// open.
void ShownName(const char* path, char* out, int outSize) {
  const char* base = BaseName(path);
  EscapeForTerminal(base, static_cast<int>(strlen(base)), out, outSize);
}

// The stage number in "7.txt" (after the prefix), when it is one of the
// game's stages; otherwise stage 1's scenery.
int32_t ThemeOf(const char* rest) {
  // strtol must stop exactly at ".txt": "8.txt" gives 8, while "8b.txt" stops at "b.txt" and gives
  // 1. For a rest of ".txt" no digit is read, so `end` equals `rest` and the answer is 1 again.
  char* end = nullptr;
  long n = strtol(rest, &end, 10);
  return end != rest && strcmp(end, ".txt") == 0 && n >= 1 && n <= LastStage
             ? static_cast<int32_t>(n)
             : 1;
}

// The lengths are compared first because they are unsigned: with a text shorter than `end` the
// subtraction would wrap and strcmp would read far outside the text.
bool EndsWith(const char* text, const char* end) {
  const size_t length = strlen(text), endLength = strlen(end);
  return length >= endLength && strcmp(text + length - endLength, end) == 0;
}

bool StartsWith(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Called by ReadGridText for what it reads; tokens with a negative cell do not count.
// ReadStageFile takes StageCells from the total to learn how many values lie below the stage.
void CountValue(const GridToken& token, void* context) {
  if (token.cell >= 0) (*static_cast<int32_t*>(context))++;
}

// Fills the file's record and its grid as if a fresh stage had been read. With keptLength at -1
// there is no earlier text to write into, so RenderStageFile puts the file out in the standard
// form. The digest is left to the caller, which sets it empty.
void BeginNewFile(EditFile& file, EditFileKind kind, int32_t* grid) {
  file.existed = false;
  file.asWritten = false;
  file.keptLength = -1;
  file.keptByteOrderMark = false;
  file.extraCount = 0;
  const char* header = kind == EditTileFile ? NewTileHeader : NewPlacementHeader;
  file.headerLength = static_cast<int32_t>(strlen(header));
  memcpy(file.header, header, static_cast<size_t>(file.headerLength) + 1);
  // The row comes from the cell's index: with 129 columns, cells 1935 to 2063 are row 15 and get
  // grass, and those from 2064 on get dirt. A new placement grid is 0 throughout.
  for (int32_t cell = 0; cell < StageCells; cell++) {
    const int32_t row = cell / GridColumns;
    grid[cell] = kind == EditPlacementFile || row < NewFloorRow ? 0
                 : row == NewFloorRow                           ? GrassTop
                                                                : Dirt;
  }
}

// The file in the stage files' form: its comment lines at the top, the 20
// rows, the values below the stage.
int32_t RenderInForm(EditFileKind kind, const EditGrids& grids, char* out, int32_t outSize) {
  // The comment lines and the extra values come from editor.files, not from the arguments, so they
  // must be filled in before this is called. ReadStageFile does so before its trial rendering.
  const EditFile& file = editor.files[kind];
  const StageFileParts parts = {file.header, file.headerLength, file.extra, file.extraCount};
  return WriteStageFile(parts, kind == EditTileFile ? grids.tiles : grids.placement, out, outSize);
}

// Reads one file into its grid as the game would. False, with the reason,
// when it is there but cannot be read.
bool ReadStageFile(EditFile& file, EditFileKind kind, int32_t* grid, char* error, int errorSize) {
  int length = 0;
  char why[256];
  const PlayerFileStatus status =
      ReadPlayerFile(file.path, editBuffers.file, EditFileBytes + 1, &length, why, sizeof why);
  if (status == PlayerFileMissing) {
    // A file that is not there is no error: the stage may be new, or have just one file of the
    // pair. The empty digest stands for "not there", and DescribeChange finds no change as long as
    // the file stays missing.
    BeginNewFile(file, kind, grid);
    file.digest[0] = '\0';
    return true;
  }
  if (status != PlayerFileRead) {
    FormatInto(error, errorSize, "%s cannot be edited: %s", file.shown, why);
    return false;
  }
  file.existed = true;
  // The digest covers the bytes as they lie on disk, byte order mark included, so it has to be
  // taken before `text` and `length` move past the mark. Otherwise DescribeChange, which digests
  // the file itself, would see a change where there was none.
  Sha256OfBytes(editBuffers.file, length, file.digest);
  const char* text = editBuffers.file;
  const bool bom = length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0;
  if (bom) text += 3, length -= 3;
  // Measured after the mark is skipped, so a comment on the first line is found at the very start
  // of the text.
  const int32_t header = StageFileHeaderLength(text, length);
  // Equality is refused too, since one byte of the buffer is needed for the null. That is why the
  // message gives one byte less than EditHeaderBytes as the limit.
  if (header >= EditHeaderBytes) {
    FormatInto(error, errorSize,
               "%s cannot be edited: its comment lines at the top are longer than %d bytes",
               file.shown, EditHeaderBytes - 1);
    return false;
  }
  memcpy(file.header, text, static_cast<size_t>(header));
  file.header[header] = '\0';
  file.headerLength = header;
  // The rest, kept to be written back as it stands.
  file.keptByteOrderMark = bom;
  // What follows the comment lines is kept apart from them because SetFacts can replace those
  // lines while the rest stays. A rest too long for the buffer is marked with -1, and
  // RenderStageFile then writes the whole file in the standard form.
  file.keptLength = length - header <= EditKeptBytes ? length - header : -1;
  if (file.keptLength >= 0) {
    memcpy(editBuffers.kept[kind], text + header, static_cast<size_t>(file.keptLength));
  }
  // The buffer is shared with the other readers here, so it is cleared first; a file with fewer
  // values than the stage has cells then leaves 0 in the remaining ones.
  memset(editBuffers.grid, 0, sizeof editBuffers.grid);
  int32_t values = 0;
  // Reads past the stage's own cells on purpose, into the larger GridCells, so the values below
  // the stage are caught as well.
  ReadGridText(text, length, editBuffers.grid, GridCells, CountValue, &values);
  memcpy(grid, editBuffers.grid, sizeof(int32_t) * StageCells);
  // Of 2600 values, the first 2580 (129 x 20) are the stage and the other 20 are extras. They are
  // kept so that writing the file in the standard form does not drop them.
  file.extraCount = values > StageCells ? values - StageCells : 0;
  memcpy(file.extra, editBuffers.grid + StageCells, sizeof(int32_t) * file.extraCount);
  // Whether saving it unedited gives back the same bytes.
  EditGrids probe{};
  memcpy(kind == EditTileFile ? probe.tiles : probe.placement, grid, sizeof(int32_t) * StageCells);
  char* written = editBuffers.text[kind];
  const int32_t size = RenderInForm(kind, probe, written, EditTextBytes);
  // A byte order mark settles it at once, as the standard form has none. The sizes are compared
  // before the bytes, so memcmp never runs past the shorter text or sees a negative size.
  // CheckFilesAsRead passes over a file for which this holds.
  file.asWritten = !bom && size == length && memcmp(written, text, static_cast<size_t>(size)) == 0;
  return true;
}

// Both files are tested, since a save replaces them as one. `which` is set before each test, so
// when the answer is false it names the file that failed and `why` says the reason.
bool FilesWritable(char* why, int whySize, const char** which) {
  for (const EditFile& file : editor.files) {
    *which = file.shown;
    if (!PlayerFileWritable(file.path, why, whySize)) return false;
  }
  return true;
}

// Keeps what a file holds on disk now as FILE.bak before it is replaced;
// `differs` says whether it differs from `text` (the file is written only
// then), `backedUp` whether a backup was written.
bool KeepBackup(const EditFile& file, const char* text, int32_t size, bool* differs, bool* backedUp,
                char* why, int whySize) {
  // The file on disk is read anew into editBuffers.file, so `text` must lie in another buffer.
  // What is backed up is what the disk holds at this moment, not what the editor once read: if
  // another program changed the file, its version goes to the .bak.
  int length = 0;
  *backedUp = false;
  const PlayerFileStatus status =
      ReadPlayerFile(file.path, editBuffers.file, EditFileBytes + 1, &length, why, whySize);
  *differs = status != PlayerFileRead || length != size ||
             memcmp(editBuffers.file, text, static_cast<size_t>(size)) != 0;
  if (status == PlayerFileRefused) return false;  // what is there now could not be kept
  // A missing file counts as differing but leaves nothing to back up. That pair of answers,
  // differs without backedUp, is how SaveStage later knows to call the file new.
  if (status == PlayerFileMissing || !*differs) return true;
  char backup[PlayerPathLength + 8];
  // FormatInto's result tells whether the name was cut short. A cut name would be that of some
  // other file, which the backup would then replace.
  if (FormatInto(backup, sizeof backup, "%s.bak", file.path) >= static_cast<int>(sizeof backup)) {
    FormatInto(why, whySize, "the name is too long for a backup beside it");
    return false;
  }
  *backedUp = WriteSideFile(backup, editBuffers.file, length, why, whySize);
  // A backup that could not be written is a failure, so SaveStage stops before it replaces the
  // only copy of the earlier version.
  return *backedUp;
}

// What changed in one file on disk since it was read or saved, into
// editor.changedLines; false when nothing did.
bool DescribeChange(EditFileKind kind) {
  // Digests decide whether anything changed; the cells are compared only to word the message. A
  // missing file has an empty digest both then and now, so it counts as unchanged, while one that
  // has appeared since is a change.
  EditFile& file = editor.files[kind];
  char now[Sha256HexLength + 1];
  FileDigest(file.path, now);
  editor.changedLines[kind][0] = '\0';
  if (strcmp(now, file.digest) == 0) return false;
  if (!now[0]) {
    FormatTranslated(editor.changedLines[kind], EditTextLength,
                     "%s was removed, or cannot be read any more.", file.shown);
    return true;
  }
  int length = 0;
  char why[256];
  if (ReadPlayerFile(file.path, editBuffers.file, EditFileBytes + 1, &length, why, sizeof why) !=
      PlayerFileRead) {
    // The file can vanish or become unreadable between the digest and this read. It is then
    // compared as an empty text, with each of its cells 0.
    length = 0;
  }
  memset(editBuffers.grid, 0, sizeof editBuffers.grid);
  ReadGridText(editBuffers.file, length, editBuffers.grid, StageCells);
  // The comparison is with the grid as last read or saved, not with editor.stage, so the user's
  // own unsaved edits are not counted as changes on disk.
  const int32_t* before = kind == EditTileFile ? editor.onDisk.tiles : editor.onDisk.placement;
  int32_t differing = 0, first = -1;
  for (int32_t cell = 0; cell < StageCells; cell++) {
    if (editBuffers.grid[cell] == before[cell]) continue;
    if (first < 0) first = cell;
    differing++;
  }
  if (differing == 0) {
    FormatTranslated(editor.changedLines[kind], EditTextLength,
                     "%s changed on disk, though not in its cells.", file.shown);
  } else {
    // The cell's index is turned into a place counted from 0: a first difference at cell 400 is
    // row 3, column 13, as 3 x 129 is 387.
    FormatTranslated(editor.changedLines[kind], EditTextLength,
                     "%s changed on disk: %d cells differ (the first at row %d, column %d).",
                     file.shown, differing, first / GridColumns, first % GridColumns);
  }
  return true;
}

// Says, once for each run of failures, that the autosave could not be
// written: on the screen and on stderr.
void SayAutosaveFailed(const char* why) {
  // The reason may hold parts of a file's name, so it is escaped before it is shown. The message
  // on the screen comes with each failure; autosaveFailed holds back only the line on stderr,
  // until WriteAutosave succeeds and clears the flag.
  char shown[512];
  EscapeForTerminal(why, static_cast<int>(strlen(why)), shown, sizeof shown);
  ShowTranslated(true, "The autosave could not be written beside %s: %s.",
                 editor.files[EditTileFile].shown, shown);
  if (!editor.autosaveFailed) {
    fprintf(stderr, "spellrun: the autosave beside %s could not be written: %s\n",
            editor.files[EditTileFile].shown, shown);
  }
  editor.autosaveFailed = true;
}

// Signal 0 delivers nothing and only asks whether the process could be signalled. EPERM means that
// it exists but belongs to another user, so it counts as alive. Numbers of 0 and below are ruled
// out first, because kill takes them to mean groups of processes.
bool ProcessAlive(long pid) {
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// Whether the folder of `path` may be written here, by the rule the saves
// follow (its owner's write bit and the process's access).
bool FolderWritable(const char* path) {
  // Cuts the path at its last slash to get the folder. "stage8.txt.lock" has none and gives ".";
  // for "/stage8.txt.lock" the slash itself is the folder and must stay, or the name would be
  // empty.
  char folder[PlayerPathLength];
  FormatInto(folder, sizeof folder, "%s", path);
  char* slash = strrchr(folder, '/');
  if (!slash) {
    FormatInto(folder, sizeof folder, ".");
  } else if (slash == folder) {
    slash[1] = '\0';
  } else {
    *slash = '\0';
  }
  struct stat info;
  // The owner's write bit is tested besides access(), because access() grants root the right to
  // write whatever the mode says.
  return stat(folder, &info) == 0 && (info.st_mode & S_IWUSR) != 0 && access(folder, W_OK) == 0;
}

// The lock beside the stage: "PID HOST" of the editor that has it open. A
// lock of a process that is gone (the editor was killed) is taken over. A
// stage in a folder that may not be written (the installed game's) is never
// saved there, so it is opened without one: it says so, and Save As takes a
// lock where it saves.
bool TakeLock(char* error, int errorSize) {
  // True without setting editor.locked: the stage is open but holds no lock, and ReleaseStage will
  // then leave any lock file there alone.
  if (!FolderWritable(editor.lockPath)) return true;
  // The buffer starts out zeroed and its last byte is not offered to gethostname, so the name ends
  // in a null even when it had to be cut.
  char host[128] = "";
  gethostname(host, sizeof host - 1);
  char text[192];
  const int length = FormatInto(text, sizeof text, "%ld %s\n", static_cast<long>(getpid()), host);
  char why[PlayerPathLength + 64];
  // Creating the lock comes first, and an existing one is read only when that fails. Looking first
  // and writing afterwards would let two editors started together both find no lock.
  if (CreateSideFile(editor.lockPath, text, length, why, sizeof why)) {
    editor.locked = true;
    return true;
  }
  char held[256];
  int heldLength = 0;
  const PlayerFileStatus status =
      ReadSideFile(editor.lockPath, held, sizeof held, &heldLength, why, sizeof why);
  long pid = 0;
  char heldHost[128] = "";
  // A process number alone is enough for the lock to count as one of the editor's. The host then
  // stays empty, so as a rule it does not match this one and the lock is respected. The width 127
  // leaves room for the null in heldHost.
  if (status == PlayerFileRead && sscanf(held, "%ld %127s", &pid, heldHost) >= 1) {
    // A process number means something only on its own machine. With a folder shared between
    // hosts, a lock from another host cannot be tested and is taken as held, even if that editor
    // is long gone; the message tells the user how to remove it.
    const bool here = strcmp(heldHost, host) == 0;
    // A lock bearing this process's own number is no rival's, whether it was left from before or
    // the number has come round again. One from this host whose process is dead is taken over as
    // well. When writing it fails, `why` is set and the general message at the end is used.
    if (pid == static_cast<long>(getpid()) || (here && !ProcessAlive(pid))) {
      if (WriteSideFile(editor.lockPath, text, length, why, sizeof why)) {
        editor.locked = true;
        return true;
      }
    } else {
      char shownHost[160];
      EscapeForTerminal(heldHost, static_cast<int>(strlen(heldHost)), shownHost, sizeof shownHost);
      FormatInto(error, errorSize,
                 "%s is open in another stage editor (process %ld on %s); close it there first, or "
                 "remove %s.lock if no editor has it open",
                 editor.files[EditTileFile].shown, pid, shownHost,
                 editor.files[EditTileFile].shown);
      return false;
    }
  } else if (status == PlayerFileRead) {
    FormatInto(why, sizeof why, "it is not a lock the editor wrote");
  }
  char shown[PlayerPathLength];
  EscapeForTerminal(why, static_cast<int>(strlen(why)), shown, sizeof shown);
  FormatInto(error, errorSize, "%s cannot be opened: its lock %s.lock cannot be taken: %s",
             editor.files[EditTileFile].shown, editor.files[EditTileFile].shown, shown);
  return false;
}

// The autosave's identity lines read back: the names of its pair and the
// digests its edits began from.
struct AutosaveIdentity {
  // Index 0 is the tile file and 1 the placement file, as in editor.files. The array sizes go with
  // the widths in ReadIdentity's sscanf calls, 127 and 64 characters and a null, and must be
  // changed together with them. `from` holds a digest, or "-" for a file that was not there.
  char names[2][128];
  char from[2][Sha256HexLength + 1];
  bool named;
};

void ReadIdentity(const char* text, int length, AutosaveIdentity* id) {
  *id = AutosaveIdentity{};
  // Goes through the leading lines that start with '/', passing over those of neither kind, and
  // stops at the first row of numbers. A last line without a newline takes n up to the end of the
  // text, so `at` steps past `length` and the loop ends.
  for (int at = 0; at < length && text[at] == '/';) {
    const char* line = text + at;
    const char* end = static_cast<const char*>(memchr(line, '\n', length - at));
    const int n = end ? static_cast<int>(end - line) : length - at;
    // The line is copied out, cut at 399 characters, so that sscanf cannot see past its end. It
    // treats a newline as blank space, and would otherwise fill a missing second name from the
    // line below.
    char copy[400];
    FormatInto(copy, sizeof copy, "%.*s", n < 399 ? n : 399, line);
    if (strncmp(copy, AutosaveStageLine, strlen(AutosaveStageLine)) == 0) {
      // Both names must be there. A line with one leaves `named` false, and IsThisStages then
      // refuses the autosave.
      id->named =
          sscanf(copy + strlen(AutosaveStageLine), "%127s %127s", id->names[0], id->names[1]) == 2;
    } else if (strncmp(copy, AutosaveFromLine, strlen(AutosaveFromLine)) == 0) {
      sscanf(copy + strlen(AutosaveFromLine), "%64s %64s", id->from[0], id->from[1]);
    }
    at += n + 1;
  }
}

}  // namespace

const char* const EditFairnessProgram = "spellrun-fairness";

// Turns the target into the pair's paths, then takes the lock, finishes an interrupted save and
// reads both files, in that order. The target is a stage number ("7"), a name in one's own folder
// ("mine" or "set/mine") or a path to either file of a pair. On false `error` holds the reason and
// no lock is left behind. The state is started afresh, so a stage opened earlier must be released
// first, while editor.lockPath still names its lock.
bool PrepareEditor(const char* target, char* error, int errorSize) {
  editor = EditorState{};
  EditFile& tiles = editor.files[EditTileFile];
  EditFile& placement = editor.files[EditPlacementFile];
  if (!target || !*target) {
    FormatInto(error, errorSize, "--edit takes a stage number from 1 to %d or a stage file",
               LastStage);
    return false;
  }
  if (AllDigits(target)) {
    const long n = strtol(target, nullptr, 10);
    // At most three digits are taken, so "001" is stage 1 and "0001" is refused.
    if (strlen(target) > 3 || n < 1 || n > LastStage) {
      FormatInto(error, errorSize, "--edit takes a stage number from 1 to %d or a stage file",
                 LastStage);
      return false;
    }
    char name[64];
    FormatInto(name, sizeof name, "mapdata\\stage%ld.txt", n);
    bool fits = ResolveDataPath(name, tiles.path, sizeof tiles.path);
    FormatInto(name, sizeof name, "mapdata\\enemypos%ld.txt", n);
    // `fits` stands after the call, so the second path is resolved even when the first did not
    // fit.
    fits = ResolveDataPath(name, placement.path, sizeof placement.path) && fits;
    if (!fits) {
      FormatInto(error, errorSize, "the data folder's name is too long");
      return false;
    }
    editor.themeStage = static_cast<int32_t>(n);
  } else if (!EndsWith(target, ".txt") && target[0] != '/' && target[0] != '.') {
    // NAME, or SET/NAME, in the folder of one's own: opened, or begun there.
    char own[PlayerPathLength], set[OwnNameBytes] = "", name[OwnNameBytes], why[160];
    // Reached by a target that does not end in .txt and starts with neither '/' nor '.'. The first
    // slash parts SET from NAME; a second one would stay in NAME and is for OwnNameFit to judge.
    const char* slash = strchr(target, '/');
    const size_t setLength = slash ? static_cast<size_t>(slash - target) : 0;
    if (slash && setLength < sizeof set) memcpy(set, target, setLength), set[setLength] = '\0';
    FormatInto(name, sizeof name, "%s", slash ? slash + 1 : target);
    // OwnNameFit sees only the copy in `name`, which FormatInto may have cut, so the length of the
    // whole name is tested too. Without that an overlong name would open the stage called by its
    // first part.
    if ((slash && !OwnNameFit(set, why, sizeof why)) || !OwnNameFit(name, why, sizeof why) ||
        strlen(slash ? slash + 1 : target) >= sizeof name) {
      char shown[256];
      ShownName(target, shown, sizeof shown);
      FormatInto(
          error, errorSize,
          "%s is neither a stage number (1-%d), a stage's file (stageNAME.txt), nor a name for a "
          "stage of your own (NAME or SET/NAME): %s",
          shown, LastStage, why);
      return false;
    }
    if (!OwnStagesFolder(own, sizeof own)) {
      FormatInto(
          error, errorSize,
          "there is no folder for stages of your own: neither XDG_DATA_HOME nor HOME names one");
      return false;
    }
    char folder[PlayerPathLength];
    // Either the stages folder itself or the set's folder in it. It is made before the paths are
    // used, since the lock is about to be created there.
    FormatInto(folder, sizeof folder, "%s%s%s", own, slash ? "/" : "", set);
    if (!MakePlayerFolders(folder, why, sizeof why)) {
      FormatInto(error, errorSize, "the folder for stages of your own cannot be made: %s", why);
      return false;
    }
    FormatInto(tiles.path, sizeof tiles.path, "%s/%s%s.txt", folder, TilePrefix, name);
    FormatInto(placement.path, sizeof placement.path, "%s/%s%s.txt", folder, PlacementPrefix, name);
    editor.themeStage = 1;
  } else {
    // The other file of the pair lies beside the one named.
    const char* base = BaseName(target);
    // For "maps/enemypos8.txt" the folder part is 5 characters, "maps/", and the rest is "8.txt",
    // which gives maps/stage8.txt and maps/enemypos8.txt. A bare file name has a folder part of
    // length 0, and both paths stay relative to the working directory.
    const size_t folder = static_cast<size_t>(base - target);
    const bool isPlacement = StartsWith(base, PlacementPrefix);
    if (!isPlacement && !StartsWith(base, TilePrefix)) {
      char shown[256];
      ShownName(target, shown, sizeof shown);
      FormatInto(error, errorSize,
                 "%s is not named as a stage's file: the tiles are stageNAME.txt and the enemies "
                 "enemyposNAME.txt beside it (stage8.txt and enemypos8.txt, say)",
                 shown);
      return false;
    }
    const char* rest = base + strlen(isPlacement ? PlacementPrefix : TilePrefix);
    const int tileLength = FormatInto(tiles.path, sizeof tiles.path, "%.*s%s%s",
                                      static_cast<int>(folder), target, TilePrefix, rest);
    const int placementLength = FormatInto(placement.path, sizeof placement.path, "%.*s%s%s",
                                           static_cast<int>(folder), target, PlacementPrefix, rest);
    // Both are tested, as the two prefixes differ in length and one name can fit where the other
    // is cut. A cut path would open and later write a different file.
    if (tileLength >= static_cast<int>(sizeof tiles.path) ||
        placementLength >= static_cast<int>(sizeof placement.path)) {
      FormatInto(error, errorSize, "the file's name is too long");
      return false;
    }
    editor.themeStage = ThemeOf(rest);
  }
  FormatInto(editor.programFolder, sizeof editor.programFolder, "%s", DataRoot());
  ShownName(tiles.path, tiles.shown, sizeof tiles.shown);
  ShownName(placement.path, placement.shown, sizeof placement.shown);
  // The autosave, the lock and the note are all named after the tile file, whichever file of the
  // pair was given. Opening the stage by its enemies thus meets the same lock as opening it by its
  // tiles.
  FormatInto(editor.autosavePath, sizeof editor.autosavePath, "%s.autosave", tiles.path);
  FormatInto(editor.lockPath, sizeof editor.lockPath, "%s.lock", tiles.path);
  FormatInto(editor.notePath, sizeof editor.notePath, "%s.saving", tiles.path);
  // The lock comes before anything else touches the files, so that a second editor cannot finish
  // the same cut-short save or read the pair while it is being changed.
  if (!TakeLock(error, errorSize)) return false;
  // A save that a kill cut short is finished before the files are read.
  const char* const paths[2] = {tiles.path, placement.path};
  char why[PlayerPathLength + 256];
  const FinishedSave finished = FinishSavedFiles(editor.notePath, 2, paths, why, sizeof why);
  // Opening stops here, because the two files may be one new and one old, and the editor would
  // show them as a single stage.
  if (finished == SaveCannotBeFinished) {
    char shown[PlayerPathLength];
    EscapeForTerminal(why, static_cast<int>(strlen(why)), shown, sizeof shown);
    FormatInto(error, errorSize, "%s and %s cannot be opened: %s", tiles.shown, placement.shown,
               shown);
    ReleaseStage();
    return false;
  }
  if (!ReadStageFile(tiles, EditTileFile, editor.stage.tiles, error, errorSize) ||
      !ReadStageFile(placement, EditPlacementFile, editor.stage.placement, error, errorSize)) {
    ReleaseStage();
    return false;
  }
  // The grids as the disk has them, against which DescribeChange counts cells later.
  editor.onDisk = editor.stage;
  // Its look, when its facts say one.
  ReadStageFacts(tiles.header, tiles.headerLength, &editor.facts);
  editor.themeStage = StageLookOf(editor.facts, editor.themeStage);
  // Told only now, when the files have been read as well, so that a failed opening reports its
  // error and nothing else.
  if (finished == SaveFinished) {
    ShowTranslated(false, "A save of %s and %s that was cut short has been finished.", tiles.shown,
                   placement.shown);
  }
  const char* which = nullptr;
  // A pair that cannot be written is still opened; SaveStage tests again and offers Save As.
  editor.canSave = FilesWritable(why, sizeof why, &which);
  return true;
}

// Does nothing unless this editor holds the lock, so it cannot remove another's. It works on
// editor.lockPath, so it has to be called before that path is changed, as SaveStageAs does. The
// flag is cleared even if the file could not be removed.
void ReleaseStage() {
  if (!editor.locked) return;
  char why[PlayerPathLength + 64];
  RemoveSideFile(editor.lockPath, why, sizeof why);
  editor.locked = false;
}

// Gives the bytes a save would write, and returns their count. It prefers to change the text as it
// was read, number by number, and falls back on the standard form where that cannot be done.
int32_t RenderStageFile(EditFileKind kind, const EditGrids& grids, char* out, int32_t outSize) {
  const EditFile& file = editor.files[kind];
  // Two cases go straight to the standard form: no kept text, and a buffer without room for the
  // mark's 3 bytes and the comment lines, which are copied below without a further test.
  if (file.keptLength < 0 || outSize < file.headerLength + 3) {
    return RenderInForm(kind, grids, out, outSize);
  }
  // The comment lines at the top as they are now, then the rest as it was
  // read: every byte where it stood, but the numbers that changed; a file
  // that departs from the form, rewritten in it with its comments.
  int32_t used = 0;
  if (file.keptByteOrderMark) memcpy(out, "\xEF\xBB\xBF", 3), used = 3;
  memcpy(out + used, file.header, static_cast<size_t>(file.headerLength));
  used += file.headerLength;
  const int32_t* grid = kind == EditTileFile ? grids.tiles : grids.placement;
  const char* kept = editBuffers.kept[kind];
  const int32_t rest =
      editor.departs[kind]
          ? WriteGridRowsKeepingComments(kept, file.keptLength, grid, StageCells, file.extra,
                                         file.extraCount, out + used, outSize - used)
          : WriteGridKeeping(kept, file.keptLength, grid, StageCells, out + used, outSize - used);
  // A negative count means that the values could not be put into the kept text. The form is then
  // written from the start of `out`, over the mark and comment lines already placed there.
  return rest >= 0 ? used + rest : RenderInForm(kind, grids, out, outSize);
}

// Passes a row of checks, then renders, backs up and writes, and only after full success changes
// the record of what is saved. Several of the checks open a dialog and return false; the flags
// rewriteAgreed and keepMine let a later call pass them. On each failure the edits stay in
// editor.stage.
bool SaveStage() {
  CommitStep();
  // An autosave found at opening still waits for its answer. Until then nothing is saved, so the
  // files it is to be weighed against stay as they were.
  if (editor.autosaveKept) {
    editor.dialog = DialogRestore;
    return false;
  }
  char why[PlayerPathLength + 256];
  const char* which = nullptr;
  if (!FilesWritable(why, sizeof why, &which)) {
    // The edits go nowhere here: a copy can go to the folder of one's own.
    ShowTranslated(true,
                   "Not saved: %s: %s. The files are as they were; the edits are still "
                   "here.",
                   which, why);
    FormatTranslated(editor.saveAsReason, sizeof editor.saveAsReason,
                     "%s cannot be saved where it is: %s.", which, why);
    // Fills the dialog's text with a name that should be free, so the user need only confirm it.
    SaveAsSuggestion(editor.typed, sizeof editor.typed);
    editor.dialog = DialogSaveAs;
    return false;
  }
  // A file that departs from the format is rewritten in it only when asked.
  if ((editor.departs[0] || editor.departs[1]) && !editor.rewriteAgreed) {
    editor.dialog = DialogRewrite;
    return false;
  }
  // A file changed on disk since it was read is replaced only when asked.
  const bool changed[2] = {DescribeChange(EditTileFile), DescribeChange(EditPlacementFile)};
  if ((changed[0] || changed[1]) && !editor.keepMine) {
    editor.dialog = DialogChanged;
    ShowTranslated(true, "Not saved: the files changed on disk since they were opened.");
    return false;
  }
  // The consent holds for this one save, even if it fails further on. Another change on disk will
  // be asked about again.
  editor.keepMine = false;
  int32_t sizes[2];
  bool differs[2], backedUp[2];
  // Both files are rendered and backed up before either is written, so a failure here leaves the
  // pair on disk untouched.
  for (int32_t kind = 0; kind < 2; kind++) {
    sizes[kind] = RenderStageFile(static_cast<EditFileKind>(kind), editor.stage,
                                  editBuffers.text[kind], EditTextBytes);
    if (!KeepBackup(editor.files[kind], editBuffers.text[kind], sizes[kind], &differs[kind],
                    &backedUp[kind], why, sizeof why)) {
      ShowTranslated(true,
                     "Not saved: the previous %s could not be kept as %s.bak (%s). The "
                     "files are as they were; the edits are still here.",
                     editor.files[kind].shown, editor.files[kind].shown, why);
      return false;
    }
  }
  // The two files as one: both new or both old stand, whatever happens.
  const char* const paths[2] = {differs[0] ? editor.files[0].path : nullptr,
                                differs[1] ? editor.files[1].path : nullptr};
  const char* const texts[2] = {editBuffers.text[0], editBuffers.text[1]};
  // A file whose bytes would stay the same has a null path, and so is not written. Its text and
  // size are passed all the same, to keep the arrays in the order of the kinds.
  const SavedFiles saved =
      SavePlayerFiles(editor.notePath, 2, paths, texts, sizes, why, sizeof why);
  // The digests and the saved serial are left alone here, so the edits still count as unsaved. The
  // note at editor.notePath is what PrepareEditor hands to FinishSavedFiles at the next opening.
  if (saved == SavedInPart) {
    ShowTranslated(true,
                   "Saved in part: %s. Opening the stage again finishes the save; the edits are "
                   "still here.",
                   why);
    return false;
  }
  if (saved != SavedAll) {
    ShowTranslated(true,
                   "Not saved: %s. The files are as they were; the edits are still "
                   "here.",
                   why);
    return false;
  }
  // From here on the files hold the stage, and the editor's record is brought into line with them.
  editHistory.savedSerial = CurrentSerial();
  for (int32_t kind = 0; kind < 2; kind++) {
    EditFile& file = editor.files[kind];
    if (differs[kind]) Sha256OfBytes(editBuffers.text[kind], sizes[kind], file.digest);
    // What the file holds now is what the next save writes into.
    const int32_t top =
        (file.keptByteOrderMark && file.keptLength >= 0 ? 3 : 0) + file.headerLength;
    file.keptByteOrderMark = file.keptByteOrderMark && file.keptLength >= 0;
    file.keptLength = sizes[kind] - top <= EditKeptBytes ? sizes[kind] - top : -1;
    // The text just written replaces the one read at opening. Without this the next save would
    // work from numbers and comments that are no longer in the file.
    if (file.keptLength >= 0) {
      memcpy(editBuffers.kept[kind], editBuffers.text[kind] + top,
             static_cast<size_t>(file.keptLength));
    }
    file.existed = true;
    file.asWritten = true;
  }
  editor.onDisk = editor.stage;
  editor.canSave = true;
  editor.factsChanged = false;
  editor.departs[0] = editor.departs[1] = false;
  // The findings spoke of the text that has just been replaced.
  editor.openFindingCount = editor.openFindingTotal = 0;
  // The files now hold what the autosave was guarding. The serial is moved along too, so the
  // current state counts as autosaved and no new one is due.
  RemoveAutosave();
  editor.autosavedSerial = CurrentSerial();
  editor.autosaveDue = false;
  const char* tiles = editor.files[0].shown;
  const char* placement = editor.files[1].shown;
  // The message names only the files written and the backups made.
  if (!differs[0] && !differs[1]) {
    ShowTranslated(false, "%s and %s hold the stage as it is; nothing needed writing.", tiles,
                   placement);
  } else if (backedUp[0] && backedUp[1]) {
    ShowTranslated(false, "Saved %s and %s (the versions before are %s.bak and %s.bak).", tiles,
                   placement, tiles, placement);
  } else if (differs[0] && differs[1] && !backedUp[0] && !backedUp[1]) {
    ShowTranslated(false, "Saved %s and %s, both new.", tiles, placement);
  } else if (differs[0] && differs[1]) {
    // Both were written but just one had an earlier version. With backedUp false and true, `kept`
    // is 1, the enemies, and 1 - kept is the tiles, which are new.
    const int32_t kept = backedUp[0] ? 0 : 1;
    ShowTranslated(false, "Saved %s and %s (the version before of %s is %s.bak; %s is new).", tiles,
                   placement, editor.files[kept].shown, editor.files[kept].shown,
                   editor.files[1 - kept].shown);
  } else {
    // One file alone was written; `written` is its index and 1 - written that of the file left as
    // it was.
    const int32_t written = differs[0] ? 0 : 1;
    if (backedUp[written]) {
      ShowTranslated(false, "Saved %s (the version before is %s.bak); %s was as it is.",
                     editor.files[written].shown, editor.files[written].shown,
                     editor.files[1 - written].shown);
    } else {
      ShowTranslated(false, "Saved %s, new; %s was as it is.", editor.files[written].shown,
                     editor.files[1 - written].shown);
    }
  }
  return true;
}

// Drops the edits in favour of the disk, as a step in the history that can be undone. If either
// file cannot be read, both grids go back to what they were, so the tiles from disk are never
// shown with the enemies from before.
bool TakeFilesFromDisk() {
  char error[512];
  EditGrids mine = editor.stage;
  for (int32_t kind = 0; kind < 2; kind++) {
    int32_t* grid = kind == EditTileFile ? editor.stage.tiles : editor.stage.placement;
    if (!ReadStageFile(editor.files[kind], static_cast<EditFileKind>(kind), grid, error,
                       sizeof error)) {
      editor.stage = mine;
      ShowTranslated(true, "The files could not be read: %s.", error);
      return false;
    }
  }
  editor.onDisk = editor.stage;
  editor.version++;
  // The step must be committed before the serials are taken, so that they stand for the grids just
  // read. Undoing it then leaves the saved state, and the edits brought back count as unsaved.
  CommitStep();
  editHistory.savedSerial = CurrentSerial();
  editor.autosavedSerial = CurrentSerial();
  ShowTranslated(false,
                 "The files as they are on disk now are shown; Ctrl+Z brings back your edits.");
  return true;
}

// Writes the header, the two identity lines and both grids to the side file. It does not run while
// an offered autosave is unanswered, since it would overwrite the very edits being offered, nor
// where the name holds something that is not this stage's.
bool WriteAutosave() {
  editor.autosaveDue = false;
  if (editor.autosaveKept) return false;  // edits wait for the answer about it
  if (editor.autosaveBlocked) {
    SayAutosaveFailed("its name holds something else, left as it is");
    return false;
  }
  // The buffer for the tile file's text serves as scratch space here; SaveStage renders into it
  // afresh before each use.
  char* text = editBuffers.text[0];
  const int32_t headerLength = static_cast<int32_t>(strlen(AutosaveHeader));
  memcpy(text, AutosaveHeader, static_cast<size_t>(headerLength));
  int32_t used = headerLength;
  // A missing file is written as "-" because the line is read back as two words: an empty digest
  // would leave a gap, and the second would be taken for the first.
  used += FormatInto(text + used, EditTextBytes - used, "%s%s %s\n%s%s %s\n", AutosaveStageLine,
                     editor.files[0].shown, editor.files[1].shown, AutosaveFromLine,
                     editor.files[0].digest[0] ? editor.files[0].digest : "-",
                     editor.files[1].digest[0] ? editor.files[1].digest : "-");
  // Tiles first, then enemies. OfferAutosave and RestoreAutosave compare and copy the values as
  // one block against an EditGrids, so this order has to match the order of its members.
  used += WriteGridValues(editor.stage.tiles, StageCells, text + used);
  used += WriteGridValues(editor.stage.placement, StageCells, text + used);
  char why[PlayerPathLength + 256];
  if (!WriteSideFile(editor.autosavePath, text, used, why, sizeof why)) {
    // Tried again after the next interval.
    editor.autosaveDue = true;
    // The failed attempt is put off by a whole interval, so a full disk is not tried again at
    // once.
    editor.autosaveDueMs = MillisecondClock() + EditAutosaveMs;
    SayAutosaveFailed(why);
    return false;
  }
  editor.autosaveFailed = false;
  editor.autosavedSerial = CurrentSerial();
  return true;
}

// Leaves the file alone in two cases: when it was found not to be this stage's, and while its
// offer is unanswered and it may hold the only copy of those edits.
void RemoveAutosave() {
  if (editor.autosaveBlocked || editor.autosaveKept) return;
  char why[PlayerPathLength + 64];
  if (!RemoveSideFile(editor.autosavePath, why, sizeof why)) {
    char shown[PlayerPathLength];
    EscapeForTerminal(why, static_cast<int>(strlen(why)), shown, sizeof shown);
    ShowTranslated(true, "The autosave could not be discarded: %s.", shown);
  }
}

namespace {

// The autosave's two grids into editBuffers.grid, and who it belongs to;
// the status of its reading, with the reason when it was refused.
PlayerFileStatus ReadAutosave(AutosaveIdentity* id, char* why, int whySize) {
  // `id` and editBuffers.grid are filled only when the status is PlayerFileRead, so callers must
  // test it first. The grid then holds 2 x 2580 values, tiles before enemies. The buffers are
  // shared, so the result lasts only until the next read.
  int length = 0;
  const PlayerFileStatus status =
      ReadSideFile(editor.autosavePath, editBuffers.file, EditFileBytes + 1, &length, why, whySize);
  if (status != PlayerFileRead) return status;
  ReadIdentity(editBuffers.file, length, id);
  memset(editBuffers.grid, 0, sizeof editBuffers.grid);
  ReadGridText(editBuffers.file, length, editBuffers.grid, 2 * StageCells);
  return status;
}

// Compares the names as shown, without their folders, so a stage whose folder was moved or renamed
// still knows its autosave.
bool IsThisStages(const AutosaveIdentity& id) {
  return id.named && strcmp(id.names[0], editor.files[0].shown) == 0 &&
         strcmp(id.names[1], editor.files[1].shown) == 0;
}

}  // namespace

// To be called after PrepareEditor, whose grids and digests it compares with. A missing autosave
// is passed over, an unreadable one or another stage's blocks autosaving, one equal to the stage
// is discarded, and any other opens the restore dialog.
void OfferAutosave() {
  AutosaveIdentity id;
  char why[PlayerPathLength + 64];
  const PlayerFileStatus status = ReadAutosave(&id, why, sizeof why);
  if (status == PlayerFileMissing) return;
  if (status != PlayerFileRead) {
    // A link, or something else: never read through, never written.
    editor.autosaveBlocked = true;
    char shown[PlayerPathLength];
    EscapeForTerminal(why, static_cast<int>(strlen(why)), shown, sizeof shown);
    ShowTranslated(true, "The autosave beside %s cannot be used: %s.",
                   editor.files[EditTileFile].shown, shown);
    return;
  }
  if (!IsThisStages(id)) {
    editor.autosaveBlocked = true;
    ShowTranslated(true,
                   "%s.autosave is another stage's autosave (%s), or one that names no stage; it "
                   "was left as it is, and this stage's edits are not autosaved there.",
                   editor.files[EditTileFile].shown, id.named ? id.names[0] : "?");
    return;
  }
  // Compares both grids in one go, which relies on EditGrids being the tiles followed by the
  // enemies with nothing between. When they are equal there is nothing to restore, and no question
  // is asked.
  if (memcmp(editBuffers.grid, &editor.stage, sizeof(EditGrids)) == 0) {
    RemoveAutosave();
    return;
  }
  // If either digest differs from the one the edits began from, the files have changed since, and
  // restoring would bring back a stage made from other versions. "-" equals "-" when a file was
  // missing then and is missing now.
  editor.autosaveFromOtherFiles = false;
  for (int32_t kind = 0; kind < 2; kind++) {
    const char* now = editor.files[kind].digest[0] ? editor.files[kind].digest : "-";
    if (strcmp(id.from[kind], now) != 0) editor.autosaveFromOtherFiles = true;
  }
  // While this is set, SaveStage, WriteAutosave and RemoveAutosave all hold back.
  editor.autosaveKept = true;
  editor.dialog = DialogRestore;
}

// The file is read again, as the shared buffers may have been used since the offer was made. If
// that fails, autosaveKept stays set and the autosave is not overwritten.
bool RestoreAutosave() {
  AutosaveIdentity id;
  char why[PlayerPathLength + 64];
  if (ReadAutosave(&id, why, sizeof why) != PlayerFileRead || !IsThisStages(id)) {
    ShowMessage(true, "%s", Translated("The autosave could not be read."));
    return false;
  }
  editor.autosaveKept = false;
  memcpy(&editor.stage, editBuffers.grid, sizeof(EditGrids));
  editor.version++;
  // Committed as a step, so that undo leads back to the files' state. The autosave's serial moves
  // along because the autosave on disk already holds these edits; the saved serial does not, so
  // they still count as unsaved.
  CommitStep();
  editor.autosavedSerial = CurrentSerial();
  ShowMessage(false, "%s",
              Translated("The autosave was restored: Ctrl+S saves it, Ctrl+Z goes back to the "
                         "files as saved."));
  return true;
}

// Each kind first gets its number as a name, so a missing file, or one that lists only some kinds,
// leaves no name empty. A line reads as the number, one space and the name: "12 Bat" names kind 12
// "Bat".
void ReadEnemyNames() {
  for (int32_t kind = 0; kind < EnemyKindCount; kind++) {
    FormatInto(editor.kindNames[kind], EditNameLength, "kind %d", kind);
  }
  int file = OpenDataFile("enemydata\\names.txt", 0);
  if (file == 0) return;
  char line[128];
  int32_t length = 0;
  for (;;) {
    // The end of the file, -1, ends a line as a newline does, so a last line without one still
    // counts. Characters beyond the 127th of a line are dropped.
    const int byte = ReadDataChar(file);
    if (byte != '\n' && byte != -1) {
      if (length < static_cast<int32_t>(sizeof line) - 1) line[length++] = static_cast<char>(byte);
      continue;
    }
    line[length] = '\0';
    char* end = nullptr;
    const long kind = strtol(line, &end, 10);
    // Lines that start with '#', have no number or lack the space after it are passed over. Kind 0
    // is refused because 0 means no enemy in a placement file.
    if (line[0] != '#' && end != line && *end == ' ' && kind > 0 && kind < EnemyKindCount) {
      EscapeForTerminal(end + 1, static_cast<int>(strlen(end + 1)), editor.kindNames[kind],
                        EditNameLength);
    }
    length = 0;
    if (byte == -1) break;
  }
  CloseDataFile(file);
}

namespace {

// Carries the kind through the checker's untyped context pointer, as a finding itself does not say
// which file it is from.
struct OpenCheck {
  EditFileKind kind;
};

void KeepOpenFinding(const StageFinding& finding, void* context) {
  const EditFileKind kind = static_cast<const OpenCheck*>(context)->kind;
  // Every finding is counted, but only the first EditOpenFindingsKept are stored. The total must
  // go on past that limit, because CheckFilesAsRead judges each file by it.
  editor.openFindingTotal++;
  if (editor.openFindingCount >= EditOpenFindingsKept) return;
  FormatInto(editor.openFindings[editor.openFindingCount++], EditTextLength, "%s:%d: %s",
             editor.files[kind].shown, finding.line, finding.text);
}

}  // namespace

// Checks the files' own text, not the grids, so that findings carry line numbers, and sets
// editor.departs for each. It needs the stage to have been read, since the placement check is
// given the tiles.
void CheckFilesAsRead() {
  editor.openFindingCount = editor.openFindingTotal = 0;
  bool haveTable = false;
  // One kind with an image is enough to show that the table of enemies has been loaded. The
  // placement check is told when it has not.
  for (const ObjectDef& kind : enemyKinds) haveTable |= kind.imagePath[0] != '\0';
  for (int32_t k = 0; k < 2; k++) {
    const EditFileKind kind = static_cast<EditFileKind>(k);
    EditFile& file = editor.files[kind];
    editor.departs[kind] = false;
    // A new file has no text on disk to check, and one that matches the standard form byte for
    // byte cannot depart from it.
    if (!file.existed || file.asWritten) continue;
    int length = 0;
    char why[256];
    if (ReadPlayerFile(file.path, editBuffers.file, EditFileBytes + 1, &length, why, sizeof why) !=
        PlayerFileRead) {
      continue;
    }
    const int32_t before = editor.openFindingTotal;
    OpenCheck context = {kind};
    StageCheck check;
    BeginStageCheck(&check, kind == EditTileFile ? StageTileFile : StagePlacementFile,
                    kind == EditPlacementFile ? editor.stage.tiles : nullptr,
                    haveTable || kind == EditTileFile, KeepOpenFinding, &context);
    CheckStageText(&check, editBuffers.file, length);
    // The file departs if its own check added to the total: 3 before and 5 after means that it
    // did. The number stored would not do, as it stops at its limit.
    editor.departs[kind] = editor.openFindingTotal > before;
  }
  editor.findingsPending = editor.openFindingTotal > 0;
}

// Writes the facts into the comment lines at the top of the tile file; they reach the disk with
// the next save. The new lines are built in a local buffer, so if they do not fit, the header and
// editor.facts stay as they were.
bool SetFacts(const StageFacts& facts) {
  EditFile& file = editor.files[EditTileFile];
  char header[EditHeaderBytes];
  const int32_t length =
      SetStageFacts(file.header, file.headerLength, facts, header, EditHeaderBytes - 1);
  if (length < 0) {
    ShowTranslated(true,
                   "The facts do not fit in the %d bytes of comment lines a stage file keeps.",
                   EditHeaderBytes - 1);
    return false;
  }
  memcpy(file.header, header, static_cast<size_t>(length));
  file.header[length] = '\0';
  file.headerLength = length;
  editor.facts = facts;
  editor.factsChanged = true;
  // A look outside the stages' numbers, such as 0 for none given, leaves the scenery as it is.
  if (facts.look >= 1 && facts.look <= LastStage) editor.themeStage = facts.look;
  editor.version++;  // the checker's lines move with the header
  return true;
}

// Proposes the stage's own name, or "mine", and when that is taken adds a number: mine, mine-2,
// mine-3 and so on to mine-99. Without a folder of one's own, or with all of these taken, the
// plain name is given, and SaveStageAs has the last word on it.
void SaveAsSuggestion(char* out, int outSize) {
  char own[PlayerPathLength], name[OwnNameBytes] = "";
  // The stage's own NAME, when it is one a name may be.
  const char* base = strrchr(editor.files[EditTileFile].path, '/');
  base = base ? base + 1 : editor.files[EditTileFile].path;
  if (!PairNameOf(base, name, sizeof name)) FormatInto(name, sizeof name, "mine");
  if (!OwnStagesFolder(own, sizeof own)) {
    FormatInto(out, outSize, "%s", name);
    return;
  }
  for (int n = 1; n < 100; n++) {
    char candidate[OwnNameBytes + 8], path[PlayerPathLength + 64];
    if (n == 1) {
      FormatInto(candidate, sizeof candidate, "%s", name);
    } else {
      // The name is cut to 40 characters before the number is added, to leave room for it.
      FormatInto(candidate, sizeof candidate, "%.40s-%d", name, n);
    }
    FormatInto(path, sizeof path, "%s/%s%s.txt", own, TilePrefix, candidate);
    // Both files of the pair must be absent; a lone enemypos file also makes the name taken.
    if (access(path, F_OK) == 0) continue;
    FormatInto(path, sizeof path, "%s/%s%s.txt", own, PlacementPrefix, candidate);
    if (access(path, F_OK) == 0) continue;
    FormatInto(out, outSize, "%s", candidate);
    return;
  }
  FormatInto(out, outSize, "%s", name);
}

// Points the editor at a new pair of files and lets SaveStage do the writing. The target is NAME
// or SET/NAME. On false `why` holds the reason and the editor is set back to the files it had.
bool SaveStageAs(const char* target, char* why, int whySize) {
  char own[PlayerPathLength], set[OwnNameBytes] = "", name[OwnNameBytes], reason[160];
  if (!OwnStagesFolder(own, sizeof own)) {
    FormatInto(why, whySize, "there is no folder for stages of your own (no HOME)");
    return false;
  }
  const char* slash = strchr(target, '/');
  const size_t setLength = slash ? static_cast<size_t>(slash - target) : 0;
  if (slash && setLength < sizeof set) memcpy(set, target, setLength), set[setLength] = '\0';
  FormatInto(name, sizeof name, "%s", slash ? slash + 1 : target);
  if ((slash && !OwnNameFit(set, reason, sizeof reason)) ||
      !OwnNameFit(name, reason, sizeof reason)) {
    FormatInto(why, whySize, "%s", reason);
    return false;
  }
  char folder[PlayerPathLength];
  FormatInto(folder, sizeof folder, "%s%s%s", own, slash ? "/" : "", set);
  if (!MakePlayerFolders(folder, reason, sizeof reason)) {
    FormatInto(why, whySize, "%s", reason);
    return false;
  }
  char paths[2][PlayerPathLength];
  FormatInto(paths[0], sizeof paths[0], "%s/%s%s.txt", folder, TilePrefix, name);
  FormatInto(paths[1], sizeof paths[1], "%s/%s%s.txt", folder, PlacementPrefix, name);
  for (const char* path : paths) {
    struct stat info;
    // lstat looks at the name itself, so a link that leads nowhere also counts as taken. A test
    // that followed it would call the name free.
    if (lstat(path, &info) == 0) {
      FormatInto(why, whySize,
                 "a stage called %s is in your stages folder already; choose another name", name);
      return false;
    }
  }
  // The stage moves to its new files; on a failure it goes back.
  EditFile before[2] = {editor.files[0], editor.files[1]};
  char autosave[sizeof editor.autosavePath], lock[sizeof editor.lockPath],
      note[sizeof editor.notePath];
  memcpy(autosave, editor.autosavePath, sizeof autosave);
  memcpy(lock, editor.lockPath, sizeof lock);
  memcpy(note, editor.notePath, sizeof note);
  const bool departed[2] = {editor.departs[0], editor.departs[1]};
  const StageFacts factsBefore = editor.facts;
  const bool factsChangedBefore = editor.factsChanged;
  // The look it is shown with goes along (a shipped stage's is its number's):
  // a stage of one's own that does not say one is played with stage 1's.
  if (editor.facts.look == 0 && editor.themeStage > 1 && editor.themeStage <= LastStage) {
    StageFacts facts = editor.facts;
    facts.look = editor.themeStage;
    SetFacts(facts);
  }
  // The old lock has to go while editor.lockPath still names it.
  ReleaseStage();
  for (int32_t k = 0; k < 2; k++) {
    EditFile& file = editor.files[k];
    FormatInto(file.path, sizeof file.path, "%s", paths[k]);
    ShownName(file.path, file.shown, sizeof file.shown);
    // Recorded as not there, with an empty digest, which agrees with the disk: otherwise
    // DescribeChange would report both files as removed and SaveStage would stop to ask. The
    // comment lines and kept text stay in the record, so the copy carries them along.
    file.existed = false;
    file.digest[0] = '\0';
    editor.departs[k] = false;
  }
  FormatInto(editor.autosavePath, sizeof editor.autosavePath, "%s.autosave", paths[0]);
  FormatInto(editor.lockPath, sizeof editor.lockPath, "%s.lock", paths[0]);
  FormatInto(editor.notePath, sizeof editor.notePath, "%s.saving", paths[0]);
  const bool locked = TakeLock(reason, sizeof reason);
  editor.canSave = true;
  // SaveStage is tried only with the new lock settled, and it may still refuse, for instance while
  // an offered autosave is unanswered.
  if (locked && SaveStage()) return true;
  // As it was: its old files, its old lock.
  ReleaseStage();
  editor.files[0] = before[0];
  editor.files[1] = before[1];
  memcpy(editor.autosavePath, autosave, sizeof autosave);
  memcpy(editor.lockPath, lock, sizeof lock);
  memcpy(editor.notePath, note, sizeof note);
  editor.departs[0] = departed[0];
  editor.departs[1] = departed[1];
  editor.facts = factsBefore;
  editor.factsChanged = factsChangedBefore;
  char ignored[256];
  TakeLock(ignored, sizeof ignored);
  char ignoredWhy[PlayerPathLength + 64];
  const char* which = nullptr;
  editor.canSave = FilesWritable(ignoredWhy, sizeof ignoredWhy, &which);
  // SaveStage returns no reason of its own, so its message on the screen is passed on; when it was
  // the lock that failed, TakeLock gave the reason.
  FormatInto(why, whySize, "%s", locked ? editor.message : reason);
  return false;
}
