// Each pass's input, in one place: read from the live devices, or from a
// replay as it plays, and written down while a run is recorded. The clock is
// read here once a pass, so a pass is the unit a replay counts.
#include <cstdio>
#include <cstring>

#include "input/input.h"

enum FeedMode : int32_t { FeedOff, FeedPlaying, FeedRecording };

// The feed is the run's, not the play's: it reads or writes a file as the
// run goes, so resets and save states leave it alone.
struct ReplayFeed {
  FeedMode mode;
  ReplayHeader header;
  int64_t pass;  // passes begun
  int32_t lastClock;
  int32_t pace;  // recording: the pace the passes written last were played at
  // playback
  ReplayReader reader;
  bool stagePassDue;  // a stage replay's stage-start pass, before its keys
  bool haveRun;       // a run with passes left to serve
  ReplayRun run;
  int32_t usedOfRun;
  bool readFailed;
  char readError[160];
  // recording
  ReplayWriter writer;
  char recordPath[PlayerPathLength];
};
ReplayFeed replayFeed;

// The clock the live passes read: the wall's time at the game's pace, so a
// pass at half pace moves it on as far as a pass at full pace does.
struct LiveClock {
  int32_t pace;  // percent; 0 (as at start-up) is full pace
  bool started;
  uint32_t lastWall;  // the wall's clock at the last live pass
  uint32_t clock;     // what that pass read
  uint32_t carry;     // hundredths of a millisecond not yet moved on
};
LiveClock liveClock;
int32_t gameSpeed = FullPace;
int32_t playbackSpeed = FullPace;

// One stage's run, beside the feed (input.h).
struct StageRecording {
  bool active;
  ReplayHeader header;
  int64_t pass;
  int32_t lastClock;
  int32_t pace;  // the pace the passes written last were played at
  ReplayWriter writer;
};
StageRecording stageRecording;

namespace {

constexpr int PassesBetweenFlushes = 60;  // a second of play

// The run after the one served, if there is one.
void NextRun() {
  replayFeed.usedOfRun = 0;
  int got = NextReplayRun(&replayFeed.reader, &replayFeed.run, replayFeed.readError,
                          sizeof replayFeed.readError);
  replayFeed.haveRun = got == 1;
  if (got < 0) replayFeed.readFailed = true;
}

// The clock of the coming pass: the first reads the header's clock, each
// later one moves on by its step.
int32_t NextClock(int32_t step) {
  if (replayFeed.pass == 0) return replayFeed.header.firstClock;
  int32_t moved = step == SteadyClock ? SteadyClockStep(replayFeed.pass) : step;
  return static_cast<int32_t>(static_cast<uint32_t>(replayFeed.lastClock) +
                              static_cast<uint32_t>(moved));
}

void ReadPlaybackPass() {
  const ReplayRun run = replayFeed.stagePassDue ? ReplayRun{0, 0, SteadyClock, 1} : replayFeed.run;
  passInput.clockMs = NextClock(run.clockStep);
  KeysOfActions(run.actions, passInput.keys);
  passInput.padBits = run.padBits;
  if (replayFeed.pass == 0 && replayFeed.header.hasRandomSeed)
    SeedRandomSource(replayFeed.header.randomSeed);
  if (replayFeed.stagePassDue) {
    replayFeed.stagePassDue = false;
  } else if (++replayFeed.usedOfRun >= replayFeed.run.count) {
    NextRun();
  }
}

// The wall's milliseconds since the last live pass, at the pace: at full
// pace the clock is the wall's own.
int32_t PacedClock() {
  LiveClock& c = liveClock;
  const uint32_t wall = static_cast<uint32_t>(MillisecondClock());
  if (!c.started) {
    c.started = true;
    c.clock = wall;
  } else {
    const uint64_t moved = uint64_t{wall - c.lastWall} * static_cast<uint32_t>(Pace()) + c.carry;
    c.clock += static_cast<uint32_t>(moved / FullPace);
    c.carry = static_cast<uint32_t>(moved % FullPace);
  }
  c.lastWall = wall;
  return static_cast<int32_t>(c.clock);
}

void ReadLivePass() {
  passInput.clockMs = PacedClock();
  memcpy(passInput.keys, devices.keys, sizeof passInput.keys);
  passInput.padBits = PadBitsOfPlayer(devices.padBits);
}

// The pace changed since the last pass written: a speed line says so, before
// the passes played at the new one.
void NotePaceChange(ReplayWriter* writer, ReplayHeader* header, int32_t* pace) {
  if (Pace() == *pace) return;
  *pace = Pace();
  WriteReplaySpeed(writer, *pace);
  if (*pace < header->slowestSpeed) header->slowestSpeed = *pace;
}

void RecordPass() {
  if (replayFeed.pass == 0) {
    replayFeed.header.firstClock = passInput.clockMs;
    replayFeed.header.randomSeed = RandomSourceState();
    replayFeed.header.speed = replayFeed.header.slowestSpeed = replayFeed.pace = Pace();
    char why[160];
    if (!OpenReplayWriter(&replayFeed.writer, replayFeed.recordPath, why, sizeof why)) {
      char path[PlayerPathLength], reason[640];
      EscapeForTerminal(replayFeed.recordPath, static_cast<int>(strlen(replayFeed.recordPath)),
                        path, sizeof path);
      EscapeForTerminal(why, static_cast<int>(strlen(why)), reason, sizeof reason);
      fprintf(stderr, "spellrun: cannot write the recording %s: %s\n", path, reason);
      return;
    }
    WriteReplayHeader(&replayFeed.writer, replayFeed.header);
  }
  NotePaceChange(&replayFeed.writer, &replayFeed.header, &replayFeed.pace);
  int32_t step = static_cast<int32_t>(static_cast<uint32_t>(passInput.clockMs) -
                                      static_cast<uint32_t>(replayFeed.lastClock));
  if (replayFeed.pass == 0 || step == SteadyClockStep(replayFeed.pass)) step = SteadyClock;
  WriteReplayPass(&replayFeed.writer, ActionsOfKeys(passInput.keys),
                  static_cast<uint16_t>(passInput.padBits), step);
  if ((replayFeed.pass + 1) % PassesBetweenFlushes == 0) FlushReplayWriter(&replayFeed.writer);
}

}  // namespace

void SetPace(int32_t percent) {
  if (liveClock.started) PacedClock();  // the time until now passed at the pace before
  liveClock.pace = percent >= SlowestPace && percent <= FullPace ? percent : FullPace;
  SetGamePace(liveClock.pace);
}

int32_t Pace() { return liveClock.pace ? liveClock.pace : FullPace; }

void RestartLiveClock() { liveClock = LiveClock{liveClock.pace, false, 0, 0, 0}; }

// The stage's start is read with nothing held, as its replay plays it.
void RecordStagePass() {
  StageRecording& r = stageRecording;
  int32_t step = SteadyClock;
  if (r.pass == 0) {
    memset(passInput.keys, 0, sizeof passInput.keys);
    passInput.padBits = 0;
    r.header.firstClock = passInput.clockMs;
    r.header.randomSeed = RandomSourceState();
    r.header.speed = r.header.slowestSpeed = r.pace = Pace();  // a slower run is an assisted one
    WriteReplayHeader(&r.writer, r.header);
  } else {
    NotePaceChange(&r.writer, &r.header, &r.pace);
    step = static_cast<int32_t>(static_cast<uint32_t>(passInput.clockMs) -
                                static_cast<uint32_t>(r.lastClock));
    if (step == SteadyClockStep(r.pass)) step = SteadyClock;
    WriteReplayPass(&r.writer, ActionsOfKeys(passInput.keys),
                    static_cast<uint16_t>(passInput.padBits), step);
  }
  r.lastClock = passInput.clockMs;
  if (++r.pass % PassesBetweenFlushes == 0) FlushReplayWriter(&r.writer);
}

void ReadPassInput() {
  if (replayFeed.mode == FeedPlaying && !PlaybackDone()) {
    ReadPlaybackPass();
  } else {
    ReadLivePass();
    if (stageRecording.active) RecordStagePass();
    if (replayFeed.mode == FeedRecording) RecordPass();
  }
  replayFeed.lastClock = passInput.clockMs;
  replayFeed.pass++;
}

bool StartPlayback(const char* path, char* error, int errorSize) {
  StopReplay();
  // Checked whole first, so a fault anywhere is said before anything plays.
  ReplayHeader header;
  if (!ReadReplayFile(path, &header, nullptr, nullptr, error, errorSize)) return false;
  if (!OpenReplay(&replayFeed.reader, path, error, errorSize)) return false;
  replayFeed.mode = FeedPlaying;
  replayFeed.header = header;  // with its end line, which the reader meets last
  replayFeed.stagePassDue = replayFeed.header.startStage > 0;
  NextRun();
  return true;
}

bool PlaybackActive() { return replayFeed.mode == FeedPlaying; }

bool PlaybackDone() {
  return replayFeed.mode == FeedPlaying && !replayFeed.stagePassDue && !replayFeed.haveRun;
}

const ReplayHeader& PlaybackHeader() { return replayFeed.header; }

bool StartRecording(const char* path, char* error, int errorSize) {
  StopReplay();
  // Only checked now: the file beside it is made once a window is open, so
  // a run that never starts leaves nothing behind.
  if (!PlayerFileWritable(path, error, errorSize)) return false;
  if (snprintf(replayFeed.recordPath, sizeof replayFeed.recordPath, "%s", path) >=
      static_cast<int>(sizeof replayFeed.recordPath)) {
    snprintf(error, errorSize, "the name is too long");
    return false;
  }
  replayFeed.mode = FeedRecording;
  replayFeed.header = NewReplayHeader(0);
  replayFeed.header.hasRandomSeed = true;
  return true;
}

bool RecordingActive() { return replayFeed.mode == FeedRecording; }

int64_t ReplayPassesRun() { return replayFeed.pass; }

const char* RecordingPartialPath() { return replayFeed.writer.file.partial; }

bool FinishRecording(uint32_t playDigest) {
  if (replayFeed.mode != FeedRecording) return false;
  if (replayFeed.pass == 0) return StopReplay(), false;
  WriteReplayEnd(&replayFeed.writer, playDigest);
  bool ok = CloseReplayWriter(&replayFeed.writer);
  if (ok) StopReplay();  // else the partial file's name stays until StopReplay
  return ok;
}

bool StopReplay() {
  bool ok = !replayFeed.readFailed;
  if (replayFeed.mode == FeedRecording && replayFeed.writer.open) {
    FlushReplayWriter(&replayFeed.writer);
    AbandonPlayerFile(&replayFeed.writer.file, true);
    replayFeed.writer.open = false;
  }
  if (replayFeed.mode == FeedPlaying) CloseReplay(&replayFeed.reader);
  memset(&replayFeed, 0, sizeof replayFeed);
  return ok;
}

bool StartStageRecording(const char* path, int32_t stage, const char* stageId, char* error,
                         int errorSize) {
  AbandonStageRecording();
  if (!OpenReplayWriter(&stageRecording.writer, path, error, errorSize)) return false;
  stageRecording.active = true;
  stageRecording.header = NewReplayHeader(stage);
  stageRecording.header.hasRandomSeed = true;
  stageRecording.header.rules = RulesVersion;
  snprintf(stageRecording.header.stageId, sizeof stageRecording.header.stageId, "%s",
           stageId ? stageId : "");
  return true;
}

bool StageRecordingActive() { return stageRecording.active; }

int64_t StageRecordingPasses() { return stageRecording.active ? stageRecording.pass : 0; }

bool FinishStageRecording(uint32_t playDigest) {
  if (!stageRecording.active || stageRecording.pass == 0) return AbandonStageRecording(), false;
  WriteReplayEnd(&stageRecording.writer, playDigest);
  const bool whole = CloseReplayWriter(&stageRecording.writer);
  if (!whole) AbandonPlayerFile(&stageRecording.writer.file, false);
  memset(&stageRecording, 0, sizeof stageRecording);
  return whole;
}

void AbandonStageRecording() {
  if (stageRecording.active && stageRecording.writer.open)
    AbandonPlayerFile(&stageRecording.writer.file, false);
  memset(&stageRecording, 0, sizeof stageRecording);
}
