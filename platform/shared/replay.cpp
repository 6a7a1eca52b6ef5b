// Replay files and the feed that plays or records one. Shared by the real and
// the headless platform; reading a file allocates once, before play starts,
// and recording writes through a fixed buffer.
#include "platform/shared/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/shared/platform_rules.h"

// The key, bit and letter conversions all walk this table, so one row keeps them in step. Its
// order is the order letters are written in: left and jump held together come out as "LJ".
const ReplayKey replayKeys[ReplayKeyCount] = {
    {ActLeft, 'L', KeyLeft}, {ActRight, 'R', KeyRight}, {ActUp, 'U', KeyUp},
    {ActDown, 'D', KeyDown}, {ActJump, 'J', KeyX},      {ActFire, 'F', KeyS},
    {ActWind, 'W', KeyC},    {ActIce, 'I', KeyZ},       {ActSpare, 'S', KeyLeftControl},
};

// Only a byte of exactly 1 counts as down, and keys outside the table leave no trace in the
// result.
uint16_t ActionsOfKeys(const char* keys) {
  uint16_t actions = 0;
  for (const ReplayKey& k : replayKeys)
    if (keys[k.key] == 1) actions |= k.action;
  return actions;
}

// Clearing first keeps keys held on the real keyboard from mixing into the pass being played.
void KeysOfActions(uint16_t actions, char* keys) {
  memset(keys, 0, KeyCount);
  for (const ReplayKey& k : replayKeys)
    if (actions & k.action) keys[k.key] = 1;
}

// Stops one byte short of outSize for the NUL, so letters that do not fit are dropped. The result
// counts the characters written, without the NUL.
int ActionLetters(uint16_t actions, char* out, int outSize) {
  int length = 0;
  for (const ReplayKey& k : replayKeys)
    if ((actions & k.action) && length < outSize - 1) out[length++] = k.letter;
  // A pass without keys still needs a word of its own: an empty one would vanish when the line is
  // split at blanks, and the count would be taken for the keys.
  if (length == 0 && outSize > 1) out[length++] = '-';
  if (outSize > 0) out[length] = '\0';
  return length;
}

// The default seed is filled in while hasRandomSeed stays false, so playback reseeds the random
// source only when the file named a seed.
ReplayHeader NewReplayHeader(int32_t startStage) {
  ReplayHeader header = {};
  header.startStage = startStage;
  header.randomSeed = DefaultRandomSeed;
  header.finished = header.frames = header.health = ReplayUnknown;
  return header;
}

// Subtracting two rounded-down times, instead of adding a fixed 16 or 17, keeps the rounding from
// piling up. Passes 1, 2 and 3 give 16, 17 and 17, which add up to 50 ms. The products are 64-bit
// because pass * 1000 would leave 32 bits after about 2.1 million passes.
int32_t SteadyClockStep(int32_t pass) {
  if (pass <= 0) return 0;
  return static_cast<int32_t>(int64_t{pass} * 1000 / 60 - int64_t{pass - 1} * 1000 / 60);
}

namespace {

// Larger files are not replays anyone made: about a week of play.
constexpr off_t MaxReplayBytes = off_t{256} << 20;
// Bounds a run's count both when parsing and when merging, so the writer never makes a count that
// ParseRun refuses.
constexpr int32_t MaxCount = 1 << 30;

void Fail(char* error, int errorSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Callers may pass a null or empty buffer when they want no reason; a longer text is cut to fit
// and still terminated.
void Fail(char* error, int errorSize, const char* format, ...) {
  if (!error || errorSize <= 0) return;
  va_list args;
  va_start(args, format);
  vsnprintf(error, errorSize, format, args);
  va_end(args);
}

// The whole file in one buffer, NUL-terminated; null when it cannot be read.
char* ReadWholeFile(const char* path, char* error, int errorSize) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the check for a
  // regular file could turn it down.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Fail(error, errorSize, "cannot open it: %s", strerror(errno));
    return nullptr;
  }
  struct stat info;
  char* text = nullptr;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    Fail(error, errorSize, "not a regular file");
  } else if (info.st_size > MaxReplayBytes) {
    Fail(error, errorSize, "larger than %lld bytes", static_cast<long long>(MaxReplayBytes));
  } else if ((text = static_cast<char*>(malloc(info.st_size + 1)))) {
    off_t got = 0;
    // A read may return less than was asked, so each goes on from got, and one interrupted by a
    // signal is repeated. End of file or another error ends the loop, and the NUL goes after the
    // bytes that really arrived.
    while (got < info.st_size) {
      ssize_t n = read(fd, text + got, info.st_size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    text[got] = '\0';
  }
  close(fd);
  return text;
}

// The whole word must be a number within low to high; otherwise *value is left alone. The empty
// word is refused first because strtoll would make it 0, as with a bare "p" in a run line. errno
// is cleared because strtoll sets it on overflow but does not reset it.
bool ParseInt(const char* word, long long low, long long high, long long* value, int base = 10) {
  if (!*word) return false;
  char* end = nullptr;
  errno = 0;
  long long v = strtoll(word, &end, base);
  if (errno || *end || v < low || v > high) return false;
  *value = v;
  return true;
}

// Letters may come in any order and repeats change nothing. '-' counts only as the whole word:
// "L-" fails, since no row of the table has that letter.
bool ParseActions(const char* word, uint16_t* actions) {
  *actions = 0;
  if (strcmp(word, "-") == 0) return true;
  for (const char* c = word; *c; c++) {
    const ReplayKey* found = nullptr;
    for (const ReplayKey& k : replayKeys)
      if (k.letter == *c) found = &k;
    if (!found) return false;
    *actions |= found->action;
  }
  return *word != '\0';
}

// Splits a line into at most `most` words; false when it has more.
int SplitWords(char* line, char** words, int most) {
  // The words point into the line itself, which is cut up with NULs, so they last only as long as
  // its buffer. '\r' counts as a blank, which lets files with CRLF line ends through.
  int count = 0;
  for (char* c = line; *c;) {
    while (*c == ' ' || *c == '\t' || *c == '\r') c++;
    if (!*c) break;
    // Returns -1 and not 0, because the reader takes 0 for a blank line.
    if (count == most) return -1;
    words[count++] = c;
    while (*c && *c != ' ' && *c != '\t' && *c != '\r') c++;
    // Steps over the blank only if there is one; at the end of the line this would carry c past
    // the terminator.
    if (*c) *c++ = '\0';
  }
  return count;
}

// "LJ 12 p1f t20" gives left and jump, count 12, padBits 0x1f and clockStep 20. The defaults are
// set first, so the optional words may be missing or swapped, and a repeated one overrides the
// earlier. On false the run may be partly filled.
bool ParseRun(char** words, int count, ReplayRun* run) {
  long long value = 0;
  if (count < 2 || !ParseActions(words[0], &run->actions) ||
      !ParseInt(words[1], 1, MaxCount, &value)) {
    return false;
  }
  run->count = static_cast<int32_t>(value);
  run->padBits = 0;
  run->clockStep = SteadyClock;
  for (int i = 2; i < count; i++) {
    if (words[i][0] == 'p' && ParseInt(words[i] + 1, 0, 0xFFFF, &value, 16)) {
      run->padBits = static_cast<uint16_t>(value);
    } else if (words[i][0] == 't' &&
               ParseInt(words[i] + 1, -(1LL << 31), (1LL << 31) - 1, &value)) {
      run->clockStep = static_cast<int32_t>(value);
    } else {
      return false;
    }
  }
  return true;
}

// Needs at least one word. Entries may come in any order, and a repeated one replaces the earlier
// value. A title start is stored as 0 and stages begin at 1, which leaves -1 to mean that no start
// line was seen.
bool ParseHeaderLine(char** words, int count, ReplayHeader* header) {
  long long value = 0;
  const char* name = words[0];
  if (count == 2 && strcmp(name, "start") == 0 && strcmp(words[1], "title") == 0) {
    header->startStage = 0;
    return true;
  }
  if (count == 3 && strcmp(name, "start") == 0 && strcmp(words[1], "stage") == 0 &&
      ParseInt(words[2], 1, 1 << 20, &value)) {
    header->startStage = static_cast<int32_t>(value);
    return true;
  }
  if (count != 2) return false;
  if (strcmp(name, "random") == 0 && ParseInt(words[1], 0, UINT32_MAX, &value)) {
    header->randomSeed = static_cast<uint32_t>(value);
    // Every 32-bit value is a valid seed, so its presence needs a flag of its own.
    header->hasRandomSeed = true;
  } else if (strcmp(name, "clock") == 0 && ParseInt(words[1], INT32_MIN, INT32_MAX, &value)) {
    header->firstClock = static_cast<int32_t>(value);
  } else if (strcmp(name, "finished") == 0 && ParseInt(words[1], 0, 1, &value)) {
    header->finished = static_cast<int32_t>(value);
  } else if (strcmp(name, "frames") == 0 && ParseInt(words[1], 0, INT32_MAX, &value)) {
    header->frames = static_cast<int32_t>(value);
  } else if (strcmp(name, "health") == 0 && ParseInt(words[1], INT32_MIN, INT32_MAX, &value)) {
    header->health = static_cast<int32_t>(value);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Goes line by line through three stages: the version line, header entries until "keys", then runs
// until "end". The sink gets runs before the rest of the file is checked, so a caller must throw
// them away when this returns false. A null sink just checks the file.
bool ReadReplayFile(const char* path, ReplayHeader* header, ReplayRunSink sink, void* context,
                    char* error, int errorSize) {
  *header = NewReplayHeader(-1);
  char* text = ReadWholeFile(path, error, errorSize);
  if (!text) return false;
  bool versioned = false, inKeys = false, ok = true;
  int number = 0;
  for (char* line = text; ok && line;) {
    // The next line is found before this one is split, since splitting writes NULs into the text.
    // A null next marks the last line.
    char* next = strchr(line, '\n');
    if (next) *next++ = '\0';
    number++;
    char* words[8];
    // A '#' starts a comment only as the very first character; after a blank it is read as a word.
    int count = line[0] == '#' ? 0 : SplitWords(line, words, 8);
    if (count < 0) {
      Fail(error, errorSize, "line %d: too many words", number), ok = false;
    } else if (count == 0) {
      // blank or comment
    } else if (!versioned) {
      long long version = 0;
      // Any positive version is accepted here, so a replay of another version gets its own message
      // below.
      versioned = count == 3 && strcmp(words[0], "spellrun") == 0 &&
                  strcmp(words[1], "replay") == 0 && ParseInt(words[2], 1, INT32_MAX, &version);
      if (!versioned) {
        Fail(error, errorSize, "line %d: not a Spellrun replay (expected \"spellrun replay %d\")",
             number, ReplayVersion);
        ok = false;
      } else if (version != ReplayVersion) {
        Fail(error, errorSize, "replay version %lld; this game reads version %d", version,
             ReplayVersion);
        ok = false;
      }
    } else if (header->hasEnd) {
      // Blank lines and comments were let through above, so only real entries after the end line
      // are faults.
      Fail(error, errorSize, "line %d: nothing may follow the end line", number);
      ok = false;
    } else if (inKeys && strcmp(words[0], "end") == 0) {
      // Tested before the runs, where "end" would fail as a word of key letters. The pass count is
      // stored as given and is not compared with the runs read.
      long long passes = 0, digest = 0;
      header->hasEnd = count == 3 && ParseInt(words[1], 0, INT32_MAX, &passes) &&
                       ParseInt(words[2], 0, UINT32_MAX, &digest, 16);
      if (!header->hasEnd) {
        Fail(error, errorSize, "line %d: expected end PASSES DIGEST", number);
        ok = false;
      }
      header->endPasses = static_cast<int32_t>(passes);
      header->endDigest = static_cast<uint32_t>(digest);
    } else if (inKeys) {
      ReplayRun run;
      if (!ParseRun(words, count, &run)) {
        Fail(error, errorSize, "line %d: expected KEYS COUNT [pPAD] [tSTEP]", number);
        ok = false;
      } else if (sink) {
        sink(run, context);
      }
    } else if (count == 1 && strcmp(words[0], "keys") == 0) {
      // From here on each line is a run or the end; a header entry such as "frames 10" now fails
      // as a run.
      inKeys = true;
    } else if (!ParseHeaderLine(words, count, header)) {
      Fail(error, errorSize, "line %d: unknown or malformed entry \"%s\"", number, words[0]);
      ok = false;
    }
    line = next;
  }
  free(text);
  // Checked only when no line failed, so the first reason is kept. An empty file ends up here.
  if (ok && (!versioned || header->startStage < 0 || !inKeys)) {
    Fail(error, errorSize, "incomplete: needs the version line, a start line and keys");
    ok = false;
  }
  return ok;
}

// ---- writing ----

namespace {

// A write may take only part of the buffer, so the loop goes on from done. A failure sets failed,
// which ends the loop; the buffer is emptied either way.
void Flush(ReplayWriter* w) {
  for (int done = 0; done < w->used && !w->failed;) {
    ssize_t n = write(w->file, w->buffer + done, w->used - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) w->failed = true;
    done += n > 0 ? static_cast<int>(n) : 0;
  }
  w->used = 0;
}

void Append(ReplayWriter* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(ReplayWriter* w, const char* format, ...) {
  // After a failed write everything further is dropped; failed stays set until the next open, so
  // closing can report it.
  if (w->file < 0 || w->failed) return;
  // Flushing while 128 bytes are still free keeps run lines whole. The header's comment text is
  // longer than that and fits because it goes out near the start of the buffer.
  if (static_cast<int>(sizeof w->buffer) - w->used < 128) Flush(w);
  va_list args;
  va_start(args, format);
  int n = vsnprintf(w->buffer + w->used, sizeof w->buffer - w->used, format, args);
  va_end(args);
  // vsnprintf returns the length it wanted, not what it stored. When text is cut, used grows by
  // the room less one, so the next text overwrites the NUL.
  if (n > 0)
    w->used += n < static_cast<int>(sizeof w->buffer) - w->used
                   ? n
                   : static_cast<int>(sizeof w->buffer) - w->used - 1;
}

// Five steady passes of left and jump with pad bits 0x10 become "LJ 5 p10". Pad bits of zero and a
// steady clock are left out, matching the defaults ParseRun starts from.
void WritePending(ReplayWriter* w) {
  if (!w->havePending) return;
  char letters[ReplayKeyCount + 2];
  ActionLetters(w->pending.actions, letters, sizeof letters);
  Append(w, "%s %d", letters, w->pending.count);
  if (w->pending.padBits) Append(w, " p%x", w->pending.padBits);
  if (w->pending.clockStep != SteadyClock) Append(w, " t%d", w->pending.clockStep);
  Append(w, "\n");
  w->havePending = false;
}

}  // namespace

bool OpenReplayWriter(ReplayWriter* w, const char* path) {
  w->failed = false;
  w->havePending = false;
  w->used = 0;
  w->file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return w->file >= 0;
}

// The reader fixes the frame of this order: the version line must come before any other entry, and
// "keys" must close the header.
void WriteReplayHeader(ReplayWriter* w, const ReplayHeader& header) {
  Append(w, "spellrun replay %d\n", ReplayVersion);
  Append(w,
         "# Keys per pass: L R U D arrows, J jump, F fire, W wind, I ice, S spare, - none;\n"
         "# then how many passes, pPAD the pad bits in hex, tSTEP the clock's step in ms.\n");
  if (header.startStage > 0) {
    Append(w, "start stage %d\n", header.startStage);
  } else {
    Append(w, "start title\n");
  }
  if (header.hasRandomSeed) Append(w, "random %u\n", header.randomSeed);
  Append(w, "clock %d\n", header.firstClock);
  if (header.finished != ReplayUnknown) Append(w, "finished %d\n", header.finished);
  if (header.frames != ReplayUnknown) Append(w, "frames %d\n", header.frames);
  if (header.health != ReplayUnknown) Append(w, "health %d\n", header.health);
  Append(w, "keys\n");
}

// A pass stays in pending until a different one arrives or the writer is closed, so the file lags
// behind the calls. A run that reaches MaxCount is written and a new one started.
void WriteReplayPass(ReplayWriter* w, uint16_t actions, uint16_t padBits, int32_t clockStep) {
  ReplayRun& p = w->pending;
  if (w->havePending && p.actions == actions && p.padBits == padBits && p.clockStep == clockStep &&
      p.count < MaxCount) {
    p.count++;
    return;
  }
  WritePending(w);
  // p refers to w->pending itself, so the old run has to be written out before this line replaces
  // it.
  p = {actions, padBits, clockStep, 1};
  w->havePending = true;
}

// The pending run must reach the buffer before the flush. The result of close counts too, as some
// write errors show up only there. A writer already closed gives false.
bool CloseReplayWriter(ReplayWriter* w) {
  if (w->file < 0) return false;
  WritePending(w);
  Flush(w);
  bool ok = !w->failed && close(w->file) == 0;
  w->file = -1;
  return ok;
}

// ---- the feed ----

namespace {

// FeedOff is zero, so resetting with Feed{} also switches the feed off.
enum FeedMode { FeedOff, FeedPlaying, FeedRecording };

struct Feed {
  FeedMode mode;
  ReplayHeader header;
  // playback: every pass, the stage-start pass of a stage replay first
  ReplayRun* runs;  // runs[0] is that stage-start pass, used by stage replays only
  int32_t runCount, runCapacity;
  int32_t run, usedOfRun;  // the pass being served
  // both
  int32_t pass;  // passes begun
  int32_t lastClock;
  uint16_t actions, padBits;
  // Used by recording alone: the step of the pass in progress, held until that pass is written.
  int32_t clockStep;
};

Feed feed;
// File starts at -1 because 0 is a real descriptor; until a recording opens one, Append does
// nothing.
ReplayWriter recorder = {-1, false, false, {}, 0, {}};

// Capacity doubles from 1024. If realloc fails the old array is still valid and still held by
// feed.runs, so ForgetRuns can free it.
bool AddRun(const ReplayRun& run) {
  if (feed.runCount == feed.runCapacity) {
    int32_t capacity = feed.runCapacity ? feed.runCapacity * 2 : 1024;
    void* grown = realloc(feed.runs, sizeof(ReplayRun) * capacity);
    if (!grown) return false;
    feed.runs = static_cast<ReplayRun*>(grown);
    feed.runCapacity = capacity;
  }
  feed.runs[feed.runCount++] = run;
  return true;
}

// A sink cannot stop the reader, so a failure is noted in the caller's flag, which later successes
// do not set back.
void CollectRun(const ReplayRun& run, void* ok) {
  if (!AddRun(run)) *static_cast<bool*>(ok) = false;
}

// Must run before feed is reset while runs are held, or the pointer to them would be lost.
void ForgetRuns() {
  free(feed.runs);
  feed.runs = nullptr;
  feed.runCount = feed.runCapacity = 0;
}

// The clock of the coming pass: the first reads the header's clock, each
// later one moves on by its step.
int32_t NextClock(int32_t step) {
  // No pass came before the first, so its step is ignored.
  if (feed.pass == 0) return feed.header.firstClock;
  // With a first clock of 100 and steady passes this gives 100, 116, 133, 150. The sum below is
  // unsigned so that a clock passing the 32-bit limit wraps instead of overflowing.
  int32_t moved = step == SteadyClock ? SteadyClockStep(feed.pass) : step;
  return static_cast<int32_t>(static_cast<uint32_t>(feed.lastClock) + static_cast<uint32_t>(moved));
}

}  // namespace

// Whatever was playing or being recorded ends first, even if the new file then proves unreadable.
bool StartPlayback(const char* path, char* error, int errorSize) {
  StopReplay();
  // The stage-start pass takes index 0 before the header is known; a title replay skips it by
  // starting at run 1.
  bool ok = AddRun({0, 0, SteadyClock, 1});
  ReplayHeader header;
  if (!ReadReplayFile(path, &header, CollectRun, &ok, error, errorSize) || !ok) {
    if (!ok) Fail(error, errorSize, "too long to hold in memory");
    ForgetRuns();
    return false;
  }
  feed.mode = FeedPlaying;
  feed.header = header;
  feed.run = header.startStage > 0 ? 0 : 1;
  return true;
}

bool RecordingActive() { return feed.mode == FeedRecording; }

int32_t ReplayPassesRun() { return feed.pass; }

// With no pass begun the header is still unwritten, so it goes out now. Otherwise the last pass is
// still held in feed and must be added, and its run written, before the end line. Three passes
// with digest 0x1f end in "end 3 0000001f".
bool FinishRecording(uint32_t playDigest) {
  if (feed.mode != FeedRecording) return false;
  if (feed.pass == 0) WriteReplayHeader(&recorder, feed.header);
  if (feed.pass > 0) WriteReplayPass(&recorder, feed.actions, feed.padBits, feed.clockStep);
  WritePending(&recorder);
  Append(&recorder, "end %d %08x\n", feed.pass, playDigest);
  bool ok = CloseReplayWriter(&recorder);
  feed = Feed{};
  return ok;
}

bool PlaybackActive() { return feed.mode == FeedPlaying; }

// Turns true at the clock read of the last pass, whose keys and pad bits are still to be read from
// feed.
bool PlaybackDone() { return feed.mode == FeedPlaying && feed.run >= feed.runCount; }

// Refers to the feed's own header, which StopReplay resets; copy it to keep it longer.
const ReplayHeader& PlaybackHeader() { return feed.header; }

bool StartRecording(const char* path, int32_t startStage) {
  StopReplay();
  // The file is made now, so a path that cannot be written is known at once;
  // its header follows when the first pass shows the clock and the seed.
  if (!OpenReplayWriter(&recorder, path)) return false;
  feed.mode = FeedRecording;
  // A zeroed feed would give the first pass a step of 0 and write a needless "t0".
  feed.clockStep = SteadyClock;
  feed.header = NewReplayHeader(startStage);
  feed.header.hasRandomSeed = true;
  return true;
}

// Unlike FinishRecording this writes no end line. It gives true when nothing was being recorded.
bool StopReplay() {
  bool ok = true;
  if (feed.mode == FeedRecording) {
    if (feed.pass == 0) WriteReplayHeader(&recorder, feed.header);
    if (feed.pass > 0) WriteReplayPass(&recorder, feed.actions, feed.padBits, feed.clockStep);
    ok = CloseReplayWriter(&recorder);
  }
  ForgetRuns();
  feed = Feed{};
  return ok;
}

int ReplayClock(int liveMs) {
  if (feed.mode == FeedPlaying) {
    // Once the runs are used up the live clock is returned and the pass count stands still.
    if (feed.run >= feed.runCount) return liveMs;
    const ReplayRun& run = feed.runs[feed.run];
    int32_t clock = NextClock(run.clockStep);
    // Seeding at the first clock read makes the run independent of random numbers drawn before it.
    if (feed.pass == 0 && feed.header.hasRandomSeed) SeedRandomSource(feed.header.randomSeed);
    feed.actions = run.actions;
    feed.padBits = run.padBits;
    feed.lastClock = clock;
    feed.pass++;
    // A run of count 3 is served with usedOfRun at 0, 1 and 2, then the next run begins.
    if (++feed.usedOfRun >= run.count) feed.run++, feed.usedOfRun = 0;
    return clock;
  }
  if (feed.mode == FeedRecording) {
    if (feed.pass == 0) {
      feed.header.firstClock = liveMs;
      feed.header.randomSeed = RandomSourceState();
      WriteReplayHeader(&recorder, feed.header);
    } else {
      // Writes the pass before this one, since its keys and pad bits arrived only after its own
      // clock read. It must come before clockStep and the inputs are overwritten below.
      WriteReplayPass(&recorder, feed.actions, feed.padBits, feed.clockStep);
      int32_t step = static_cast<int32_t>(static_cast<uint32_t>(liveMs) -
                                          static_cast<uint32_t>(feed.lastClock));
      // At pass 2 a step of 17 ms is the steady one and is stored as SteadyClock; a step of 20 is
      // kept and written as "t20".
      feed.clockStep = step == SteadyClockStep(feed.pass) ? SteadyClock : step;
    }
    // Cleared so that a pass which never reads the keyboard or the pad is recorded with nothing
    // held, not with the inputs of the pass before.
    feed.actions = 0;
    feed.padBits = 0;
    feed.lastClock = liveMs;
    feed.pass++;
  }
  return liveMs;
}

// Works on the pass that ReplayClock began, so the clock has to be read first. Playback overwrites
// the caller's array, while recording only looks at it.
void ReplayKeyboard(char* keys) {
  if (feed.mode == FeedPlaying) {
    KeysOfActions(feed.actions, keys);
  } else if (feed.mode == FeedRecording) {
    feed.actions = ActionsOfKeys(keys);
  }
}

int ReplayPadBits(int liveBits) {
  // The live pad is ignored during playback; these bits were set by the clock read of this pass.
  if (feed.mode == FeedPlaying) return feed.padBits;
  if (feed.mode == FeedRecording) feed.padBits = static_cast<uint16_t>(liveBits);
  return liveBits;
}
