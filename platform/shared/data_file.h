// How the platform reads data files: one guarded open for every kind, the
// size cap of each kind, and one line on stderr for a file that could not be
// used. Shared by every backend (the desktop's, the browser's and the
// headless one); the game sees only platform.h.
#pragma once

#include <cstdint>

enum DataKind : int32_t {
  DataText,   // stage, placement, table and key files
  DataImage,  // PNG or BMP pictures
  DataSound,  // sound effects
  DataMusic,  // Standard MIDI Files
  DataKindCount,
};

// The largest file of each kind that is read at all, in bytes.
constexpr int64_t DataSizeCaps[DataKindCount] = {
    int64_t{1} << 20,   // text: a stage file is about 7 KB
    int64_t{32} << 20,  // picture: a 2048 x 2048 BMP at 32 bits is 16 MB
    int64_t{8} << 20,   // sound effect: minutes of Ogg Vorbis
    int64_t{1} << 20,   // music: the game's pieces are a few KB
};

// Opens a data file for reading without ever blocking or reading without
// end: only a regular file at most the cap of its kind is taken (a FIFO, a
// device or a folder is refused before a byte is read). Returns the
// descriptor and sets `size`, or returns -1. A refused file is reported; a
// missing one only when it is text (a missing picture, sound or piece of
// music is the game's silent default) and its folder exists (a missing
// folder was reported at start-up).
int OpenGuarded(const char* path, DataKind kind, int64_t* size);

// A whole data file in memory (malloc'd), for handing to a decoder.
struct DataBytes {
  uint8_t* bytes;
  int64_t size;
};

// false when the file is missing or refused; `out` is then empty.
bool ReadDataBytes(const char* path, DataKind kind, DataBytes* out);
void FreeDataBytes(DataBytes* data);

// A picture or a piece of music in memory, read and checked (see
// media_check.h) before any decoder sees it; a refused one is reported.
struct ImageHeader;
bool ReadImageBytes(const char* path, DataBytes* out, ImageHeader* header);
bool ReadMusicBytes(const char* path, DataBytes* out);

// One line on stderr naming a data file (as the game names it, with '/') and
// why it was not used: "spellrun: graph/kumo.png: not loaded: ...". Said
// once per file, however often the file is tried again (after the first 4096
// files reported, further ones are not named, so none is named twice).
void ReportDataFile(const char* path, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Tests: every file may be named once more.
void ForgetReportedDataFiles();

// Hears every ReportDataFileLine call as its line ("mapdata/stage1.txt:3:
// ..."), before the once-per-file rule: the headless platform keeps them for
// the tests. Null: nobody.
using DataLineListener = void (*)(const char* line);
void SetDataLineListener(DataLineListener listener);
