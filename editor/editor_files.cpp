// The stage editor's files: finding a stage's two files, reading them as the
// game reads them, writing them in the game's format, the backup and the
// autosave. Every write goes through core/player_file.h: beside the target,
// then renamed over it, so a crash or a full disk leaves the last version.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "shell/game.h"

namespace {

const char* const TilePrefix = "stage";
const char* const PlacementPrefix = "enemypos";
const char* const NewTileHeader =
    "/ Tile map, 129 x 20: 0 is empty, 1-255 a cell of graph/map2.bmp (spellrun --edit)\n";
const char* const NewPlacementHeader =
    "/ Enemy placement, 129 x 20: 0 is nothing, k an enemy of kind k (spellrun --edit)\n";
const char* const AutosaveHeader =
    "/ The stage editor's autosave of a stage's tiles (rows 0-19) and enemies (rows 20-39),\n"
    "/ offered when the stage is next opened with spellrun --edit.\n";
// A new stage: a floor of grass over dirt from row 15 down, as stage 1 starts.
const int32_t NewFloorRow = 15;
const int32_t GrassTop = 2, Dirt = 1;

void Say(char* out, int outSize, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Say(char* out, int outSize, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(out, outSize, format, args);
  va_end(args);
}

bool AllDigits(const char* text) {
  if (!*text) return false;
  for (; *text; text++) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void ShownName(const char* path, char* out, int outSize) {
  const char* base = BaseName(path);
  EscapeForTerminal(base, static_cast<int>(strlen(base)), out, outSize);
}

// The stage number in "7.txt" (after the prefix), when it is one of the
// game's stages; otherwise stage 1's scenery.
int32_t ThemeOf(const char* rest) {
  char* end = nullptr;
  long n = strtol(rest, &end, 10);
  return end != rest && strcmp(end, ".txt") == 0 && n >= 1 && n <= LastStage
             ? static_cast<int32_t>(n)
             : 1;
}

bool StartsWith(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Writes the number and its separator; the text has room (EditTextBytes is
// far more than 2580 numbers of 11 characters).
int32_t PutNumber(char* out, int32_t value, char separator) {
  char digits[12];
  int32_t n = 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  int32_t used = 0;
  if (value < 0) out[used++] = '-';
  while (n > 0) out[used++] = digits[--n];
  out[used++] = separator;
  return used;
}

// `count` values, 129 to a line; the last one ends its line.
int32_t PutValues(const int32_t* values, int32_t count, char* out) {
  int32_t used = 0;
  for (int32_t i = 0; i < count; i++) {
    const bool lineEnds = (i + 1) % GridColumns == 0 || i + 1 == count;
    used += PutNumber(out + used, values[i], lineEnds ? '\n' : ',');
  }
  return used;
}

int32_t PutRows(const int32_t* grid, char* out) { return PutValues(grid, StageCells, out); }

void CountValue(const GridToken& token, void* context) {
  if (token.cell >= 0) (*static_cast<int32_t*>(context))++;
}

// The lines at the top of a file that are comments ('/' first), kept as
// they are; a UTF-8 byte-order mark before them is skipped, as the game
// skips it.
int32_t HeaderLength(const char* text, int32_t length) {
  int32_t at = 0;
  while (at < length && text[at] == '/') {
    while (at < length && text[at] != '\n') at++;
    if (at < length) at++;
  }
  return at;
}

void BeginNewFile(EditFile& file, EditFileKind kind, int32_t* grid) {
  file.existed = false;
  file.asWritten = false;
  file.extraCount = 0;
  const char* header = kind == EditTileFile ? NewTileHeader : NewPlacementHeader;
  file.headerLength = static_cast<int32_t>(strlen(header));
  memcpy(file.header, header, static_cast<size_t>(file.headerLength) + 1);
  for (int32_t cell = 0; cell < StageCells; cell++) {
    const int32_t row = cell / GridColumns;
    grid[cell] = kind == EditPlacementFile || row < NewFloorRow ? 0
                 : row == NewFloorRow                           ? GrassTop
                                                                : Dirt;
  }
}

// Reads one file into its grid as the game would. False, with the reason,
// when it is there but cannot be read.
bool ReadStageFile(EditFile& file, EditFileKind kind, int32_t* grid, char* error, int errorSize) {
  int length = 0;
  char why[256];
  const PlayerFileStatus status =
      ReadPlayerFile(file.path, editBuffers.file, EditFileBytes + 1, &length, why, sizeof why);
  if (status == PlayerFileMissing) {
    BeginNewFile(file, kind, grid);
    return true;
  }
  if (status != PlayerFileRead) {
    Say(error, errorSize, "%s cannot be edited: %s", file.shown, why);
    return false;
  }
  file.existed = true;
  const char* text = editBuffers.file;
  const bool bom = length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0;
  if (bom) text += 3, length -= 3;
  const int32_t header = HeaderLength(text, length);
  if (header >= EditHeaderBytes) {
    Say(error, errorSize,
        "%s cannot be edited: its comment lines at the top are longer than %d bytes", file.shown,
        EditHeaderBytes - 1);
    return false;
  }
  memcpy(file.header, text, static_cast<size_t>(header));
  file.header[header] = '\0';
  file.headerLength = header;
  memset(editBuffers.grid, 0, sizeof editBuffers.grid);
  int32_t values = 0;
  ReadGridText(text, length, editBuffers.grid, GridCells, CountValue, &values);
  memcpy(grid, editBuffers.grid, sizeof(int32_t) * StageCells);
  file.extraCount = values > StageCells ? values - StageCells : 0;
  memcpy(file.extra, editBuffers.grid + StageCells, sizeof(int32_t) * file.extraCount);
  // Whether saving it unedited gives back the same bytes.
  EditGrids probe{};
  memcpy(kind == EditTileFile ? probe.tiles : probe.placement, grid, sizeof(int32_t) * StageCells);
  char* written = editBuffers.text[kind];
  const int32_t size = RenderStageFile(kind, probe, written, EditTextBytes);
  file.asWritten = !bom && size == length && memcmp(written, text, static_cast<size_t>(size)) == 0;
  return true;
}

bool FilesWritable(char* why, int whySize, const char** which) {
  for (const EditFile& file : editor.files) {
    *which = file.shown;
    if (!PlayerFileWritable(file.path, why, whySize)) return false;
  }
  return true;
}

// Writes `size` bytes as the player's file `path`; false with the reason.
// A write that failed leaves nothing beside its target: the editor still
// holds what it was writing.
void DropPartial(PlayerFileWriter& writer) {
  AbandonPlayerFile(&writer, false);
  RemovePlayerFile(writer.partial);
}

bool WriteWhole(const char* path, const char* bytes, int32_t size, char* why, int whySize) {
  PlayerFileWriter writer;
  if (!BeginPlayerFile(&writer, path, why, whySize)) return false;
  if (!WritePlayerFile(&writer, bytes, size) || !CommitPlayerFile(&writer)) {
    Say(why, whySize, "the disk is full, or the file could not be written whole");
    DropPartial(writer);
    return false;
  }
  return true;
}

// The stage's two texts as they would be saved, and whether each differs from
// its file on disk; the file's bytes now are kept as FILE.bak before it is
// replaced.
bool KeepBackup(const EditFile& file, const char* text, int32_t size, bool* differs, char* why,
                int whySize) {
  int length = 0;
  const PlayerFileStatus status =
      ReadPlayerFile(file.path, editBuffers.file, EditFileBytes + 1, &length, why, whySize);
  *differs = status != PlayerFileRead || length != size ||
             memcmp(editBuffers.file, text, static_cast<size_t>(size)) != 0;
  if (status == PlayerFileRefused) return false;  // what is there now could not be kept
  if (status == PlayerFileMissing || !*differs) return true;
  char backup[PlayerPathLength + 8];
  if (FormatText(backup, sizeof backup, "%s.bak", file.path) >= static_cast<int>(sizeof backup)) {
    Say(why, whySize, "the name is too long for a backup beside it");
    return false;
  }
  return WriteWhole(backup, editBuffers.file, length, why, whySize);
}

}  // namespace

const char* const EditFairnessProgram = "spellrun-fairness";

bool PrepareEditor(const char* target, char* error, int errorSize) {
  editor = EditorState{};
  EditFile& tiles = editor.files[EditTileFile];
  EditFile& placement = editor.files[EditPlacementFile];
  if (!target || !*target) {
    Say(error, errorSize, "--edit takes a stage number from 1 to %d or a stage file", LastStage);
    return false;
  }
  if (AllDigits(target)) {
    const long n = strtol(target, nullptr, 10);
    if (strlen(target) > 3 || n < 1 || n > LastStage) {
      Say(error, errorSize, "--edit takes a stage number from 1 to %d or a stage file", LastStage);
      return false;
    }
    char name[64];
    FormatText(name, sizeof name, "mapdata\\stage%ld.txt", n);
    bool fits = ResolveDataPath(name, tiles.path, sizeof tiles.path);
    FormatText(name, sizeof name, "mapdata\\enemypos%ld.txt", n);
    fits = ResolveDataPath(name, placement.path, sizeof placement.path) && fits;
    if (!fits) {
      Say(error, errorSize, "the data folder's name is too long");
      return false;
    }
    editor.themeStage = static_cast<int32_t>(n);
  } else {
    // The other file of the pair lies beside the one named.
    const char* base = BaseName(target);
    const size_t folder = static_cast<size_t>(base - target);
    const bool isPlacement = StartsWith(base, PlacementPrefix);
    if (!isPlacement && !StartsWith(base, TilePrefix)) {
      char shown[256];
      ShownName(target, shown, sizeof shown);
      Say(error, errorSize,
          "%s is not named as a stage's file: the tiles are stageNAME.txt and the enemies "
          "enemyposNAME.txt beside it (stage8.txt and enemypos8.txt, say)",
          shown);
      return false;
    }
    const char* rest = base + strlen(isPlacement ? PlacementPrefix : TilePrefix);
    const int tileLength = FormatText(tiles.path, sizeof tiles.path, "%.*s%s%s",
                                      static_cast<int>(folder), target, TilePrefix, rest);
    const int placementLength = FormatText(placement.path, sizeof placement.path, "%.*s%s%s",
                                           static_cast<int>(folder), target, PlacementPrefix, rest);
    if (tileLength >= static_cast<int>(sizeof tiles.path) ||
        placementLength >= static_cast<int>(sizeof placement.path)) {
      Say(error, errorSize, "the file's name is too long");
      return false;
    }
    editor.themeStage = ThemeOf(rest);
  }
  FormatText(editor.programFolder, sizeof editor.programFolder, "%s", DataRoot());
  ShownName(tiles.path, tiles.shown, sizeof tiles.shown);
  ShownName(placement.path, placement.shown, sizeof placement.shown);
  FormatText(editor.autosavePath, sizeof editor.autosavePath, "%s.autosave", tiles.path);
  if (!ReadStageFile(tiles, EditTileFile, editor.stage.tiles, error, errorSize) ||
      !ReadStageFile(placement, EditPlacementFile, editor.stage.placement, error, errorSize)) {
    return false;
  }
  char why[256];
  const char* which = nullptr;
  editor.canSave = FilesWritable(why, sizeof why, &which);
  return true;
}

int32_t RenderStageFile(EditFileKind kind, const EditGrids& grids, char* out, int32_t outSize) {
  const EditFile& file = editor.files[kind];
  const int32_t longest = file.headerLength + (StageCells + file.extraCount) * 12;
  if (outSize < longest) return 0;
  memcpy(out, file.header, static_cast<size_t>(file.headerLength));
  int32_t used = file.headerLength;
  used += PutRows(kind == EditTileFile ? grids.tiles : grids.placement, out + used);
  used += PutValues(file.extra, file.extraCount, out + used);
  return used;
}

bool SaveStage() {
  CommitStep();
  char why[256];
  const char* which = nullptr;
  if (!FilesWritable(why, sizeof why, &which)) {
    ShowTranslated(true,
                   "Not saved: %s: %s. The files are as they were; the edits are still "
                   "here.",
                   which, why);
    return false;
  }
  int32_t sizes[2];
  bool differs[2];
  for (int32_t kind = 0; kind < 2; kind++) {
    sizes[kind] = RenderStageFile(static_cast<EditFileKind>(kind), editor.stage,
                                  editBuffers.text[kind], EditTextBytes);
    if (!KeepBackup(editor.files[kind], editBuffers.text[kind], sizes[kind], &differs[kind], why,
                    sizeof why)) {
      ShowTranslated(true,
                     "Not saved: the previous %s could not be kept as %s.bak (%s). The "
                     "files are as they were; the edits are still here.",
                     editor.files[kind].shown, editor.files[kind].shown, why);
      return false;
    }
  }
  // Both files are written beside their targets before either replaces its
  // target, so a full disk leaves the stage as it was.
  PlayerFileWriter writers[2];
  bool begun[2] = {false, false};
  bool whole = true;
  for (int32_t kind = 0; kind < 2 && whole; kind++) {
    if (!differs[kind]) continue;
    begun[kind] = BeginPlayerFile(&writers[kind], editor.files[kind].path, why, sizeof why);
    whole = begun[kind] && WritePlayerFile(&writers[kind], editBuffers.text[kind], sizes[kind]);
    if (begun[kind] && !whole) {
      FormatText(why, sizeof why, "the disk is full, or the file could not be written whole");
    }
    which = editor.files[kind].shown;
  }
  for (int32_t kind = 0; kind < 2 && whole; kind++) {
    if (!begun[kind]) continue;
    begun[kind] = false;
    if (!CommitPlayerFile(&writers[kind])) {
      whole = false;
      which = editor.files[kind].shown;
      FormatText(why, sizeof why, "the disk is full, or the file could not be written whole");
      DropPartial(writers[kind]);
    }
  }
  for (int32_t kind = 0; kind < 2; kind++) {
    if (begun[kind]) DropPartial(writers[kind]);
  }
  if (!whole) {
    ShowTranslated(true,
                   "Not saved: %s: %s. The files are as they were; the edits are still "
                   "here.",
                   which, why);
    return false;
  }
  editHistory.savedSerial = CurrentSerial();
  for (EditFile& file : editor.files) {
    file.existed = true;
    file.asWritten = true;
  }
  editor.canSave = true;
  RemoveAutosave();
  editor.autosavedSerial = CurrentSerial();
  editor.autosaveDue = false;
  ShowTranslated(false, "Saved %s and %s (the versions before are %s.bak and %s.bak).",
                 editor.files[0].shown, editor.files[1].shown, editor.files[0].shown,
                 editor.files[1].shown);
  return true;
}

bool WriteAutosave() {
  char* text = editBuffers.text[0];
  const int32_t headerLength = static_cast<int32_t>(strlen(AutosaveHeader));
  memcpy(text, AutosaveHeader, static_cast<size_t>(headerLength));
  int32_t used = headerLength;
  used += PutRows(editor.stage.tiles, text + used);
  used += PutRows(editor.stage.placement, text + used);
  char why[256];
  editor.autosaveDue = false;
  if (!WriteWhole(editor.autosavePath, text, used, why, sizeof why)) {
    // Tried again after the next interval.
    editor.autosaveDue = true;
    editor.autosaveDueMs = MillisecondClock() + EditAutosaveMs;
    ShowTranslated(true, "The autosave could not be written beside %s: %s.",
                   editor.files[EditTileFile].shown, why);
    return false;
  }
  editor.autosavedSerial = CurrentSerial();
  return true;
}

void RemoveAutosave() { RemovePlayerFile(editor.autosavePath); }

namespace {

// The autosave's two grids into editBuffers.grid; false when there is none
// that can be read.
bool ReadAutosave(bool* present) {
  int length = 0;
  char why[256];
  const PlayerFileStatus status = ReadPlayerFile(editor.autosavePath, editBuffers.file,
                                                 EditFileBytes + 1, &length, why, sizeof why);
  *present = status != PlayerFileMissing;
  if (status != PlayerFileRead) return false;
  memset(editBuffers.grid, 0, sizeof editBuffers.grid);
  ReadGridText(editBuffers.file, length, editBuffers.grid, 2 * StageCells);
  return true;
}

}  // namespace

void OfferAutosave() {
  bool present = false;
  if (!ReadAutosave(&present)) {
    if (present) {
      ShowTranslated(true, "The autosave beside %s cannot be read; it was left as it is.",
                     editor.files[EditTileFile].shown);
    }
    return;
  }
  if (memcmp(editBuffers.grid, &editor.stage, sizeof(EditGrids)) == 0) {
    RemoveAutosave();
    return;
  }
  editor.dialog = DialogRestore;
}

bool RestoreAutosave() {
  bool present = false;
  if (!ReadAutosave(&present)) {
    ShowMessage(true, "%s", Translated("The autosave could not be read."));
    return false;
  }
  memcpy(&editor.stage, editBuffers.grid, sizeof(EditGrids));
  editor.version++;
  CommitStep();
  editor.autosavedSerial = CurrentSerial();
  ShowMessage(false, "%s",
              Translated("The autosave was restored: Ctrl+S saves it, Ctrl+Z goes back to the "
                         "files as saved."));
  return true;
}

void ReadEnemyNames() {
  for (int32_t kind = 0; kind < EnemyKindCount; kind++) {
    FormatText(editor.kindNames[kind], EditNameLength, "kind %d", kind);
  }
  int file = OpenDataFile("enemydata\\names.txt", 0);
  if (file == 0) return;
  char line[128];
  int32_t length = 0;
  for (;;) {
    const int byte = ReadDataChar(file);
    if (byte != '\n' && byte != -1) {
      if (length < static_cast<int32_t>(sizeof line) - 1) line[length++] = static_cast<char>(byte);
      continue;
    }
    line[length] = '\0';
    char* end = nullptr;
    const long kind = strtol(line, &end, 10);
    if (line[0] != '#' && end != line && *end == ' ' && kind > 0 && kind < EnemyKindCount) {
      EscapeForTerminal(end + 1, static_cast<int>(strlen(end + 1)), editor.kindNames[kind],
                        EditNameLength);
    }
    length = 0;
    if (byte == -1) break;
  }
  CloseDataFile(file);
}
