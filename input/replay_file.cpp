// Replay files, read line by line and written run by run, in fixed buffers.
#include "input/replay_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "input/input.h"

// Turns replay text into a header and a series of runs, and turns passes back into such text.
// OpenReplay reads as far as the keys line, then NextReplayRun is called until it stops returning
// 1; both draw on NextLine and share the buffer position, line number and pass total in one
// ReplayReader. ReadReplayFile drives that whole sequence. For writing, a ReplayWriter holds one
// pending run that grows while passes are equal, and a speed or end line pushes it out first to
// keep the order of play.
ReplayHeader NewReplayHeader(int32_t startStage) {
  ReplayHeader header = {};
  header.startStage = startStage;
  header.speed = header.slowestSpeed = FullPace;
  header.randomSeed = 0;
  header.finished = header.frames = header.health = ReplayUnknown;
  header.rules = ReplayUnknown;
  return header;
}

// Subtracts two rounded-down clock readings, so rounding errors never add up: passes 1, 2 and 3
// give 16, 17 and 17 ms, together 50, and 60 passes give exactly 1000. A fixed step of 16 or 17
// would drift.
int32_t SteadyClockStep(int64_t pass) {
  if (pass <= 0) return 0;
  return static_cast<int32_t>(pass * 1000 / 60 - (pass - 1) * 1000 / 60);
}

int ActionLetters(uint16_t actions, char* out, int outSize) {
  int length = 0;
  for (const ActionKey& a : actionKeys)
    if ((actions & a.action) && length < outSize - 1) out[length++] = a.letter;
  // The reader splits lines at blanks, so an empty word would vanish and the count would be taken
  // for the keys.
  if (length == 0 && outSize > 1) out[length++] = '-';
  if (outSize > 0) out[length] = '\0';
  return length;
}

// Order and repeats make no difference, as each letter's bit is or-ed in. On false, *actions may
// already hold the letters before the unknown one.
bool ParseActionLetters(const char* letters, uint16_t* actions) {
  *actions = 0;
  if (strcmp(letters, "-") == 0) return true;
  for (const char* c = letters; *c; c++) {
    const ActionKey* found = nullptr;
    for (const ActionKey& a : actionKeys)
      if (a.letter == *c) found = &a;
    if (!found) return false;
    *actions |= found->action;
  }
  return *letters != '\0';
}

namespace {

// Accepts a number only when it fills the whole word and lies from low to high. Otherwise *value
// stays as it was, so callers can try again with the same variable.
bool ParseInt(const char* word, long long low, long long high, long long* value, int base = 10) {
  if (!*word || *word == '+' || *word == ' ') return false;
  char* end = nullptr;
  // strtoll reports overflow through errno but does not clear it on success, so an old error would
  // look like a failure.
  errno = 0;
  long long v = strtoll(word, &end, base);
  if (errno || *end || v < low || v > high) return false;
  *value = v;
  return true;
}

// Splits a line into at most `most` words; -1 when it has more.
int SplitWords(char* line, char** words, int most) {
  int count = 0;
  for (char* c = line; *c;) {
    while (*c == ' ' || *c == '\t' || *c == '\r') c++;
    if (!*c) break;
    if (count == most) return -1;
    words[count++] = c;
    while (*c && *c != ' ' && *c != '\t' && *c != '\r') c++;
    // Ends the word in place. The words point into the line buffer and last only as long as the
    // line does.
    if (*c) *c++ = '\0';
  }
  return count;
}

// A word of the file, made safe for a terminal, for a message.
constexpr int ShownLength = 4 * 40 + 1;
const char* Shown(const char* word, char* shown) {
  // At most 40 bytes of the word are shown; ShownLength has four characters for each, plus the
  // terminator.
  EscapeForTerminal(word, static_cast<int>(strnlen(word, 40)), shown, ShownLength);
  return shown;
}

// Takes KEYS and COUNT, then up to two extras in either order: "- 60 p1f t20" gives no actions,
// count 60, padBits 31 and clockStep 20. On false the run may be partly filled and must not be
// used.
bool ParseRun(char** words, int count, ReplayRun* run) {
  long long value = 0;
  if (count < 2 || count > 4 || !ParseActionLetters(words[0], &run->actions) ||
      !ParseInt(words[1], 1, INT32_MAX, &value)) {
    return false;
  }
  run->count = static_cast<int32_t>(value);
  run->padBits = 0;
  run->clockStep = SteadyClock;
  bool havePad = false, haveStep = false;
  for (int i = 2; i < count; i++) {
    // The flag sends a second p word to the failure branch, so it cannot silently replace the
    // first.
    if (words[i][0] == 'p' && !havePad && ParseInt(words[i] + 1, 0, 0xFFFF, &value, 16)) {
      run->padBits = static_cast<uint16_t>(value);
      havePad = true;
    } else if (words[i][0] == 't' && !haveStep &&
               ParseInt(words[i] + 1, INT32_MIN, INT32_MAX, &value)) {
      run->clockStep = static_cast<int32_t>(value);
      haveStep = true;
    } else {
      return false;
    }
  }
  return true;
}

// "speed P", P a pace in percent: the pace, noted as the slowest when it is,
// or -1 with the reason.
int32_t ParseSpeed(char** words, int count, ReplayHeader* header, char* error, int errorSize,
                   int line) {
  long long value = 0;
  if (count != 2 || !ParseInt(words[1], SlowestPace, FullPace, &value)) {
    FormatInto(error, errorSize, "line %d: expected speed P, the pace from %d to %d percent", line,
               SlowestPace, FullPace);
    return -1;
  }
  // Starts at FullPace and only goes down: 80, 60, 90 leaves 60.
  if (value < header->slowestSpeed) header->slowestSpeed = static_cast<int32_t>(value);
  return static_cast<int32_t>(value);
}

bool ParseHeaderLine(char** words, int count, ReplayHeader* header, char* error, int errorSize,
                     int line) {
  long long value = 0;
  char shown[ShownLength];
  const char* name = words[0];
  if (strcmp(name, "start") == 0 && count == 2 && strcmp(words[1], "title") == 0) {
    header->startStage = 0;
    return true;
  }
  if (strcmp(name, "start") == 0 && count == 3 && strcmp(words[1], "stage") == 0) {
    if (!ParseInt(words[2], 1, LastStage, &value)) {
      FormatInto(error, errorSize, "line %d: the game has stages 1 to %d, not \"%s\"", line,
                 LastStage, Shown(words[2], shown));
      return false;
    }
    header->startStage = static_cast<int32_t>(value);
    return true;
  }
  if (strcmp(name, "speed") == 0) {
    header->speed = ParseSpeed(words, count, header, error, errorSize, line);
    return header->speed > 0;
  }
  // The entries below take exactly one value. A known name with a bad value matches no later
  // branch either and ends in the same message as an unknown name.
  bool ok = count == 2;
  if (ok && strcmp(name, "random") == 0 && ParseInt(words[1], 0, UINT32_MAX, &value)) {
    header->randomSeed = static_cast<uint32_t>(value);
    header->hasRandomSeed = true;
  } else if (ok && strcmp(name, "clock") == 0 && ParseInt(words[1], INT32_MIN, INT32_MAX, &value)) {
    header->firstClock = static_cast<int32_t>(value);
  } else if (ok && strcmp(name, "finished") == 0 && ParseInt(words[1], 0, 1, &value)) {
    header->finished = static_cast<int32_t>(value);
  } else if (ok && strcmp(name, "frames") == 0 && ParseInt(words[1], 0, INT32_MAX, &value)) {
    header->frames = static_cast<int32_t>(value);
  } else if (ok && strcmp(name, "stage-id") == 0 && IsSha256Hex(words[1])) {
    memcpy(header->stageId, words[1], sizeof header->stageId);
  } else if (ok && strcmp(name, "rules") == 0 && ParseInt(words[1], 1, INT32_MAX, &value)) {
    header->rules = static_cast<int32_t>(value);
  } else if (ok && strcmp(name, "health") == 0 &&
             ParseInt(words[1], INT32_MIN, INT32_MAX, &value)) {
    header->health = static_cast<int32_t>(value);
  } else {
    FormatInto(error, errorSize, "line %d: unknown or malformed entry \"%s\"", line,
               Shown(name, shown));
    return false;
  }
  return true;
}

// The next line of the file, NUL-terminated in place: 1, 0 at the end of the
// file, -1 with the reason for a line too long or holding a NUL byte.
int NextLine(ReplayReader* r, char** line, char* error, int errorSize) {
  // Each turn hands out a line already in the buffer or reads more and looks again. The line
  // points into the buffer, so it is valid only until the next call.
  for (;;) {
    char* from = r->buffer + r->start;
    int unread = r->end - r->start;
    char* newline = static_cast<char*>(memchr(from, '\n', unread));
    // A last line without a newline is accepted only once the end of the file is known; until then
    // its rest may be unread.
    if (newline || (r->atEndOfFile && unread > 0)) {
      int length = newline ? static_cast<int>(newline - from) : unread;
      if (length > MaxReplayLine) break;
      r->line++;
      if (memchr(from, '\0', length)) {
        FormatInto(error, errorSize, "line %d holds a NUL byte", r->line);
        return -1;
      }
      from[length] = '\0';  // the buffer has room past a full last line
      r->start += newline ? length + 1 : length;
      *line = from;
      return 1;
    }
    if (r->atEndOfFile) return 0;
    // Stopping here means at most 256 bytes are kept, which leaves the read at least 767 bytes of
    // room. With no room, read would return 0 and pass for the end of the file.
    if (unread > MaxReplayLine) break;
    memmove(r->buffer, from, unread);
    r->start = 0;
    r->end = unread;
    ssize_t got;
    do {
      got = read(r->file, r->buffer + r->end, sizeof r->buffer - 1 - r->end);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      FormatInto(error, errorSize, "cannot be read: %s", strerror(errno));
      return -1;
    }
    if (got == 0) r->atEndOfFile = true;
    r->end += static_cast<int>(got);
  }
  FormatInto(error, errorSize, "line %d is longer than %d bytes", r->line + 1, MaxReplayLine);
  return -1;
}

}  // namespace

// Leaves the reader just past the keys line. In the loop, got is 1 after stopping at keys, 0 when
// the file ends early and -1 when the reason is already written. On failure the file is closed
// here.
bool OpenReplay(ReplayReader* r, const char* path, char* error, int errorSize) {
  *r = ReplayReader{};
  r->header = NewReplayHeader(-1);
  char why[160];
  r->file = OpenPlayerFile(path, MaxReplayBytes, why, sizeof why);
  if (r->file < 0) {
    FormatInto(error, errorSize, "cannot be read: %s", why);
    return false;
  }
  bool versioned = false;
  char* line = nullptr;
  int got;
  while ((got = NextLine(r, &line, error, errorSize)) == 1) {
    char* words[8];
    int count = line[0] == '#' ? 0 : SplitWords(line, words, 8);
    if (count < 0) {
      FormatInto(error, errorSize, "line %d: too many words", r->line);
      got = -1;
      break;
    }
    if (count == 0) continue;
    if (!versioned) {
      long long version = 0;
      if (count != 3 || strcmp(words[0], "spellrun") != 0 || strcmp(words[1], "replay") != 0 ||
          !ParseInt(words[2], 1, INT32_MAX, &version)) {
        FormatInto(error, errorSize,
                   "line %d: not a Spellrun replay (expected \"spellrun replay %d\")", r->line,
                   ReplayVersion);
        got = -1;
        break;
      }
      if (version != ReplayVersion) {
        FormatInto(error, errorSize, "replay version %lld; this game reads version %d", version,
                   ReplayVersion);
        got = -1;
        break;
      }
      versioned = true;
    } else if (count == 1 && strcmp(words[0], "keys") == 0) {
      r->inKeys = true;
      break;
    } else if (!ParseHeaderLine(words, count, &r->header, error, errorSize, r->line)) {
      got = -1;
      break;
    }
  }
  // The -1 given to NewReplayHeader is still there if no start line came, and an early end of file
  // shows as inKeys being false.
  if (got >= 0 && (!versioned || r->header.startStage < 0 || !r->inKeys)) {
    FormatInto(error, errorSize, "incomplete: needs the version line, a start line and keys");
    got = -1;
  }
  if (got < 0) {
    CloseReplay(r);
    return false;
  }
  return true;
}

// Hands out one run per call, already added to r->passes. After the end line it reads on to the
// end of the file, so stray text there is still caught.
int NextReplayRun(ReplayReader* r, ReplayRun* run, char* error, int errorSize) {
  if (r->file < 0) return 0;
  char* line = nullptr;
  int got;
  while ((got = NextLine(r, &line, error, errorSize)) == 1) {
    char* words[8];
    int count = line[0] == '#' ? 0 : SplitWords(line, words, 8);
    if (count == 0) continue;
    if (r->ended) {
      FormatInto(error, errorSize, "line %d: nothing may follow the end line", r->line);
      return -1;
    }
    if (count < 0) {
      FormatInto(error, errorSize, "line %d: too many words", r->line);
      return -1;
    }
    if (strcmp(words[0], "end") == 0) {
      long long passes = 0, digest = 0;
      if (count != 3 || !ParseInt(words[1], 0, MaxReplayPasses, &passes) || strlen(words[2]) != 8 ||
          !ParseInt(words[2], 0, UINT32_MAX, &digest, 16)) {
        FormatInto(error, errorSize, "line %d: expected end PASSES DIGEST (8 hex digits)", r->line);
        return -1;
      }
      // Runs of 60 and 40 passes need "end 100", so a missing run line shows up here.
      if (passes != r->passes) {
        FormatInto(error, errorSize,
                   "line %d: the end line counts %lld passes, the lines above %lld", r->line,
                   passes, static_cast<long long>(r->passes));
        return -1;
      }
      r->header.hasEnd = true;
      r->header.endPasses = passes;
      r->header.endDigest = static_cast<uint32_t>(digest);
      r->ended = true;
      continue;  // only comments and blank lines may follow
    }
    if (strcmp(words[0], "speed") == 0) {
      if (ParseSpeed(words, count, &r->header, error, errorSize, r->line) < 0) return -1;
      continue;
    }
    if (!ParseRun(words, count, run)) {
      FormatInto(error, errorSize, "line %d: expected KEYS COUNT [pPAD] [tSTEP]", r->line);
      return -1;
    }
    if (run->count > MaxReplayPasses) {
      FormatInto(error, errorSize,
                 "line %d: a run of %d passes is longer than a day of play (%lld)", r->line,
                 run->count, static_cast<long long>(MaxReplayPasses));
      return -1;
    }
    if (r->passes + run->count > MaxReplayPasses) {
      FormatInto(error, errorSize, "line %d: more than %lld passes in all, a day of play", r->line,
                 static_cast<long long>(MaxReplayPasses));
      return -1;
    }
    r->passes += run->count;
    return 1;
  }
  return got;
}

void CloseReplay(ReplayReader* r) {
  if (r->file >= 0) close(r->file);
  r->file = -1;
}

// Runs reach the sink as they are read, so a fault late in the file comes after earlier runs were
// handed on. A caller that wants all or nothing can check first with a null sink.
bool ReadReplayFile(const char* path, ReplayHeader* header, ReplayRunSink sink, void* context,
                    char* error, int errorSize) {
  ReplayReader reader;
  bool ok = OpenReplay(&reader, path, error, errorSize);
  ReplayRun run;
  int got = 0;
  while (ok && (got = NextReplayRun(&reader, &run, error, errorSize)) == 1) {
    if (sink) sink(run, context);
  }
  // The header is copied after the loop because the end line and the slowest pace are filled in
  // while runs are read.
  ok = ok && got == 0;
  *header = reader.header;
  CloseReplay(&reader);
  return ok;
}

// ---- writing ----

namespace {

void Flush(ReplayWriter* w) {
  if (w->used > 0) WritePlayerFile(&w->file, w->buffer, w->used);
  w->used = 0;
}

void Append(ReplayWriter* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(ReplayWriter* w, const char* format, ...) {
  if (!w->open) return;
  // Flushing early keeps short entries whole, since vsnprintf cuts whatever does not fit.
  if (static_cast<int>(sizeof w->buffer) - w->used < 128) Flush(w);
  va_list args;
  va_start(args, format);
  int room = static_cast<int>(sizeof w->buffer) - w->used;
  int n = vsnprintf(w->buffer + w->used, room, format, args);
  va_end(args);
  // vsnprintf returns the length it wanted, so after a cut only room - 1 characters count, without
  // the terminator.
  if (n > 0) w->used += n < room ? n : room - 1;
}

// No actions, 60 passes, pad bits 31 and a step of 20 become "- 60 p1f t20". Zero pad bits and the
// steady clock are left out, as ParseRun assumes them.
void WritePending(ReplayWriter* w) {
  if (!w->havePending) return;
  char letters[ActionCount + 2];
  ActionLetters(w->pending.actions, letters, sizeof letters);
  Append(w, "%s %d", letters, w->pending.count);
  if (w->pending.padBits) Append(w, " p%x", w->pending.padBits);
  if (w->pending.clockStep != SteadyClock) Append(w, " t%d", w->pending.clockStep);
  Append(w, "\n");
  w->havePending = false;
}

}  // namespace

// open is true only once BeginPlayerFile has succeeded; until then Append drops its text.
bool OpenReplayWriter(ReplayWriter* w, const char* path, char* why, int whySize) {
  w->open = false;
  w->havePending = false;
  w->passes = 0;
  w->used = 0;
  w->open = BeginPlayerFile(&w->file, path, why, whySize);
  return w->open;
}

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
  if (header.stageId[0]) Append(w, "stage-id %s\n", header.stageId);
  if (header.rules != ReplayUnknown) Append(w, "rules %d\n", header.rules);
  if (header.hasRandomSeed) Append(w, "random %u\n", header.randomSeed);
  Append(w, "clock %d\n", header.firstClock);
  if (header.speed != FullPace) Append(w, "speed %d\n", header.speed);
  if (header.finished != ReplayUnknown) Append(w, "finished %d\n", header.finished);
  if (header.frames != ReplayUnknown) Append(w, "frames %d\n", header.frames);
  if (header.health != ReplayUnknown) Append(w, "health %d\n", header.health);
  Append(w, "keys\n");
}

// Three equal passes and then a different one write a line with count 3 and leave the new pass
// pending with count 1. The last run therefore always needs a later call to push it out.
void WriteReplayPass(ReplayWriter* w, uint16_t actions, uint16_t padBits, int32_t clockStep) {
  ReplayRun& p = w->pending;
  w->passes++;
  // The cap keeps a single line within the count NextReplayRun accepts.
  if (w->havePending && p.actions == actions && p.padBits == padBits && p.clockStep == clockStep &&
      p.count < MaxReplayPasses) {
    p.count++;
    return;
  }
  WritePending(w);
  p = {actions, padBits, clockStep, 1};
  w->havePending = true;
}

// The pending run was played at the old pace, so it has to stand above the speed line.
void WriteReplaySpeed(ReplayWriter* w, int32_t speed) {
  WritePending(w);
  Append(w, "speed %d\n", speed);
}

// The pending run goes first, as nothing may follow the end line and the reader compares the total
// with the runs above. The digest is padded to the eight digits it demands: 0x1a2b becomes
// 00001a2b.
void WriteReplayEnd(ReplayWriter* w, uint32_t playDigest) {
  WritePending(w);
  Append(w, "end %lld %08x\n", static_cast<long long>(w->passes), playDigest);
}

// Ends the pending run, so an equal pass afterwards starts a new line; the passes read back are
// the same.
bool FlushReplayWriter(ReplayWriter* w) {
  if (!w->open) return false;
  WritePending(w);
  Flush(w);
  return !w->file.failed;
}

bool CloseReplayWriter(ReplayWriter* w) {
  if (!w->open) return false;
  // Must come before open is cleared, because Append ignores a closed writer and the last run
  // would be lost.
  FlushReplayWriter(w);
  w->open = false;
  return CommitPlayerFile(&w->file);
}
