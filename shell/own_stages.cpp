// Stages of one's own (see own_stages.h): finding them in the player's
// folder, reading sets, and playing them through the scene machine. Every
// table is fixed; folders are listed without allocating.
#include "shell/own_stages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/core.h"
#include "core/language.h"
#include "shell/game.h"
#include "shell/options.h"

// Finds the player's own stages, each a tile file with its enemy file, and turns a choice among
// them into the playlist the game loads from. ScanOwnStages fills ownStages, from which
// ChooseOwnEntry picks by index; ChooseStagesToPlay takes a name or a path instead. Both end in
// SetPlaylistFromStage or SetPlaylistFromSet, which fill stagePlaylist. LoadPlaylistStage then
// reads one stage of it into playlistGrids and sets playNote, which DrawPlayNote shows for a
// while. These globals are the shared state, so a scan must come before ChooseOwnEntry, and a
// successful choice before LoadPlaylistStage.
OwnStages ownStages;
StagePlaylist stagePlaylist;
PlaylistGrids playlistGrids;
PlayNote playNote;
const char* const OwnSetFile = "set.txt";

namespace {

// The two listing callbacks below compare the first 5 bytes of a file name with this prefix by a
// literal count, so a prefix of another length needs those counts changed too.
const char* const TilePrefix = "stage";
const char* const PlacementPrefix = "enemypos";
const char* const PairSuffix = ".txt";
// Counted from the first time the note is drawn, not from when it was set.
constexpr int32_t PlaylistTitleMs = 3000;

// A path from the player, safe to show.
struct Shown {
  char text[512];
};
// Returned by value, so in a call such as fprintf(..., Show(path).text) the text lives until the
// whole statement ends. A pointer to it must not be kept beyond that.
Shown Show(const char* path) {
  Shown shown;
  EscapeForTerminal(path, static_cast<int>(strlen(path)), shown.text, sizeof shown.text);
  return shown;
}

// The length is compared first, so that with a text shorter than the ending the subtraction does
// not point before its start.
bool EndsWith(const char* text, const char* end) {
  const size_t length = strlen(text), endLength = strlen(end);
  return length >= endLength && strcmp(text + length - endLength, end) == 0;
}

// stat follows symbolic links, so a link to a regular file counts as one.
bool IsRegularFile(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// folder/stageNAME.txt or folder/enemyposNAME.txt; false when it does not fit.
bool PairPath(const char* folder, const char* name, bool tiles, char* out, int outSize) {
  // snprintf returns the length the whole path needs, without its NUL, even when it was cut.
  // Folder "a" and name "3" give "a/stage3.txt", 12 characters, so an outSize of 12 is refused and
  // 13 is enough.
  const int length = snprintf(out, outSize, "%s/%s%s%s", folder,
                              tiles ? TilePrefix : PlacementPrefix, name, PairSuffix);
  return length > 0 && length < outSize;
}

// One buffer serves both paths in turn: && runs left to right, so the tile path has been tested
// before the enemy path overwrites it. A stage with one file of the two does not count.
bool PairThere(const char* folder, const char* name) {
  char path[PlayerPathLength];
  return PairPath(folder, name, true, path, sizeof path) && IsRegularFile(path) &&
         PairPath(folder, name, false, path, sizeof path) && IsRegularFile(path);
}

}  // namespace

// Must run before a pair is read to be played. True means the reading may go on, whether a save
// was finished or there was none to finish; why is written only when the result is false.
bool FinishOwnPairSave(const char* folder, const char* name, char* why, int whySize) {
  char tiles[PlayerPathLength], placement[PlayerPathLength];
  if (!PairPath(folder, name, true, tiles, sizeof tiles) ||
      !PairPath(folder, name, false, placement, sizeof placement)) {
    FormatInto(why, whySize, "the stage's folder has too long a name");
    return false;
  }
  const char* const paths[2] = {tiles, placement};
  char reason[PlayerPathLength + 512];
  const FinishedSave finished = FinishSaveBeforeReading(2, paths, reason, sizeof reason);
  if (finished == SaveFinished) {
    fprintf(stderr, "spellrun: a save of %s that was cut short has been finished\n",
            Show(tiles).text);
  }
  if (finished != SaveCannotBeFinished) return true;
  // Escaped here, which is why the callers put this reason into their own messages without another
  // Show.
  FormatInto(why, whySize, "%s", Show(reason).text);
  return false;
}

namespace {

// The first bytes of a player's file, NUL-terminated; 0 when it cannot be read.
int32_t ReadTop(const char* path, char* out, int32_t outSize) {
  // When the file cannot be opened, out is left unwritten, without even a NUL, so callers must go
  // by the returned length. An empty file gives 0 as well.
  char why[160];
  const int file = OpenPlayerFile(path, INT64_MAX, why, sizeof why);
  if (file < 0) return 0;
  int32_t used = 0;
  // read may return fewer bytes than asked for, so it is repeated until the buffer is full or the
  // file ends. One byte is kept back for the NUL; after a read error the bytes already read are
  // kept.
  while (used < outSize - 1) {
    const ssize_t got = read(file, out + used, static_cast<size_t>(outSize - 1 - used));
    if (got <= 0) break;
    used += static_cast<int32_t>(got);
  }
  close(file);
  out[used] = '\0';
  return used;
}

// The stage number in a shipped stage's name ("3"), for its look.
int32_t NumberIn(const char* name) {
  char* end = nullptr;
  const long n = strtol(name, &end, 10);
  // The whole name has to be the number: "3" gives 3, while "3b", "0" and a number above LastStage
  // give 0.
  return end != name && *end == '\0' && n >= 1 && n <= LastStage ? static_cast<int32_t>(n) : 0;
}

void CopyText(char* out, int outSize, const char* text) { snprintf(out, outSize, "%s", text); }

// Names in byte order, as a person's folder listing shows them.
template <typename Item, typename NameOf>
void SortByName(Item* items, int32_t count, NameOf nameOf) {
  // An insertion sort in place, so nothing is allocated. strcmp compares bytes, not numbers, so
  // "10" comes before "2" and capitals before small letters.
  for (int32_t i = 1; i < count; i++) {
    for (int32_t k = i; k > 0 && strcmp(nameOf(items[k - 1]), nameOf(items[k])) > 0; k--) {
      Item swap = items[k];
      items[k] = items[k - 1];
      items[k - 1] = swap;
    }
  }
}

// ---- sets ----

struct SetListing {
  // Carries both through the single context pointer that ListPlayerFolder hands to ListSetPair.
  const char* folder;
  OwnSet* set;
};

bool Listed(const OwnSet& set, const char* name) {
  for (int32_t i = 0; i < set.count; i++) {
    if (strcmp(set.stages[i].name, name) == 0) return true;
  }
  return false;
}

// Repeats and half pairs are dropped before the limit is looked at, so they do not add to beyond.
void AddSetStage(OwnSet& set, const char* folder, const char* name) {
  if (Listed(set, name) || !PairThere(folder, name)) return;
  if (set.count >= MaxSetStages) {
    set.beyond++;
    return;
  }
  // The stage is read straight into the next free slot, and count rises only on success, so the
  // slot of a failed read is used again by the next stage.
  if (ReadOwnStage(folder, name, &set.stages[set.count])) set.count++;
}

bool ListSetPair(const char* name, bool isFolder, void* context) {
  SetListing& listing = *static_cast<SetListing*>(context);
  char pair[OwnNameBytes];
  // PairNameOf accepts both files of a pair, so the prefix test is what makes a pair come up once,
  // by its tile file. Each path through this function returns true, so an unsuitable file does not
  // stop the listing.
  if (isFolder || !EndsWith(name, PairSuffix) || strncmp(name, TilePrefix, 5) != 0 ||
      !PairNameOf(name, pair, sizeof pair)) {
    return true;
  }
  OwnSet& set = *listing.set;
  // A stage that set.txt has already named keeps its place there.
  if (Listed(set, pair)) return true;
  // Gathered apart (after the named ones) and put in name order below.
  if (set.count >= MaxSetStages) {
    set.beyond++;
    return true;
  }
  if (PairThere(listing.folder, pair) && ReadOwnStage(listing.folder, pair, &set.stages[set.count]))
    set.count++;
  return true;
}

// "key: value" lines of set.txt; comments ('#' or '/') and blank lines aside.
void ReadSetFile(const char* folder, OwnSet& set) {
  char path[PlayerPathLength];
  char text[OwnFileBytes];
  if (snprintf(path, sizeof path, "%s/%s", folder, OwnSetFile) >= static_cast<int>(sizeof path))
    return;
  // A missing set.txt gives length 0: the loop does not run, and the set keeps its folder's name
  // as title and has no named stages.
  const int32_t length = ReadTop(path, text, sizeof text);
  for (int32_t at = 0; at < length;) {
    int32_t end = at;
    while (end < length && text[end] != '\n') end++;
    // On a last line without a newline end equals length, which is still inside the buffer because
    // ReadTop keeps a byte for the NUL.
    text[end] = '\0';
    char* line = text + at;
    at = end + 1;
    const size_t lineLength = strlen(line);
    if (lineLength > 0 && line[lineLength - 1] == '\r') line[lineLength - 1] = '\0';
    // The line is split at its first colon, so a value may hold more of them: "title: A: B" gives
    // the title "A: B". The key has to match exactly, so "title :" is passed over.
    char* colon = strchr(line, ':');
    if (line[0] == '#' || line[0] == '/' || !colon) continue;
    *colon = '\0';
    char* value = colon + 1;
    while (*value == ' ') value++;
    for (char* tail = value + strlen(value); tail > value && tail[-1] == ' ';) *--tail = '\0';
    char why[64];
    if (strcmp(line, "title") == 0 && StageFactFit(value, why, sizeof why)) {
      CopyText(set.title, sizeof set.title, value);
    } else if (strcmp(line, "author") == 0 && StageFactFit(value, why, sizeof why)) {
      CopyText(set.author, sizeof set.author, value);
    } else if (strcmp(line, "stage") == 0 && OwnNameFit(value, why, sizeof why)) {
      // Stages are added as their lines are met, so the order of the lines is the order of play.
      AddSetStage(set, folder, value);
    }
  }
}

// ---- the folder's list ----

bool AddEntry(const char* name, bool isFolder, void* context) {
  const char* folder = static_cast<const char*>(context);
  char pair[OwnNameBytes], why[96];
  OwnEntry entry{};
  if (isFolder) {
    char path[PlayerPathLength];
    OwnSet set;
    if (!OwnNameFit(name, why, sizeof why) ||
        snprintf(path, sizeof path, "%s/%s", folder, name) >= static_cast<int>(sizeof path) ||
        !ReadOwnSet(path, &set, why, sizeof why)) {
      return true;
    }
    entry.isSet = 1;
    CopyText(entry.name, sizeof entry.name, name);
    CopyText(entry.title, sizeof entry.title, set.title);
    CopyText(entry.author, sizeof entry.author, set.author);
    // There is a first stage to take the look from, because ReadOwnSet fails for a folder that
    // yields none.
    entry.look = set.stages[0].look;
    entry.stages = set.count;
  } else {
    OwnStage stage;
    if (strncmp(name, TilePrefix, 5) != 0 || !PairNameOf(name, pair, sizeof pair) ||
        !PairThere(folder, pair) || !ReadOwnStage(folder, pair, &stage)) {
      return true;
    }
    CopyText(entry.name, sizeof entry.name, pair);
    CopyText(entry.title, sizeof entry.title, stage.facts.title[0] ? stage.facts.title : pair);
    CopyText(entry.author, sizeof entry.author, stage.facts.author);
    entry.look = stage.look;
    entry.stages = 1;
  }
  // Tested after the entry has been read, so beyond counts real stages and sets, not every stray
  // file in the folder.
  if (ownStages.count >= MaxOwnEntries) {
    ownStages.beyond++;
    return true;
  }
  ownStages.entries[ownStages.count++] = entry;
  return true;
}

bool SetPlaylistFromSet(const char* folder, bool kept, char* why, int whySize) {
  OwnSet set;
  // Every step that can fail comes before stagePlaylist is touched, so a refused set leaves the
  // earlier playlist as it was.
  if (!ReadOwnSet(folder, &set, why, whySize)) return false;
  for (int32_t i = 0; i < set.count; i++) {
    char reason[PlayerPathLength + 512];
    if (!FinishOwnPairSave(folder, set.stages[i].name, reason, sizeof reason)) {
      FormatInto(why, whySize, "%s/%s%s%s cannot be played: %s", Show(folder).text, TilePrefix,
                 set.stages[i].name, PairSuffix, reason);
      return false;
    }
  }
  StagePlaylist& p = stagePlaylist;
  p = StagePlaylist{};
  p.count = set.count;
  p.kept = kept ? 1 : 0;
  CopyText(p.folder, sizeof p.folder, folder);
  CopyText(p.title, sizeof p.title, set.title);
  // Copies the whole array, used slots or not, so the stages of OwnSet and StagePlaylist must keep
  // the same type and length.
  memcpy(p.stages, set.stages, sizeof p.stages);
  return true;
}

bool SetPlaylistFromStage(const char* folder, const char* name, bool kept, char* why, int whySize) {
  char path[PlayerPathLength];
  char reason[PlayerPathLength + 512];
  if (!FinishOwnPairSave(folder, name, reason, sizeof reason)) {
    FormatInto(why, whySize, "%s/%s%s%s cannot be played: %s", Show(folder).text, TilePrefix, name,
               PairSuffix, reason);
    return false;
  }
  for (bool tiles : {true, false}) {
    if (!PairPath(folder, name, tiles, path, sizeof path)) {
      FormatInto(why, whySize, "the stage's folder has too long a name");
      return false;
    }
    // Opened and closed again just to learn whether it can be opened, so that a refusal comes at
    // the choice, with its reason, rather than when the stage starts.
    const int file = OpenPlayerFile(path, INT64_MAX, reason, sizeof reason);
    if (file < 0) {
      FormatInto(why, whySize, "%s cannot be played: %s", Show(path).text, reason);
      return false;
    }
    close(file);
  }
  StagePlaylist& p = stagePlaylist;
  // From here on the earlier playlist is gone; the failures above leave it in place.
  p = StagePlaylist{};
  if (!ReadOwnStage(folder, name, &p.stages[0])) {
    FormatInto(why, whySize, "%s/%s%s%s cannot be read", Show(folder).text, TilePrefix, name,
               PairSuffix);
    return false;
  }
  p.count = 1;
  p.kept = kept ? 1 : 0;
  CopyText(p.folder, sizeof p.folder, folder);
  return true;
}

// The absolute path of a folder the player named (the working folder's
// when relative), without following its links.
bool AbsoluteFolder(const char* folder, char* out, int outSize) {
  if (folder[0] == '/') return snprintf(out, outSize, "%s", folder) < outSize;
  char here[PATH_MAX];
  if (!getcwd(here, sizeof here)) return false;
  return snprintf(out, outSize, "%s/%s", here, folder) < outSize;
}

// Reports the first finding of a stage's file at its first start in the run,
// as the game does for its own stages.
bool ReadCheckedFile(const char* path, StageFileKind kind, int32_t* grid, bool check) {
  StageCheck first;
  // The check of an enemy file is given playlistGrids.tiles, so the stage's tiles must have been
  // read before its enemies.
  if (check)
    BeginStageCheck(&first, kind, kind == StagePlacementFile ? playlistGrids.tiles : nullptr, true,
                    nullptr, nullptr);
  if (!ReadGridFile(path, grid, StageCells, check ? StageCheckWatch : nullptr, &first))
    return false;
  if (!check) return true;
  EndStageCheck(&first);
  // Findings are reported but do not refuse the stage; only a file that cannot be read returns
  // false.
  if (first.findings == 0) return true;
  char line[sizeof first.first + 96];
  if (first.findings == 1) {
    snprintf(line, sizeof line, "%s", first.first);
  } else {
    // The first finding stands in the line itself, so the count is one less: 4 findings read "and
    // 3 more".
    snprintf(line, sizeof line, "%s (and %d more: spellrun --check-stages FILE lists them)",
             first.first, first.findings - 1);
  }
  ReportDataFileLine(path, first.firstLine, line);
  return true;
}

}  // namespace

bool OwnStagesFolder(char* out, int outSize) {
  char data[PlayerPathLength];
  if (!PlayerDataFolder(data, sizeof data)) return false;
  // Room is left for a set's name and a stage file's under it.
  const int length = snprintf(out, outSize, "%s/stages", data);
  return length > 0 && length < outSize && length < PlayerPathLength - 4 * OwnNameBytes;
}

bool OwnNameFit(const char* name, char* why, int whySize) {
  const size_t length = strlen(name);
  if (length == 0 || length >= static_cast<size_t>(OwnNameBytes)) {
    FormatInto(why, whySize, "a name has 1 to %d characters", OwnNameBytes - 1);
    return false;
  }
  // Refusing a leading '.' rules out "." and "..", and the loop below rules out '/', so a fitting
  // name stays a single step below the folder it is joined to.
  if (name[0] == '.' || name[0] == '-') {
    FormatInto(why, whySize, "a name may not begin with '%c'", name[0]);
    return false;
  }
  for (const char* c = name; *c; c++) {
    const bool fit = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                     (*c >= '0' && *c <= '9') || *c == '.' || *c == '_' || *c == '-';
    if (!fit) {
      FormatInto(why, whySize, "a name is made of letters, digits, '.', '_' and '-' only");
      return false;
    }
  }
  return true;
}

bool PairNameOf(const char* fileName, char* out, int outSize) {
  const char* rest = nullptr;
  if (strncmp(fileName, TilePrefix, strlen(TilePrefix)) == 0) rest = fileName + strlen(TilePrefix);
  if (strncmp(fileName, PlacementPrefix, strlen(PlacementPrefix)) == 0)
    rest = fileName + strlen(PlacementPrefix);
  if (!rest || !EndsWith(rest, PairSuffix)) return false;
  // For "stage3.txt" rest is "3.txt", and 5 - 4 leaves the 1 byte "3". "stage.txt" leaves 0 and is
  // refused.
  const size_t length = strlen(rest) - strlen(PairSuffix);
  if (length == 0 || length >= static_cast<size_t>(outSize)) return false;
  memcpy(out, rest, length);
  out[length] = '\0';
  char why[96];
  return OwnNameFit(out, why, sizeof why);
}

bool ReadOwnStage(const char* folder, const char* name, OwnStage* stage) {
  *stage = OwnStage{};
  char path[PlayerPathLength], top[OwnFileBytes];
  if (!PairPath(folder, name, true, path, sizeof path)) return false;
  const int32_t length = ReadTop(path, top, sizeof top);
  // Length 0 may mean an empty file or an unreadable one; an empty regular file still counts as a
  // stage, without facts.
  if (length == 0 && !IsRegularFile(path)) return false;
  CopyText(stage->name, sizeof stage->name, name);
  ReadStageFacts(top, length, &stage->facts);
  stage->look = StageLookOf(stage->facts, NumberIn(name));
  return true;
}

bool ReadOwnSet(const char* folder, OwnSet* set, char* why, int whySize) {
  *set = OwnSet{};
  const char* base = strrchr(folder, '/');
  CopyText(set->title, sizeof set->title, base ? base + 1 : folder);
  ReadSetFile(folder, *set);
  // Marks where the stages named in set.txt end, as only those after it are sorted. If set.txt
  // names b and a, and the folder also holds d and c, the order is b, a, c, d.
  const int32_t named = set->count;
  SetListing listing = {folder, set};
  if (!ListPlayerFolder(folder, ListSetPair, &listing)) {
    FormatInto(why, whySize, "%s cannot be read", Show(folder).text);
    return false;
  }
  SortByName(set->stages + named, set->count - named, [](const OwnStage& s) { return s.name; });
  if (set->count == 0) {
    FormatInto(why, whySize, "%s holds no stage (stageNAME.txt with enemyposNAME.txt)",
               Show(folder).text);
    return false;
  }
  return true;
}

void ScanOwnStages() {
  ownStages = OwnStages{};
  // Set before anything can fail, so a scan that found no folder still counts as done.
  ownStages.scanned = 1;
  if (!OwnStagesFolder(ownStages.folder, sizeof ownStages.folder)) return;
  ListPlayerFolder(ownStages.folder, AddEntry, ownStages.folder);
  SortByName(ownStages.entries, ownStages.count, [](const OwnEntry& e) { return e.name; });
}

bool ChooseStagesToPlay(const char* target, bool kept, char* why, int whySize) {
  if (!target || !*target) {
    FormatInto(why, whySize, "no stage named");
    return false;
  }
  char own[PlayerPathLength], path[PlayerPathLength];
  // A name in the folder of one's own: NAME, SET or SET/NAME.
  if (!EndsWith(target, PairSuffix) && target[0] != '/' && target[0] != '.' &&
      OwnStagesFolder(own, sizeof own)) {
    const char* slash = strchr(target, '/');
    char set[OwnNameBytes] = "", name[OwnNameBytes];
    // A part before the slash that is too long leaves set empty, which OwnNameFit then refuses.
    if (slash && static_cast<size_t>(slash - target) < sizeof set) {
      memcpy(set, target, static_cast<size_t>(slash - target));
      set[slash - target] = '\0';
    }
    CopyText(name, sizeof name, slash ? slash + 1 : target);
    char reason[96];
    const bool fit = OwnNameFit(name, reason, sizeof reason) &&
                     (!slash || OwnNameFit(set, reason, sizeof reason));
    if (fit) {
      // For SET/NAME this is the set's folder, and for a plain NAME the folder of one's own stages
      // itself.
      if (snprintf(path, sizeof path, "%s%s%s", own, slash ? "/" : "", set) >=
          static_cast<int>(sizeof path))
        return false;
      // A pair is looked for first, so it wins over a set of the same name.
      if (PairThere(path, name)) return SetPlaylistFromStage(path, name, kept, why, whySize);
      if (!slash &&
          snprintf(path, sizeof path, "%s/%s", own, name) < static_cast<int>(sizeof path) &&
          IsFolder(path)) {
        return SetPlaylistFromSet(path, kept, why, whySize);
      }
    }
    // A target not found among one's own may still be a folder relative to the working one; it
    // then goes on to be taken as a path.
    if (!IsFolder(target)) {
      FormatInto(
          why, whySize,
          "%s is neither a stage of your own in %s (stage%s.txt with enemypos%s.txt) nor a set "
          "there, nor a stage's file",
          Show(target).text, Show(own).text, Show(name).text, Show(name).text);
      return false;
    }
  }
  if (!AbsoluteFolder(target, path, sizeof path)) {
    FormatInto(why, whySize, "the name is too long");
    return false;
  }
  if (IsFolder(path)) return SetPlaylistFromSet(path, kept, why, whySize);
  // AbsoluteFolder's result holds a slash in either of its forms, so strrchr finds one.
  char* slash = strrchr(path, '/');
  char name[OwnNameBytes];
  if (!PairNameOf(slash + 1, name, sizeof name)) {
    FormatInto(why, whySize,
               "%s is not named as a stage's file: the tiles are stageNAME.txt and the enemies "
               "enemyposNAME.txt beside it, NAME made of letters, digits, '.', '_' and '-'",
               Show(target).text);
    return false;
  }
  *slash = '\0';
  // For a file directly under the root, cutting at the slash leaves an empty path, so "/" is
  // passed instead.
  return SetPlaylistFromStage(path[0] ? path : "/", name, kept, why, whySize);
}

bool ChooseOwnEntry(int32_t index, char* why, int whySize) {
  // Returns false without writing why, unlike the refusals of the functions called below.
  if (index < 0 || index >= ownStages.count) return false;
  const OwnEntry& entry = ownStages.entries[index];
  char path[PlayerPathLength];
  if (entry.isSet) {
    if (snprintf(path, sizeof path, "%s/%s", ownStages.folder, entry.name) >=
        static_cast<int>(sizeof path))
      return false;
    return SetPlaylistFromSet(path, false, why, whySize);
  }
  return SetPlaylistFromStage(ownStages.folder, entry.name, false, why, whySize);
}

void ForgetPlaylist() {
  stagePlaylist = StagePlaylist{};
  ForgetPlayNote();
}

// An empty playlist means the game's own stages are being played.
int32_t LastStageOfRun() { return stagePlaylist.count > 0 ? stagePlaylist.count : LastStage; }

int32_t LookOfStage(int32_t stage) {
  if (stagePlaylist.count <= 0) return stage;
  // Past the last stage (the clear screen's start): no stage's own tune.
  return stage >= 1 && stage <= stagePlaylist.count ? stagePlaylist.stages[stage - 1].look : 0;
}

bool LoadPlaylistStage(int32_t stage) {
  // Cleared before anything can fail, so each return of false leaves both grids empty.
  memset(playlistGrids.tiles, 0, sizeof playlistGrids.tiles);
  memset(playlistGrids.placement, 0, sizeof playlistGrids.placement);
  if (stage < 1 || stage > stagePlaylist.count) return false;
  const OwnStage& own = stagePlaylist.stages[stage - 1];
  char tiles[PlayerPathLength], placement[PlayerPathLength];
  if (!PairPath(stagePlaylist.folder, own.name, true, tiles, sizeof tiles) ||
      !PairPath(stagePlaylist.folder, own.name, false, placement, sizeof placement)) {
    return false;
  }
  // Its files are checked at its first start in the run, as the game's own are.
  const int32_t bit = 1 << ((stage - 1) % 31);
  const bool check = (stagePlaylist.checked & bit) == 0;
  stagePlaylist.checked |= bit;
  char by[StageFactBytes + 64] = "";
  if (own.facts.author[0])
    FormatTranslated(by, sizeof by, Translatable("作: %s"), own.facts.author);
  SetPlayNote(own.facts.title[0] ? own.facts.title : own.name, by);
  // A save cut short since the stage was chosen is finished first.
  char why[PlayerPathLength + 512];
  if (!FinishOwnPairSave(stagePlaylist.folder, own.name, why, sizeof why)) {
    fprintf(stderr, "spellrun: %s cannot be played: %s\n", Show(tiles).text, why);
    return false;
  }
  // Tiles come first because the check of the enemies looks at them; if they fail, the enemy file
  // is not read.
  bool read = ReadCheckedFile(tiles, StageTileFile, playlistGrids.tiles, check);
  read = read && ReadCheckedFile(placement, StagePlacementFile, playlistGrids.placement, check);
  if (!read) {
    memset(playlistGrids.tiles, 0, sizeof playlistGrids.tiles);
    memset(playlistGrids.placement, 0, sizeof playlistGrids.placement);
  }
  return read;
}

void SetPlayNote(const char* first, const char* second) {
  // The reset also clears started, so a new note gets its full time even while an older one is
  // showing. A null line becomes an empty one, which is not drawn.
  playNote = PlayNote{};
  snprintf(playNote.lines[0], PlayNoteBytes, "%s", first ? first : "");
  snprintf(playNote.lines[1], PlayNoteBytes, "%s", second ? second : "");
  playNote.set = 1;
}

void ForgetPlayNote() { playNote = PlayNote{}; }

namespace {

// A line cut, between UTF-8 characters, to what the screen shows.
void DrawCentredLine(const char* text, int32_t y) {
  // The 4 extra bytes hold the "..." and the NUL.
  char line[PlayNoteBytes + 4];
  int32_t length = static_cast<int32_t>(strlen(text));
  snprintf(line, sizeof line, "%s", text);
  while (length > 0 && TextWidthInFont(line, menuFont) > ScreenWidth - 24) {
    do {
      // text[length] is the first byte cut off, so stepping back goes on while it is a
      // continuation byte (binary 10xxxxxx). Cutting a final "作", bytes E4 BD 9C, takes three
      // steps and stops at E4.
      length--;
    } while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80);
    // Cut afresh from text each time, not from line, so the dots do not pile up.
    snprintf(line, sizeof line, "%.*s...", static_cast<int>(length), text);
  }
  const Colour white = RgbColor(255, 255, 255);
  SetBlend(BlendAlpha, 150);
  const int width = TextWidthInFont(line, menuFont);
  // The text is at most ScreenWidth - 24 wide once cut to fit, so with 8 pixels more on each side
  // the box stays 4 pixels from the screen's edges.
  FillBox((ScreenWidth - width) / 2 - 8, y - 2, (ScreenWidth + width) / 2 + 8, y + 34,
          RgbColor(0, 0, 0), 1);
  // Blending goes off again before the text, so just the box is see-through.
  SetBlend(BlendNone, 0);
  DrawTextInFont((ScreenWidth - width) / 2, y, line, white, menuFont, 0, 0);
}

}  // namespace

void DrawPlayNote() {
  if (!playNote.set) return;
  // The time starts at the first drawing, so what passes between loading the stage and its first
  // picture does not shorten the note.
  if (!playNote.started) {
    playNote.started = 1;
    playNote.shownFromMs = nowMs;
  }
  if (MsSince(playNote.shownFromMs) > PlaylistTitleMs) return;
  for (int32_t i = 0; i < 2; i++) {
    if (playNote.lines[i][0]) DrawCentredLine(playNote.lines[i], 60 + 40 * i);
  }
}

namespace {

// Indexed by the look's number, with an unused place at 0. The names are stored untranslated and
// LookName translates at each call.
const char* const lookNames[LastStage + 1] = {
    "",
    Translatable("草原"),
    Translatable("夕方の丘"),
    Translatable("夕暮れの城"),
    Translatable("凍った山々"),
    Translatable("砂漠の遺跡"),
    Translatable("地下牢"),
    Translatable("火山"),
};

}  // namespace

const char* LookName(int32_t look) {
  // A look outside 1 to LastStage, such as 0, gets the name of look 1.
  return Translated(lookNames[look >= 1 && look <= LastStage ? look : 1]);
}
