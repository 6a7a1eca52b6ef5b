// The player's own files: recordings, the settings, stages saved from the
// editor. What the player made is never lost: a file is written beside its
// target under the target's name plus ".partial" and renamed over the target
// only once it is whole, so a crash, a kill or a full disk leaves the previous
// version as it was. Only regular files are read or replaced; a symbolic
// link is followed, and the file it points to is replaced in its own folder.
#pragma once

#include <cstdint>

#include "platform/platform.h"  // EscapeForTerminal, for what the callers show of a file

constexpr int PlayerPathLength = 4096;

enum PlayerFileStatus : int32_t {
  PlayerFileRead,     // the whole file is in the buffer
  PlayerFileMissing,  // no file of that name: a first run, nothing to say
  PlayerFileRefused,  // there but not usable whole; `why` says why
};

// Reads a whole file into `buffer`, NUL-terminated: only a regular file of at
// most capacity - 1 bytes, opened without blocking (a FIFO or a device is
// refused before a byte is read).
PlayerFileStatus ReadPlayerFile(const char* path, char* buffer, int capacity, int* length,
                                char* why, int whySize);

// Opens a file of at most maxBytes for reading it bit by bit, with the same
// guard. The descriptor, or -1 with the reason in `why` (also for a missing
// file).
int OpenPlayerFile(const char* path, int64_t maxBytes, char* why, int whySize);

struct PlayerFileWriter {
  int file;  // -1 when nothing is being written
  bool failed;
  uint32_t mode;                        // the permissions the file ends with
  char target[PlayerPathLength];        // the file replaced: a link's destination
  char partial[PlayerPathLength + 16];  // beside it, until it is whole
};

// Makes the folder and those above it that are missing (0755); true when it
// is there now.
bool MakePlayerFolder(const char* folder);

// Whether BeginPlayerFile would take `path`; nothing is made or changed.
bool PlayerFileWritable(const char* path, char* why, int whySize);
// Starts writing `path`. False, with the reason, when it must be left alone:
// not a regular file, a link to nothing, a file or folder that may not be
// written. The target is not touched before CommitPlayerFile.
bool BeginPlayerFile(PlayerFileWriter* writer, const char* path, char* why, int whySize);
// Makes the file being written readable by the player alone (0600), as it
// will be once in place: a key.
void MakePlayerFilePrivate(PlayerFileWriter* writer);
// False once anything failed to be written (a full disk).
bool WritePlayerFile(PlayerFileWriter* writer, const char* bytes, int size);
// Puts what was written in the target's place, with the target's permissions
// when it existed. False when anything failed: the target is then as it was
// and the partial file stays beside it.
bool CommitPlayerFile(PlayerFileWriter* writer);
// Leaves the target as it was; the partial file stays only when asked.
void AbandonPlayerFile(PlayerFileWriter* writer, bool keepPartial);

// Removes a file the game made beside a player's file (an autosave): only a
// regular file, never what a link points to. True once it is gone (or was
// never there).
bool RemovePlayerFile(const char* path);

// Side files: what the game keeps beside a player's file (the stage editor's
// backup, autosave, lock and save note). Never written or read through a
// symbolic link: a side file is written anew beside its name (NAME.partial,
// made with O_EXCL and O_NOFOLLOW) and renamed over the name only where a
// regular file or nothing stands; a link, or anything else that is not a
// regular file, in the way is named in `why` and left alone.
PlayerFileStatus ReadSideFile(const char* path, char* buffer, int capacity, int* length, char* why,
                              int whySize);
bool WriteSideFile(const char* path, const char* bytes, int size, char* why, int whySize);
// Creates the side file only when nothing at all has its name (a lock).
bool CreateSideFile(const char* path, const char* bytes, int size, char* why, int whySize);
// Removes a side file: a regular file only. True once it is gone (or was
// never there); false, with the reason, for anything else, left alone.
bool RemoveSideFile(const char* path, char* why, int whySize);

// Files saved as one (a stage's two files): after any failure or kill either
// every new text or every old file stands. Each text is written beside its
// file and synced; a note (a side file beside the first) then names each new
// text's SHA-256; each is renamed over its file (the old one kept meanwhile
// as FILE.old, a hard link); then the note goes. A failure before the last
// rename puts the old files back; a kill leaves the note, and
// FinishSavedFiles, called before the files are next read, finishes the
// save it names. The texts whose paths are null are left as they are.
constexpr int MaxSavedFiles = 4;
enum SavedFiles : int32_t {
  SavedNone,    // not saved: the files are as they were; `why` says why
  SavedAll,     // every new text stands
  SavedInPart,  // a failure that could not be taken back: the note stays,
                // and FinishSavedFiles finishes the save at the next open
};
SavedFiles SavePlayerFiles(const char* note, int count, const char* const* paths,
                           const char* const* texts, const int* sizes, char* why, int whySize);
enum FinishedSave : int32_t {
  SaveWasWhole,         // no note: nothing was cut short
  SaveFinished,         // a cut-short save was finished
  SaveCannotBeFinished  // a note whose new texts are not all there; `why` says which
};
FinishedSave FinishSavedFiles(const char* note, int count, const char* const* paths, char* why,
                              int whySize);
// Every reader of such files (not only the editor) finishes, before it
// reads, a save a kill cut short: paths[0] + SaveNoteSuffix is its note,
// paths[0] + StageLockSuffix the lock ("PID HOST") of the editor that has the
// files open, taken meanwhile. A stage editor that is alive owns its files:
// a note while one has them open is left to it (SaveCannotBeFinished, and
// `why` says so). Without a note nothing is touched; with the files whole
// the reader reads what stands, an editor or not.
extern const char* const SaveNoteSuffix;
extern const char* const StageLockSuffix;
FinishedSave FinishSaveBeforeReading(int count, const char* const* paths, char* why, int whySize);
// The SHA-256 of a regular file's bytes (through links, as a reader sees
// it) as hex; false, with `hex` empty, when there is none to read.
bool FileDigest(const char* path, char hex[65]);

// ---- the player's folders ----

// A path in one of the desktop's folders: $VARIABLE/REST, or
// $HOME/HOMEFOLDER/REST when the variable does not name a folder (an
// absolute path). False when neither names one or it does not fit.
bool DesktopPath(const char* variable, const char* homeFolder, const char* rest, char* out,
                 int outSize);
// The player's own data folder: $XDG_DATA_HOME/spellrun, or
// ~/.local/share/spellrun.
bool PlayerDataFolder(char* out, int outSize);
// Makes the folder and every missing one above it; true once it is there
// (a folder, or a link to one). False, with the reason, otherwise.
bool MakePlayerFolders(const char* path, char* why, int whySize);
// What a folder holds, one call each, in no particular order, without
// allocating: its regular files and folders (through links), never "." or
// ".." or a name that begins with a dot. False when it cannot be read (a
// missing folder included); `each` returns false to stop early.
using FolderEntryVisitor = bool (*)(const char* name, bool isFolder, void* context);
bool ListPlayerFolder(const char* path, FolderEntryVisitor each, void* context);
// Moves the files of the folder `from` into the folder `to` (made when
// missing), each under its own name: linked there and unlinked here on one
// file system, else copied beside its name, synced and put in place, with
// its permissions, before the old one goes. A name `to` holds already is
// left in `from` untouched, as is anything that fails to move, so nothing is
// ever lost or replaced; `from` goes once it is left empty. The files
// moved, or -1 with the reason when any stayed behind (`from` missing: 0).
int MovePlayerFiles(const char* from, const char* to, char* why, int whySize);
