// A stage or a set of one's own to one plain archive and back (see
// own_stages.h). An export holds exactly the stage's pair, or the set's
// folder: its set.txt and its stages' pairs. An import takes only such an
// archive, whole: it is unpacked into a hidden folder beside the player's
// stages, checked, and only then moved in under a name nothing holds yet, so
// a fault, a full disk or a kill part-way leaves the player's stages as they
// were, and nothing of theirs is ever replaced.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "app/app.h"
#include "core/archive.h"
#include "core/core.h"
#include "shell/own_stages.h"

// Holds one file's bytes at a time, for AddFile on export and Unpack on import. Each file
// overwrites the one before, so its bytes must be written out before the next is read.
StageArchiveBuffers stageArchiveBuffers;

namespace {

// 64 MiB, the limit handed to OpenArchive.
constexpr int64_t MaxArchiveBytes = 64ll << 20;
// Room for both files of MaxSetStages stages and the set's set.txt, with one place over. Folder
// entries are not counted.
constexpr int32_t MaxMembers = 2 * MaxSetStages + 2;

// A path made of parts; false when it does not fit (then it is cut).
bool Path(char* out, int outSize, const char* format, ...) __attribute__((format(printf, 3, 4)));
// vsnprintf returns the length the whole text needs, so a result of outSize or more means that it
// was cut.
bool Path(char* out, int outSize, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = vsnprintf(out, outSize, format, args);
  va_end(args);
  return length >= 0 && length < outSize;
}

struct Shown {
  char text[512];
};
Shown Show(const char* text) {
  Shown shown;
  EscapeForTerminal(text, static_cast<int>(strlen(text)), shown.text, sizeof shown.text);
  return shown;
}

// Gives 0 when the file cannot be looked up, so a missing time does not stop an export.
int64_t ModifiedTime(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 ? static_cast<int64_t>(info.st_mtime) : 0;
}

// Adds one of the player's files to the archive as `member`.
bool AddFile(ArchiveWriter* archive, const char* path, const char* member, char* why, int whySize) {
  // The whole file is read before anything is added, so an unreadable file adds no entry to the
  // archive. Apart from a missing file, the reason for a failed read is left to ReadPlayerFile.
  int length = 0;
  const PlayerFileStatus status = ReadPlayerFile(
      path, stageArchiveBuffers.file, sizeof stageArchiveBuffers.file, &length, why, whySize);
  if (status != PlayerFileRead) {
    if (status == PlayerFileMissing) FormatInto(why, whySize, "it is not there");
    return false;
  }
  if (!AddArchiveFile(archive, member, stageArchiveBuffers.file, length, ModifiedTime(path))) {
    FormatInto(why, whySize, "the archive could not be written");
    return false;
  }
  return true;
}

// Adds both files of one stage, or fails with the reason in `why`. `set` is the folder name inside
// the archive, empty for a single stage; `folder` is where the files are on disk.
bool AddPair(ArchiveWriter* archive, const char* folder, const char* set, const char* name,
             char* why, int whySize) {
  char pending[PlayerPathLength + 512];
  // This has to succeed before either file is read; otherwise the pair is not exported and the
  // text in `pending` becomes the reason.
  if (!FinishOwnPairSave(folder, name, pending, sizeof pending)) {
    FormatInto(why, whySize, "%s/stage%s.txt cannot be exported: %s", Show(folder).text,
               Show(name).text, pending);
    return false;
  }
  for (const char* prefix : {"stage", "enemypos"}) {
    char path[PlayerPathLength], member[ArchiveNameBytes], reason[256];
    Path(path, sizeof path, "%s/%s%s.txt", folder, prefix, name);
    // With set "woods" and name "cave" the members are woods/stagecave.txt and
    // woods/enemyposcave.txt; with an empty set they have no folder before them. TakeName accepts
    // exactly these forms on import.
    Path(member, sizeof member, "%s%s%s%s.txt", set, set[0] ? "/" : "", prefix, name);
    if (!AddFile(archive, path, member, reason, sizeof reason)) {
      FormatInto(why, whySize, "%s cannot be exported: %s", Show(path).text, reason);
      return false;
    }
  }
  return true;
}

// ---- import ----

struct Unpacked {
  char folder[PlayerPathLength];  // the hidden one it is unpacked into
  char set[OwnNameBytes];         // the set's folder in the archive; "" for a single stage
  // Set by files and not by folder entries; TakeName refuses the archive once both are true.
  bool anyAtTop, anyInSet;
  int32_t count;
  // Bare names without the set's folder, since the files lie flat in `folder`. RemoveUnpacked
  // deletes by this list.
  char files[MaxMembers][OwnNameBytes + 16];  // their names in the folder
};

// Deletes only the files that were recorded. rmdir removes nothing but an empty folder, so a file
// missing from the list would keep the hidden folder on disk.
void RemoveUnpacked(Unpacked& u) {
  for (int32_t i = 0; i < u.count; i++) {
    char path[PlayerPathLength + OwnNameBytes + 16];
    Path(path, sizeof path, "%s/%s", u.folder, u.files[i]);
    RemovePlayerFile(path);
  }
  rmdir(u.folder);
}

// Compares whole names exactly. TakeName uses it to find duplicates, Whole to find a stage's other
// half.
bool Known(const Unpacked& u, const char* file) {
  for (int32_t i = 0; i < u.count; i++) {
    if (strcmp(u.files[i], file) == 0) return true;
  }
  return false;
}

// Whether a member's name is one an export makes: "stageNAME.txt",
// "enemyposNAME.txt", or those and "set.txt" in one folder "SET/".
bool TakeName(Unpacked& u, const char* member, bool isFolder, char* file, int fileSize, char* why,
              int whySize) {
  char name[ArchiveNameBytes];
  snprintf(name, sizeof name, "%s", member);
  size_t length = strlen(name);
  // An export writes the set's folder as "SET/"; without its last slash the name can be checked
  // like any other.
  if (isFolder && length > 0 && name[length - 1] == '/') name[--length] = '\0';
  const char* slash = strchr(name, '/');
  char reason[96];
  if (isFolder || slash) {
    char set[ArchiveNameBytes];
    // A file's set is the part before the first slash; a folder entry without an inner slash is
    // the set itself. Both are shorter than `name`'s buffer, so they fit in `set` with their
    // terminator.
    const size_t setLength = slash ? static_cast<size_t>(slash - name) : length;
    memcpy(set, name, setLength);
    set[setLength] = '\0';
    // A file with a second slash is refused here, so the name left for it further down holds no
    // slash and lies directly in the hidden folder.
    if (!OwnNameFit(set, reason, sizeof reason) || (slash && strchr(slash + 1, '/'))) {
      FormatInto(why, whySize, "%s is not a set's folder of stages (%s)", Show(member).text,
                 slash && strchr(slash + 1, '/') ? "a folder inside a set" : reason);
      return false;
    }
    // The first set name met is kept in u.set, and each later one must equal it.
    if (u.set[0] && strcmp(u.set, set) != 0) {
      FormatInto(why, whySize, "it holds two sets, %s and %s: an archive holds one",
                 Show(u.set).text, Show(set).text);
      return false;
    }
    snprintf(u.set, sizeof u.set, "%s", set);
    if (isFolder) return true;
    u.anyInSet = true;
    snprintf(name, sizeof name, "%s", slash + 1);
  } else {
    u.anyAtTop = true;
  }
  char pair[OwnNameBytes];
  // set.txt has a meaning only inside a set's folder, so only there is it let past the check for a
  // pair's name.
  const bool setFile = u.set[0] && slash && strcmp(name, OwnSetFile) == 0;
  if (!setFile && !PairNameOf(name, pair, sizeof pair)) {
    FormatInto(why, whySize,
               "%s is not a stage's file (stageNAME.txt or enemyposNAME.txt, NAME made of letters, "
               "digits, '.', '_' and '-')%s",
               Show(member).text, u.set[0] ? " nor a set's set.txt" : "");
    return false;
  }
  // Checked at each file, since the second kind may turn up anywhere: a top-level file after a
  // set's files is caught as well as the reverse.
  if (u.anyAtTop && u.anyInSet) {
    FormatInto(why, whySize,
               "it holds a set's folder and files beside it: an archive holds one or the other");
    return false;
  }
  // Compared with the files Unpack has recorded so far, so a second member of the same name cannot
  // overwrite the first.
  if (Known(u, name)) {
    FormatInto(why, whySize, "it holds %s twice", Show(member).text);
    return false;
  }
  snprintf(file, fileSize, "%s", name);
  return true;
}

// Writes the archive's files into u.folder until the archive ends. On false, `why` is filled and
// the files written so far stay there, listed in `u`, for the caller to remove.
bool Unpack(ArchiveReader* archive, Unpacked& u, char* why, int whySize) {
  for (;;) {
    char member[ArchiveNameBytes], reason[256];
    int64_t size = 0;
    const ArchiveEntry entry =
        NextArchiveEntry(archive, member, sizeof member, &size, reason, sizeof reason);
    if (entry == ArchiveEnd) return true;
    if (entry == ArchiveFault) {
      FormatInto(why, whySize, "%s", reason);
      return false;
    }
    char file[OwnNameBytes + 16];
    if (!TakeName(u, member, entry == ArchiveFolder, file, sizeof file, why, whySize)) return false;
    // No folder is made on disk for a set. Its files go straight into u.folder, which
    // ImportOwnStages later renames to become the set's folder.
    if (entry == ArchiveFolder) continue;
    // Keeps u.count within u.files, as the name is stored further down without another check.
    if (u.count >= MaxMembers) {
      FormatInto(why, whySize, "it holds more than %d files: a set has at most %d stages",
                 MaxMembers, MaxSetStages);
      return false;
    }
    // Must come before the read, because the size is the archive's own claim and the read fills
    // the fixed buffer.
    if (size > static_cast<int64_t>(sizeof stageArchiveBuffers.file) - 1) {
      FormatInto(why, whySize, "%s is larger than %d bytes, more than a stage file may hold",
                 Show(member).text, static_cast<int>(sizeof stageArchiveBuffers.file) - 1);
      return false;
    }
    if (ReadArchiveData(archive, stageArchiveBuffers.file, size) != size) {
      FormatInto(why, whySize, "the archive ends inside %s", Show(member).text);
      return false;
    }
    char path[PlayerPathLength + OwnNameBytes + 16];
    Path(path, sizeof path, "%s/%s", u.folder, file);
    PlayerFileWriter writer;
    if (!BeginPlayerFile(&writer, path, reason, sizeof reason)) {
      FormatInto(why, whySize, "%s cannot be written: %s", Show(path).text, reason);
      return false;
    }
    // Recorded before the data is written, so that RemoveUnpacked also covers a file whose writing
    // fails.
    snprintf(u.files[u.count++], sizeof u.files[0], "%s", file);
    if (!WritePlayerFile(&writer, stageArchiveBuffers.file, static_cast<int>(size)) ||
        !CommitPlayerFile(&writer)) {
      AbandonPlayerFile(&writer, false);
      // The partial file has a name that is not in u.files. Left here, it would keep
      // RemoveUnpacked from removing the folder.
      RemovePlayerFile(writer.partial);
      FormatInto(why, whySize, "%s could not be written whole: the disk is full?", Show(path).text);
      return false;
    }
  }
}

// Every stage file has its other half; a single stage is one pair.
bool Whole(const Unpacked& u, char* why, int whySize) {
  // Counts only the stage halves. As each must have its other half, stagecave.txt with
  // enemyposcave.txt gives 1 and not 2.
  int32_t pairs = 0;
  for (int32_t i = 0; i < u.count; i++) {
    char pair[OwnNameBytes], other[OwnNameBytes + 16];
    // After TakeName only set.txt can fail this test, and it has no other half.
    if (!PairNameOf(u.files[i], pair, sizeof pair)) continue;
    const bool tiles = strncmp(u.files[i], "stage", 5) == 0;
    snprintf(other, sizeof other, "%s%s.txt", tiles ? "enemypos" : "stage", pair);
    if (!Known(u, other)) {
      FormatInto(why, whySize, "%s has no %s beside it: a stage is both files",
                 Show(u.files[i]).text, Show(other).text);
      return false;
    }
    pairs += tiles;
  }
  // Reached with an empty archive, with a set's folder alone, or with nothing but its set.txt.
  if (pairs == 0) {
    FormatInto(why, whySize, "it holds no stage (stageNAME.txt with enemyposNAME.txt)");
    return false;
  }
  if (!u.set[0] && pairs > 1) {
    FormatInto(why, whySize,
               "it holds %d stages outside a set's folder: an archive holds one stage or one set",
               pairs);
    return false;
  }
  return true;
}

// lstat does not follow links, so a link that leads nowhere still counts as taken. So does any
// error other than "not there": when in doubt the name is left alone, because a rename onto it
// could replace what it holds.
bool Taken(const char* path) {
  struct stat info;
  return lstat(path, &info) == 0 || errno != ENOENT;
}

// `name`, or name-2, name-3..., whichever nothing holds yet in the folder.
bool FreeName(const char* folder, const char* name, bool isSet, char* out, int outSize) {
  // Tries the plain name and then -2 to -99. With "woods" and "woods-2" taken, the third turn
  // gives "woods-3".
  for (int n = 1; n < 100; n++) {
    char candidate[OwnNameBytes + 8], why[96];
    if (n == 1) {
      snprintf(candidate, sizeof candidate, "%s", name);
    } else {
      snprintf(candidate, sizeof candidate, "%s-%d", name, n);
    }
    // The suffix makes the name longer, so each candidate is checked again; one that is not fit
    // ends the search.
    if (!OwnNameFit(candidate, why, sizeof why)) return false;
    char a[PlayerPathLength], b[PlayerPathLength];
    if (isSet) {
      Path(a, sizeof a, "%s/%s", folder, candidate);
      if (Taken(a)) continue;
    } else {
      Path(a, sizeof a, "%s/stage%s.txt", folder, candidate);
      Path(b, sizeof b, "%s/enemypos%s.txt", folder, candidate);
      // Both halves must be free. If only an enemy file had the name, moving the pair in would
      // still replace that file.
      if (Taken(a) || Taken(b)) continue;
    }
    snprintf(out, outSize, "%s", candidate);
    return true;
  }
  return false;
}

}  // namespace

bool ExportOwnStages(const char* target, const char* archivePath, char* said, int saidSize) {
  char own[PlayerPathLength];
  if (!OwnStagesFolder(own, sizeof own)) {
    FormatInto(said, saidSize,
               "there is no folder of your own stages (neither XDG_DATA_HOME nor HOME is set)");
    return false;
  }
  // NAME, SET or SET/NAME in the folder of one's own.
  char set[OwnNameBytes] = "", name[OwnNameBytes] = "", reason[256];
  const char* slash = strchr(target, '/');
  const size_t setLength = slash ? static_cast<size_t>(slash - target) : 0;
  if (slash && setLength < sizeof set) memcpy(set, target, setLength), set[setLength] = '\0';
  snprintf(name, sizeof name, "%s", slash ? slash + 1 : target);
  if ((slash && !OwnNameFit(set, reason, sizeof reason)) ||
      !OwnNameFit(name, reason, sizeof reason)) {
    FormatInto(said, saidSize, "%s is not a name of a stage or set of your own: %s",
               Show(target).text, reason);
    return false;
  }
  char folder[PlayerPathLength], setFolder[PlayerPathLength];
  // For "woods/cave" this is the folder woods inside `own`; for a plain "woods" it is `own`
  // itself, and setFolder below is the one that may be a set.
  Path(folder, sizeof folder, "%s%s%s", own, slash ? "/" : "", set);
  Path(setFolder, sizeof setFolder, "%s/%s", own, name);
  OwnStage stage;
  OwnSet whole;
  const bool isStage = ReadOwnStage(folder, name, &stage);
  struct stat info;
  // A stage comes before a set of the same name, and a target with a slash can only be a stage.
  const bool isSet = !isStage && !slash && stat(setFolder, &info) == 0 && S_ISDIR(info.st_mode);
  if (!isStage && !isSet) {
    FormatInto(said, saidSize, "%s is neither a stage (stage%s.txt) nor a set in %s",
               Show(target).text, Show(name).text, Show(folder).text);
    return false;
  }
  if (isSet && !ReadOwnSet(setFolder, &whole, reason, sizeof reason)) {
    FormatInto(said, saidSize, "%s", reason);
    return false;
  }
  ArchiveWriter archive;
  // Opened only after the stage or set has been found, so a wrong name does not touch archivePath.
  if (!BeginArchive(&archive, archivePath, reason, sizeof reason)) {
    FormatInto(said, saidSize, "%s cannot be written: %s", Show(archivePath).text, reason);
    return false;
  }
  // From here the writer has to end in AbandonArchive or FinishArchive, so failures are gathered
  // in `ok` and do not return at once.
  bool ok = true;
  if (isStage) {
    ok = AddPair(&archive, folder, "", name, said, saidSize);
  } else {
    char member[ArchiveNameBytes], path[PlayerPathLength];
    Path(member, sizeof member, "%s/", name);
    ok = AddArchiveFolder(&archive, member, ModifiedTime(setFolder));
    Path(path, sizeof path, "%s/%s", setFolder, OwnSetFile);
    Path(member, sizeof member, "%s/%s", name, OwnSetFile);
    // set.txt is optional and left out when it is not there. Taken is also true for one that
    // cannot be looked up, which then fails in AddFile with a reason and is not silently dropped.
    if (ok && Taken(path) && !AddFile(&archive, path, member, reason, sizeof reason)) {
      FormatInto(said, saidSize, "%s cannot be exported: %s", Show(path).text, reason);
      ok = false;
    }
    for (int32_t i = 0; ok && i < whole.count; i++) {
      ok = AddPair(&archive, setFolder, name, whole.stages[i].name, said, saidSize);
    }
  }
  if (!ok) {
    AbandonArchive(&archive);
    return false;
  }
  if (!FinishArchive(&archive, reason, sizeof reason)) {
    FormatInto(said, saidSize, "%s was not written: %s", Show(archivePath).text, reason);
    return false;
  }
  if (isStage) {
    FormatInto(said, saidSize, "exported the stage %s to %s", Show(name).text,
               Show(archivePath).text);
  } else {
    FormatInto(said, saidSize, "exported the set %s (%d stage%s) to %s", Show(name).text,
               whole.count, whole.count == 1 ? "" : "s", Show(archivePath).text);
  }
  return true;
}

bool ImportOwnStages(const char* archivePath, char* said, int saidSize) {
  char own[PlayerPathLength], reason[256];
  if (!OwnStagesFolder(own, sizeof own)) {
    FormatInto(said, saidSize,
               "there is no folder of your own stages (neither XDG_DATA_HOME nor HOME is set)");
    return false;
  }
  ArchiveReader archive;
  // Opened before any folder is made, so an archive that cannot be opened leaves the disk as it
  // was.
  if (!OpenArchive(&archive, archivePath, MaxArchiveBytes, reason, sizeof reason)) {
    FormatInto(said, saidSize, "%s cannot be imported: %s; nothing was imported",
               Show(archivePath).text, reason);
    return false;
  }
  if (!MakePlayerFolders(own, reason, sizeof reason)) {
    CloseArchive(&archive);
    FormatInto(said, saidSize, "%s", reason);
    return false;
  }
  // Starts zeroed: an empty set name means a single stage until TakeName meets a folder, and
  // RemoveUnpacked relies on the count.
  Unpacked u{};
  // A hidden folder of its own beside the stages, which no list shows.
  bool made = false;
  // mkdir fails when the name exists, so success means the folder is new and nobody else's files
  // are in it. A leftover .import-4321-0 only makes a process with that number go on to
  // .import-4321-1. Lying inside `own`, the folder can be moved into place by a plain rename.
  for (int n = 0; n < 100 && !made; n++) {
    Path(u.folder, sizeof u.folder, "%s/.import-%d-%d", own, static_cast<int>(getpid()), n);
    made = mkdir(u.folder, 0755) == 0;
  }
  if (!made) {
    CloseArchive(&archive);
    FormatInto(said, saidSize, "%s: no folder can be made for the import: %s", Show(own).text,
               strerror(errno));
    return false;
  }
  char why[512];
  // Whole looks only at an archive that was unpacked to its end. Whichever of the two fails has
  // filled `why`.
  const bool taken = Unpack(&archive, u, why, sizeof why) && Whole(u, why, sizeof why);
  CloseArchive(&archive);
  if (!taken) {
    RemoveUnpacked(u);
    FormatInto(said, saidSize,
               "%s is not an archive of one stage or one set: %s; nothing was imported",
               Show(archivePath).text, why);
    return false;
  }
  bool ok = true;
  char placed[OwnNameBytes + 8] = "";
  if (u.set[0]) {
    char to[PlayerPathLength];
    // The set's stages arrive together in one rename of the folder, so no list can show half a
    // set. When no name is free, the path built below is not used.
    ok = FreeName(own, u.set, true, placed, sizeof placed);
    Path(to, sizeof to, "%s/%s", own, placed);
    if (!ok) {
      FormatInto(why, sizeof why, "%s holds sets called %s to %s-99 already", Show(own).text,
                 Show(u.set).text, Show(u.set).text);
    } else if (rename(u.folder, to) != 0) {
      ok = false;
      FormatInto(why, sizeof why, "the set cannot be put in %s: %s", Show(own).text,
                 strerror(errno));
    }
  } else {
    char pair[OwnNameBytes] = "";
    for (int32_t i = 0; i < u.count; i++) {
      // Whole has made sure that there is just one stage file here, so it alone gives the pair's
      // name.
      if (strncmp(u.files[i], "stage", 5) == 0) PairNameOf(u.files[i], pair, sizeof pair);
    }
    ok = FreeName(own, pair, false, placed, sizeof placed);
    if (!ok)
      FormatInto(why, sizeof why, "%s holds stages called %s to %s-99 already", Show(own).text,
                 Show(pair).text, Show(pair).text);
    // The placement file first: a stage file alone would be listed, an
    // enemy file alone is not.
    for (const char* prefix : {"enemypos", "stage"}) {
      char from[PlayerPathLength], to[PlayerPathLength];
      Path(from, sizeof from, "%s/%s%s.txt", u.folder, prefix, pair);
      Path(to, sizeof to, "%s/%s%s.txt", own, prefix, placed);
      // Only the file names change: with "cave" taken, stagecave.txt becomes stagecave-2.txt, and
      // its enemy file likewise. Once `ok` is false, because no name was free or a move failed,
      // the rest is not moved.
      if (ok && rename(from, to) != 0) {
        ok = false;
        FormatInto(why, sizeof why, "the stage cannot be put in %s: %s", Show(own).text,
                   strerror(errno));
      }
    }
    // Both files have been moved out, so the hidden folder is empty. In the set's case the folder
    // itself was moved and nothing is left to remove.
    if (ok) rmdir(u.folder);
  }
  if (!ok) {
    RemoveUnpacked(u);
    FormatInto(said, saidSize, "%s; nothing was imported", why);
    return false;
  }
  // Under its own name unless that was taken.
  FormatInto(said, saidSize, "imported the %s %s into %s", u.set[0] ? "set" : "stage", placed,
             Show(own).text);
  return true;
}
