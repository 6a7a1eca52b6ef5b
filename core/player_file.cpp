// The player's own files, read guarded and written beside their target.
#include "core/player_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/core.h"
#include "core/sha256.h"

namespace {

// Opens a regular file for reading without ever blocking on it; with
// O_NOFOLLOW in `flags`, never through a symbolic link.
int OpenGuarded(const char* path, int64_t maxBytes, int64_t* size, bool* missing, char* why,
                int whySize, int flags = 0) {
  *missing = false;
  // O_NONBLOCK makes opening a FIFO return at once instead of waiting for a writer, and O_NOCTTY
  // keeps a terminal device from becoming the controlling one. Both matter because the kind of
  // file is only known after the open.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | flags);
  if (fd < 0) {
    *missing = errno == ENOENT;
    FormatInto(why, whySize, "%s",
               errno == ELOOP && (flags & O_NOFOLLOW) ? "a symbolic link; it was left alone"
                                                      : strerror(errno));
    return -1;
  }
  struct stat info;
  // The check asks the open descriptor, not the path, so it holds for the very file that will be
  // read even if the name is given to another file meanwhile.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    FormatInto(why, whySize, "not a regular file");
  } else if (info.st_size > maxBytes) {
    FormatInto(why, whySize, "larger than %lld bytes", static_cast<long long>(maxBytes));
  } else {
    *size = info.st_size;
    return fd;
  }
  // Both refusals above fall through to this close. An accepted file has already been returned,
  // and its descriptor then belongs to the caller.
  close(fd);
  return -1;
}

// The file a path names, through any symbolic links; false for a link to
// nothing. A path that does not exist names itself.
bool ResolveTarget(const char* path, char* target, int targetSize, char* why, int whySize) {
  struct stat link;
  // A save renames over its target, which would replace a link by a plain file. Resolving the link
  // first keeps it and replaces the file it leads to. A failed lstat counts as a path that names
  // itself.
  if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) {
    if (snprintf(target, targetSize, "%s", path) >= targetSize) {
      FormatInto(why, whySize, "the name is too long");
      return false;
    }
    return true;
  }
  char resolved[PATH_MAX];
  if (!realpath(path, resolved)) {
    FormatInto(why, whySize, "a symbolic link to nothing");
    return false;
  }
  if (snprintf(target, targetSize, "%s", resolved) >= targetSize) {
    FormatInto(why, whySize, "the name is too long");
    return false;
  }
  return true;
}

// The folder that holds a path's last name ("." for a bare name).
void FolderOf(const char* path, char* folder, int size) {
  // Examples: "data/a.txt" gives "data", "a.txt" gives ".", and "/a.txt" gives "/", since cutting
  // at the root's own slash would leave an empty name.
  snprintf(folder, size, "%s", path);
  char* slash = strrchr(folder, '/');
  if (!slash) {
    snprintf(folder, size, ".");
  } else if (slash == folder) {
    slash[1] = '\0';
  } else {
    *slash = '\0';
  }
}

// A rename is only lasting once the folder that holds the name is written.
void SyncFolderOf(const char* path) {
  char folder[PlayerPathLength];
  FolderOf(path, folder, sizeof folder);
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Syncing the folder is best effort: the rename has already happened, so a failure here is not
  // reported to the caller.
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

namespace {

PlayerFileStatus ReadWhole(const char* path, char* buffer, int capacity, int* length, char* why,
                           int whySize, int flags) {
  *length = 0;
  // The buffer is made an empty string and the length 0 before anything can fail, so a caller that
  // ignores the status still finds ended text.
  if (capacity > 0) buffer[0] = '\0';
  if (capacity <= 0) return PlayerFileRefused;
  int64_t size = 0;
  bool missing = false;
  // One byte is held back for the closing NUL: a capacity of 256 accepts a file of at most 255
  // bytes and refuses a larger one instead of cutting it.
  int fd = OpenGuarded(path, capacity - 1, &size, &missing, why, whySize, flags);
  if (fd < 0) return missing ? PlayerFileMissing : PlayerFileRefused;
  int64_t got = 0;
  // Reads up to the size measured at the open. Bytes appended since then are not read, while a
  // file that shrank ends the loop early and is refused below because got falls short of size.
  while (got < size) {
    ssize_t n = read(fd, buffer + got, static_cast<size_t>(size - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  close(fd);
  buffer[got] = '\0';
  *length = static_cast<int>(got);
  if (got != size) {
    FormatInto(why, whySize, "could not be read whole");
    return PlayerFileRefused;
  }
  return PlayerFileRead;
}

}  // namespace

PlayerFileStatus ReadPlayerFile(const char* path, char* buffer, int capacity, int* length,
                                char* why, int whySize) {
  return ReadWhole(path, buffer, capacity, length, why, whySize, 0);
}

// Returns a descriptor the caller must close, or -1. A missing file and a refused one give the
// same -1; only the text in why tells them apart.
int OpenPlayerFile(const char* path, int64_t maxBytes, char* why, int whySize) {
  int64_t size = 0;
  bool missing = false;
  return OpenGuarded(path, maxBytes, &size, &missing, why, whySize);
}

namespace {

// What stands at a side file's name, for a refusal: "" for a regular file or
// nothing.
const char* InTheWay(const char* path) {
  struct stat info;
  // lstat looks at the name itself, so a link is reported as a link whatever it leads to. A name
  // that cannot be examined counts as free, and the open that follows gives the real error.
  if (lstat(path, &info) != 0 || S_ISREG(info.st_mode)) return "";
  if (S_ISLNK(info.st_mode)) return "a symbolic link";
  if (S_ISDIR(info.st_mode)) return "a folder";
  return "not a regular file";
}

// Whether a file or folder may be written. One its owner made read-only is
// left alone even where the system would let us (as root).
bool MayWrite(const char* path, const struct stat& info) {
  return (info.st_mode & S_IWUSR) != 0 && access(path, W_OK) == 0;
}

// What a write of `path` would replace, and whether it may: false, with the
// reason, for a special file, a link to nothing or a file or folder that may
// not be written.
bool CheckTarget(PlayerFileWriter* w, const char* path, char* why, int whySize) {
  // These fields are set before the first possible refusal, so a writer whose check failed has
  // file at -1, and AbandonPlayerFile or CommitPlayerFile on it touches nothing.
  w->file = -1;
  w->failed = false;
  w->mode = 0644;
  if (!ResolveTarget(path, w->target, sizeof w->target, why, whySize)) return false;
  // The partial stands in the target's own folder, which keeps the later rename within one
  // directory, where it can replace the target in a single step.
  snprintf(w->partial, sizeof w->partial, "%s.partial", w->target);
  struct stat info;
  if (stat(w->target, &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      FormatInto(why, whySize, "not a regular file");
      return false;
    }
    if (!MayWrite(w->target, info)) {
      FormatInto(why, whySize, "the file may not be written");
      return false;
    }
    // The new file takes over the permission bits of the one it replaces: a target of mode 0640 is
    // still 0640 after the save. The 0644 above serves only a target that does not exist yet.
    w->mode = info.st_mode & 07777;
  }
  char folder[PlayerPathLength];
  FolderOf(w->target, folder, sizeof folder);
  struct stat folderInfo;
  // The folder must be writable even when the target is, because the partial is created in it and
  // the rename changes its entries.
  if (stat(folder, &folderInfo) != 0 || !MayWrite(folder, folderInfo)) {
    FormatInto(why, whySize, "its folder %s may not be written", folder);
    return false;
  }
  return true;
}

}  // namespace

// Runs the same check that BeginPlayerFile starts with, on a throwaway writer, and creates
// nothing. The answer holds only for this moment, so BeginPlayerFile checks again.
bool PlayerFileWritable(const char* path, char* why, int whySize) {
  PlayerFileWriter probe;
  return CheckTarget(&probe, path, why, whySize);
}

// On true the writer owns an open descriptor on the partial and the target is still untouched.
// CommitPlayerFile then puts the new file in place, or AbandonPlayerFile gives it up.
bool BeginPlayerFile(PlayerFileWriter* w, const char* path, char* why, int whySize) {
  if (!CheckTarget(w, path, why, whySize)) return false;
  // Whatever a crash left under the partial name is replaced; anything but a
  // plain file there (a link someone planted, a FIFO) is left alone.
  const char* inTheWay = InTheWay(w->partial);
  if (*inTheWay) {
    FormatInto(why, whySize, "%s is %s; it was left alone", w->partial, inTheWay);
    return false;
  }
  // The partial is opened with 0600 and gets its final mode only afterwards, so a new one is never
  // more open than its target. O_NOFOLLOW covers a link that appears after the check above.
  w->file =
      open(w->partial, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (w->file < 0) {
    FormatInto(why, whySize, "%s", strerror(errno));
    return false;
  }
  // A failed mode change does not fail the call. It marks the writer, so WritePlayerFile returns
  // false and CommitPlayerFile refuses to replace the target.
  if (fchmod(w->file, w->mode) != 0) w->failed = true;
  return true;
}

bool MakePlayerFolder(const char* folder) {
  char path[PlayerPathLength];
  if (snprintf(path, sizeof path, "%s", folder) >= static_cast<int>(sizeof path)) return false;
  // Makes each parent in turn by ending the string at its slash: "/a/b/c" tries "/a", then "/a/b".
  // The search starts one character in so that a leading slash does not yield an empty name.
  for (char* slash = strchr(path + 1, '/'); slash; slash = strchr(slash + 1, '/')) {
    *slash = '\0';
    mkdir(path, 0755);
    *slash = '/';
  }
  mkdir(path, 0755);
  struct stat info;
  // The mkdir results are ignored since a folder may already exist. What counts is whether a
  // folder stands at the full path in the end.
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Call this after BeginPlayerFile, which resets the mode. Calling it before the contents are
// written means they are never readable by others, even under the partial name.
void MakePlayerFilePrivate(PlayerFileWriter* w) {
  w->mode = 0600;
  if (w->file >= 0 && fchmod(w->file, w->mode) != 0) w->failed = true;
}

bool WritePlayerFile(PlayerFileWriter* w, const char* bytes, int size) {
  // A failure is lasting: once one write has failed, later ones are refused, so the file cannot go
  // on with a gap in the middle.
  if (w->file < 0 || w->failed) return false;
  off_t before = lseek(w->file, 0, SEEK_CUR);
  if (!WriteWhole(w->file, bytes, size)) {
    // What was written before stays whole: a write cut short is taken back.
    if (before >= 0 && ftruncate(w->file, before) == 0) lseek(w->file, before, SEEK_SET);
    w->failed = true;
  }
  return !w->failed;
}

// The order carries the guarantee: the bytes are synced and closed before the rename, so the
// target's name leads either to the old file or to the complete new one. The folder is synced last
// to make the new name last.
bool CommitPlayerFile(PlayerFileWriter* w) {
  if (w->file < 0) return false;
  bool whole = !w->failed && fsync(w->file) == 0;
  // close stands first in the condition so that it runs even when the sync failed; the descriptor
  // is released on both outcomes.
  whole = close(w->file) == 0 && whole;
  w->file = -1;
  if (!whole || rename(w->partial, w->target) != 0) {
    w->failed = true;
    return false;
  }
  SyncFolderOf(w->target);
  return true;
}

// With keepPartial the written bytes stay on disk, which SavePlayerFiles needs when a later open
// is to finish the save. After a commit the descriptor is -1 and this does nothing.
void AbandonPlayerFile(PlayerFileWriter* w, bool keepPartial) {
  if (w->file >= 0) close(w->file);
  if (w->file >= 0 && !keepPartial) unlink(w->partial);
  w->file = -1;
}

bool RemovePlayerFile(const char* path) {
  struct stat info;
  // A file that is already gone counts as removed. Any other lstat error is a failure, and a link
  // or folder is refused by the next check, not followed.
  if (lstat(path, &info) != 0) return errno == ENOENT;
  if (!S_ISREG(info.st_mode)) return false;
  return unlink(path) == 0;
}

namespace {

// Writes `bytes` into a new file at `path` (O_EXCL, O_NOFOLLOW), whole and
// synced; false with the reason, and nothing left behind.
bool WriteNew(const char* path, const char* bytes, int size, char* why, int whySize) {
  // O_EXCL makes the open fail if anything already has the name, so an existing file is never
  // overwritten, and the unlink on failure below removes only what this call created.
  const int fd =
      open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    FormatInto(why, whySize, "%s: %s", path, strerror(errno));
    return false;
  }
  bool whole = WriteWhole(fd, bytes, size) && fsync(fd) == 0;
  whole = close(fd) == 0 && whole;
  if (!whole) {
    FormatInto(why, whySize, "the disk is full, or %s could not be written whole", path);
    unlink(path);
  }
  return whole;
}

}  // namespace

PlayerFileStatus ReadSideFile(const char* path, char* buffer, int capacity, int* length, char* why,
                              int whySize) {
  const PlayerFileStatus status =
      ReadWhole(path, buffer, capacity, length, why, whySize, O_NOFOLLOW);
  // These tests match the wording that OpenGuarded puts in why, so a change to its messages must
  // be made here too. For a folder, the general reason becomes one that names the path and says "a
  // folder".
  if (status == PlayerFileRefused && strcmp(why, "not a regular file") == 0) {
    FormatInto(why, whySize, "%s is %s; it was left alone", path, InTheWay(path));
  } else if (status == PlayerFileRefused && strstr(why, "symbolic link")) {
    FormatInto(why, whySize, "%s is a symbolic link; it was left alone", path);
  }
  return status;
}

bool WriteSideFile(const char* path, const char* bytes, int size, char* why, int whySize) {
  char partial[PlayerPathLength + 16];
  if (snprintf(partial, sizeof partial, "%s.partial", path) >= static_cast<int>(sizeof partial)) {
    FormatInto(why, whySize, "the name is too long");
    return false;
  }
  // Both names are checked before either is touched, so a refusal leaves the disk as it was.
  for (const char* name : {path, static_cast<const char*>(partial)}) {
    const char* kind = InTheWay(name);
    if (*kind) {
      FormatInto(why, whySize, "%s is %s; it was left alone", name, kind);
      return false;
    }
  }
  unlink(partial);  // what a crash left there: a regular file of ours
  if (!WriteNew(partial, bytes, size, why, whySize)) return false;
  // A rename replaces whatever has the name by now, a link included, and
  // never writes through it.
  if (rename(partial, path) != 0) {
    FormatInto(why, whySize, "%s", strerror(errno));
    unlink(partial);
    return false;
  }
  SyncFolderOf(path);
  return true;
}

// Writes straight to the final name, without a partial. A regular file passes the InTheWay check
// but makes WriteNew's exclusive open fail, so of several processes creating the same name only
// one succeeds. The lock in FinishSaveBeforeReading relies on that.
bool CreateSideFile(const char* path, const char* bytes, int size, char* why, int whySize) {
  const char* kind = InTheWay(path);
  if (*kind) {
    FormatInto(why, whySize, "%s is %s; it was left alone", path, kind);
    return false;
  }
  if (!WriteNew(path, bytes, size, why, whySize)) return false;
  SyncFolderOf(path);
  return true;
}

bool RemoveSideFile(const char* path, char* why, int whySize) {
  const char* kind = InTheWay(path);
  if (*kind) {
    FormatInto(why, whySize, "%s is %s; it was left alone", path, kind);
    return false;
  }
  // A name that is already free is as good as removed, so ENOENT is a success.
  if (unlink(path) == 0 || errno == ENOENT) return true;
  FormatInto(why, whySize, "%s: %s", path, strerror(errno));
  return false;
}

// Hashes the file in chunks, so its size does not matter, and follows links. On every failure hex
// stays "", which equals no digest in a save's note.
bool FileDigest(const char* path, char hex[65]) {
  hex[0] = '\0';
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  Sha256 hash;
  Sha256Begin(&hash);
  char chunk[4096];
  bool whole = true;
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) whole = false;
    if (n <= 0) break;
    Sha256Add(&hash, chunk, n);
  }
  close(fd);
  if (!whole) return false;
  uint8_t digest[Sha256Bytes];
  Sha256End(&hash, digest);
  Sha256Hex(digest, hex);
  return true;
}

namespace {

// Room for the heading, which is 80 characters, and for each file a digest and its newline.
constexpr int SavedNoteBytes = 128 + MaxSavedFiles * (Sha256HexLength + 1);
// FinishSavedFiles accepts a note only if it starts with exactly this text. With another wording,
// notes already on disk would no longer be recognised.
const char* const SavedNoteTop =
    "/ spellrun: a save of these files was under way; opening them again finishes it\n";

// FILE.old beside a file's target: the old file, kept while a save renames.
bool OldName(const PlayerFileWriter& w, char* out, int outSize) {
  return snprintf(out, outSize, "%s.old", w.target) < outSize;
}

// Puts the old files of the first `renamed` writers back; false when one
// could not be (an old file that could not be kept aside).
bool PutOldFilesBack(const PlayerFileWriter* writers, const bool* existed, const bool* keptOld,
                     int renamed) {
  bool back = true;
  for (int k = 0; k < renamed; k++) {
    char old[PlayerPathLength + 8];
    // A file that existed but has no .old beside it cannot be restored. The loop still goes on to
    // put back as many of the others as it can.
    if (existed[k] && (!keptOld[k] || !OldName(writers[k], old, sizeof old))) {
      back = false;
    } else if (existed[k]) {
      back = rename(old, writers[k].target) == 0 && back;
    } else {
      // There was no file here before the save, so going back means removing the new one.
      back = (unlink(writers[k].target) == 0 || errno == ENOENT) && back;
    }
  }
  return back;
}

}  // namespace

// Saves several files as one: write and sync every partial, write the note, link the old files
// aside, rename each partial into place, then drop the old files and the note. A null path means
// that file is not part of this save. SavedNone leaves the old files, SavedAll the new ones,
// SavedInPart a mixture that the note can complete.
SavedFiles SavePlayerFiles(const char* note, int count, const char* const* paths,
                           const char* const* texts, const int* sizes, char* why, int whySize) {
  if (count < 1 || count > MaxSavedFiles) return SavedNone;
  PlayerFileWriter writers[MaxSavedFiles];
  int indexOf[MaxSavedFiles], used = 0;
  for (int k = 0; k < count; k++) {
    // Writers are packed while paths keep their places: with paths A, null, C, used is 2 and
    // indexOf holds 0 and 2, so writers[1] belongs to paths[2].
    if (paths[k]) indexOf[used++] = k;
  }
  if (used == 0) return SavedAll;
  // Every new text whole beside its file before anything is replaced.
  int begun = 0;
  bool whole = true;
  for (int i = 0; i < used && whole; i++) {
    const int k = indexOf[i];
    whole = BeginPlayerFile(&writers[i], paths[k], why, whySize);
    if (!whole) break;
    begun++;
    if (!WritePlayerFile(&writers[i], texts[k], sizes[k])) {
      FormatInto(why, whySize, "the disk is full, or %s could not be written whole", paths[k]);
      whole = false;
    } else {
      // Synced here, before the note exists, so that the note never promises contents that are not
      // yet on disk.
      whole = fsync(writers[i].file) == 0;
      if (!whole) FormatInto(why, whySize, "%s could not be written whole", paths[k]);
    }
  }
  auto dropPartials = [&]() {
    for (int i = 0; i < begun; i++) AbandonPlayerFile(&writers[i], false);
    for (int i = 0; i < begun; i++) unlink(writers[i].partial);
  };
  if (!whole) {
    dropPartials();
    return SavedNone;
  }
  // The note, naming what each file is to hold; one file alone needs none:
  // its rename is whole by itself.
  char text[SavedNoteBytes];
  int length = snprintf(text, sizeof text, "%s", SavedNoteTop);
  // The note has a line for each of the count paths, "-" for a null one, because FinishSavedFiles
  // matches lines to paths by position alone.
  for (int i = 0; i < count; i++) {
    char hex[Sha256HexLength + 1] = "-";
    if (paths[i]) Sha256OfBytes(texts[i], sizes[i], hex);
    length += snprintf(text + length, sizeof text - length, "%s\n", hex);
  }
  if (used > 1 && !WriteSideFile(note, text, length, why, whySize)) {
    dropPartials();
    return SavedNone;
  }
  // The old files stay reachable until the last rename.
  bool existed[MaxSavedFiles] = {}, hadOld[MaxSavedFiles] = {};
  for (int i = 0; i < used; i++) {
    char old[PlayerPathLength + 8];
    struct stat info;
    existed[i] = lstat(writers[i].target, &info) == 0;
    if (!existed[i] || !OldName(writers[i], old, sizeof old)) continue;
    // link fails if the name is taken, so an .old left by an earlier save has to go first.
    if (lstat(old, &info) == 0 && S_ISREG(info.st_mode)) unlink(old);
    // A hard link gives the old contents a second name without copying them; the rename then takes
    // only the first name away. Where the link cannot be made, hadOld stays false and that file
    // cannot be put back.
    hadOld[i] = link(writers[i].target, old) == 0;
  }
  int renamed = 0;
  for (int i = 0; i < used && whole; i++) {
    const bool done = close(writers[i].file) == 0 && !writers[i].failed &&
                      rename(writers[i].partial, writers[i].target) == 0;
    writers[i].file = -1;
    if (!done) {
      FormatInto(why, whySize, "%s could not be replaced: %s", paths[indexOf[i]], strerror(errno));
      whole = false;
      break;
    }
    renamed++;
  }
  auto dropOld = [&]() {
    for (int i = 0; i < used; i++) {
      char old[PlayerPathLength + 8];
      if (hadOld[i] && OldName(writers[i], old, sizeof old)) unlink(old);
    }
  };
  if (!whole) {
    // Writers below cut are already in place and the one at cut is the one that failed. With three
    // files and a failure on the second, cut is 1: the first is put back and the other two lose
    // their partials.
    const int cut = renamed;
    // The partials are kept until it is known whether the old files could be restored. If not,
    // they are what FinishSavedFiles needs to complete the save.
    for (int i = cut; i < used; i++) AbandonPlayerFile(&writers[i], true);
    if (!PutOldFilesBack(writers, existed, hadOld, cut)) {
      // Neither all old nor all new: the note and the partials stay, and the
      // next open finishes the save.
      size_t said = strlen(why);
      snprintf(why + said, whySize > static_cast<int>(said) ? whySize - said : 0,
               "; the files are in part new: opening them again finishes the save");
      return SavedInPart;
    }
    for (int i = cut; i < used; i++) unlink(writers[i].partial);
    dropOld();
    if (used > 1) unlink(note);
    return SavedNone;
  }
  // The renames are synced in the first file's folder before the .old files and the note go, since
  // those are the means of recovery after a crash.
  SyncFolderOf(writers[0].target);
  dropOld();
  if (used > 1) unlink(note);
  SyncFolderOf(note);
  return SavedAll;
}

// The paths must come in the order the save had them. Each file is judged by its digest, so this
// can be run again after being cut short: files already renamed are recognised and passed over.
FinishedSave FinishSavedFiles(const char* note, int count, const char* const* paths, char* why,
                              int whySize) {
  char text[SavedNoteBytes + 1];
  int length = 0;
  char reason[PlayerPathLength + 64];
  const PlayerFileStatus status =
      ReadSideFile(note, text, sizeof text, &length, reason, sizeof reason);
  if (status == PlayerFileMissing) return SaveWasWhole;
  if (status != PlayerFileRead || strncmp(text, SavedNoteTop, strlen(SavedNoteTop)) != 0) {
    FormatInto(why, whySize, "%s cannot be read (%s); it was left alone", note,
               status == PlayerFileRead ? "not a save's note" : reason);
    return SaveCannotBeFinished;
  }
  // One digest a line, "-" for a file the save left as it was.
  const char* line = text + strlen(SavedNoteTop);
  char digests[MaxSavedFiles][Sha256HexLength + 1];
  for (int k = 0; k < count && k < MaxSavedFiles; k++) {
    const char* end = strchr(line, '\n');
    const int n = end ? static_cast<int>(end - line) : -1;
    // A line is either the single "-" or a full digest, and a missing newline gives -1. The whole
    // note is parsed before the first rename, so a damaged one changes nothing.
    if (n != 1 && n != Sha256HexLength) {
      FormatInto(why, whySize, "%s is not a save's note; it was left alone", note);
      return SaveCannotBeFinished;
    }
    snprintf(digests[k], sizeof digests[k], "%.*s", n, line);
    line = end + 1;
  }
  for (int k = 0; k < count && k < MaxSavedFiles; k++) {
    if (strcmp(digests[k], "-") == 0) continue;
    char target[PlayerPathLength], partial[PlayerPathLength + 16], have[Sha256HexLength + 1];
    if (!ResolveTarget(paths[k], target, sizeof target, why, whySize)) return SaveCannotBeFinished;
    snprintf(partial, sizeof partial, "%s.partial", target);
    if (FileDigest(target, have) && strcmp(have, digests[k]) == 0) continue;  // renamed already
    struct stat info;
    // The partial is hashed before it is renamed, so one that was only half written, or belongs to
    // another save, never replaces the target.
    if (lstat(partial, &info) == 0 && S_ISREG(info.st_mode) && FileDigest(partial, have) &&
        strcmp(have, digests[k]) == 0 && rename(partial, target) == 0) {
      continue;
    }
    FormatInto(
        why, whySize,
        "a save was cut short and %s is not the one it saved, nor is %s.partial; the note %s "
        "was left alone",
        paths[k], target, note);
    return SaveCannotBeFinished;
  }
  // Reached only when every file named in the note holds its new contents, so the old copies are
  // no longer needed.
  for (int k = 0; k < count && k < MaxSavedFiles; k++) {
    char target[PlayerPathLength], old[PlayerPathLength + 8];
    struct stat info;
    if (!ResolveTarget(paths[k], target, sizeof target, why, whySize)) continue;
    snprintf(old, sizeof old, "%s.old", target);
    if (lstat(old, &info) == 0 && S_ISREG(info.st_mode)) unlink(old);
  }
  SyncFolderOf(paths[0]);
  unlink(note);
  return SaveFinished;
}

// The note is looked for at the first path plus this suffix, so a save of "a.txt" and "b.txt" must
// have left it at "a.txt.saving" to be found.
const char* const SaveNoteSuffix = ".saving";
const char* const StageLockSuffix = ".lock";

// Finishes an interrupted save under the lock, so that two processes do not rename the same files
// at once. Without a note it returns before making a lock, so an ordinary open writes nothing.
FinishedSave FinishSaveBeforeReading(int count, const char* const* paths, char* why, int whySize) {
  char note[PlayerPathLength + 16], lock[PlayerPathLength + 16];
  if (count < 1 || snprintf(note, sizeof note, "%s%s", paths[0], SaveNoteSuffix) >=
                       static_cast<int>(sizeof note)) {
    FormatInto(why, whySize, "the file's name is too long");
    return SaveCannotBeFinished;
  }
  struct stat info;
  if (lstat(note, &info) != 0 && errno == ENOENT) return SaveWasWhole;
  snprintf(lock, sizeof lock, "%s%s", paths[0], StageLockSuffix);
  char host[128] = "";
  gethostname(host, sizeof host - 1);
  char mine[192], reason[PlayerPathLength + 64];
  // The lock holds the process number and host name, such as "4120 desk", which lets another
  // process judge below whether its holder still runs.
  const int length = snprintf(mine, sizeof mine, "%ld %s\n", static_cast<long>(getpid()), host);
  bool taken = CreateSideFile(lock, mine, length, reason, sizeof reason);
  if (!taken) {
    char held[256];
    int heldLength = 0;
    long pid = 0;
    char heldHost[128] = "";
    const PlayerFileStatus status =
        ReadSideFile(lock, held, sizeof held, &heldLength, reason, sizeof reason);
    const bool read = status == PlayerFileRead && sscanf(held, "%ld %127s", &pid, heldHost) >= 1;
    const bool ours = read && pid == static_cast<long>(getpid());
    // Signal 0 sends nothing and only asks whether the process exists; EPERM means it does, under
    // another user. A process on another host cannot be asked, so its lock counts as held.
    const bool gone = read && strcmp(heldHost, host) == 0 && pid > 0 &&
                      kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM;
    if (read && !ours && !gone) {
      char shownHost[160];
      EscapeForTerminal(heldHost, static_cast<int>(strlen(heldHost)), shownHost, sizeof shownHost);
      FormatInto(
          why, whySize,
          "its save is not finished and a stage editor has it open (process %ld on %s): save "
          "it there first, or remove %s if no editor has it open",
          pid, shownHost, lock);
      return SaveCannotBeFinished;
    }
    // The holder is gone but its file remains, so the lock is replaced by rename; CreateSideFile
    // would fail on the existing name.
    if (gone) taken = WriteSideFile(lock, mine, length, reason, sizeof reason);
    // The lock disappeared between the failed creation and the read, so its holder has just let
    // go. Creation is tried once more.
    if (status == PlayerFileMissing)
      taken = CreateSideFile(lock, mine, length, reason, sizeof reason);
    if (!taken && !ours) {
      if (status == PlayerFileRead && !read)
        FormatInto(reason, sizeof reason, "not an editor's lock");
      FormatInto(why, whySize,
                 "a save of it was cut short, and its lock %s cannot be taken to finish it: %s",
                 lock, reason);
      return SaveCannotBeFinished;
    }
  }
  const FinishedSave finished = FinishSavedFiles(note, count, paths, why, whySize);
  // Only a lock taken by this call is removed. One this process already held stays for whoever
  // took it, and reason is passed so that the message in why survives.
  if (taken) RemoveSideFile(lock, reason, sizeof reason);
  return finished;
}
