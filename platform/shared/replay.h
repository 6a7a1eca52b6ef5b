// Replays: everything that makes a run of the game, pass by pass (the keys
// and pad buttons held, the clock, the random source's seed), so the same run
// can be played again, bit for bit, in the window or on the headless
// platform. One format for the player's recordings and the tools' replays.
//
// The file is text; lines starting with '#' are comments:
//   spellrun replay 1   the version line, always first
//   start title         the run begins at start-up ("start stage N": one
//                       stage-start pass of stage N comes first, with no
//                       keys, and the lines below begin after it)
//   random SEED         the random source's seed at the first pass
//                       (optional; the platform's default seed otherwise)
//   clock MS            the clock at the first pass (optional, default 0)
//   finished 0|1        how the run ended, for tools that check a replay
//   frames N            (optional, all three)
//   health N
//   keys                the passes follow, one line per run of equal ones:
//   KEYS COUNT [pPAD] [tSTEP]
//   end PASSES DIGEST   last: the run ended after PASSES passes with the
//                       game's play digest DIGEST (hex), so a playback can
//                       tell whether it went where the run went (optional)
// KEYS are the letters of the actions whose keys are held (L R U D the
// arrows, J jump, F fire, W wind, I ice, S spare) or '-' for none; COUNT
// passes in a row; PAD the pad bits in hex; STEP the milliseconds the clock
// moved on before each of these passes. Without a step the clock keeps a
// steady 60 Hz rhythm: pass p of the run reads MS + p * 1000 / 60 (rounded
// down) when no pass before it had a step.
//
// While a replay plays, the platform answers the clock, the keyboard and the
// pad from it (Escape and the window stay live, so the player can leave),
// and reports the window closing once every pass has run. While one is
// recorded, the platform writes down what it answered.
#pragma once

#include <cstdint>

constexpr int ReplayVersion = 1;

// The actions a replay holds, one bit each.
enum ReplayAction : uint16_t {
  ActLeft = 1 << 0,
  ActRight = 1 << 1,
  ActUp = 1 << 2,
  ActDown = 1 << 3,
  ActJump = 1 << 4,
  ActFire = 1 << 5,
  ActWind = 1 << 6,
  ActIce = 1 << 7,
  ActSpare = 1 << 8,
};

struct ReplayKey {
  uint16_t action;
  char letter;
  int32_t key;  // the keyboard key that holds it
};
constexpr int ReplayKeyCount = 9;
extern const ReplayKey replayKeys[ReplayKeyCount];

uint16_t ActionsOfKeys(const char* keys);                     // keys: 256 bytes, 1 while down
void KeysOfActions(uint16_t actions, char* keys);             // the other bytes are cleared
int ActionLetters(uint16_t actions, char* out, int outSize);  // "-" for none

constexpr int ReplayUnknown = -1;

struct ReplayHeader {
  int32_t startStage;  // 0: from start-up (the title)
  uint32_t randomSeed;
  bool hasRandomSeed;
  int32_t firstClock;
  int32_t finished, frames, health;  // ReplayUnknown when absent
  bool hasEnd;
  int32_t endPasses;
  uint32_t endDigest;
};

constexpr int32_t SteadyClock = -1;  // clockStep of a pass on the 60 Hz rhythm

struct ReplayRun {
  uint16_t actions;
  uint16_t padBits;
  int32_t clockStep;  // SteadyClock, or ms since the pass before
  int32_t count;
};

// A header with nothing known yet: no seed, clock 0, no result, no end.
ReplayHeader NewReplayHeader(int32_t startStage);

// The clock a pass reads on the steady rhythm, from the pass before it.
int32_t SteadyClockStep(int32_t pass);

// Reads a replay file: fills `header` and hands every run to `sink`, in
// order. False, with a one-line reason in `error`, when it is not a valid
// replay; nothing is read past the first fault.
using ReplayRunSink = void (*)(const ReplayRun& run, void* context);
bool ReadReplayFile(const char* path, ReplayHeader* header, ReplayRunSink sink, void* context,
                    char* error, int errorSize);

// Writes a replay as its passes come: runs of equal passes are merged, and
// the text goes out through a fixed buffer, so recording allocates nothing.
struct ReplayWriter {
  int file;  // -1 when closed
  bool failed;
  bool havePending;
  ReplayRun pending;
  int used;
  char buffer[16384];
};
bool OpenReplayWriter(ReplayWriter* writer, const char* path);  // false when it cannot be made
void WriteReplayHeader(ReplayWriter* writer, const ReplayHeader& header);  // then the passes
void WriteReplayPass(ReplayWriter* writer, uint16_t actions, uint16_t padBits, int32_t clockStep);
bool CloseReplayWriter(ReplayWriter* writer);  // false when anything failed to be written

// The feed the platform implementations answer from.
// Playback: the whole file is read now; false with a reason when it is not a
// valid replay. The header stays readable while it plays.
bool StartPlayback(const char* path, char* error, int errorSize);
bool PlaybackActive();
bool PlaybackDone();  // every pass of the replay has run
const ReplayHeader& PlaybackHeader();
// Recording of a run that begins with the coming pass (at start-up, or at
// the stage-start pass of `startStage`). False when the file cannot be made.
bool StartRecording(const char* path, int32_t startStage);
bool RecordingActive();
int32_t ReplayPassesRun();  // passes played or recorded so far
// Ends a recording with its end line; false when it could not be written whole.
bool FinishRecording(uint32_t playDigest);
// Ends playback or recording; a recording is flushed and closed. False when
// a recording could not be written whole.
bool StopReplay();

// Called by the platform: the clock read that begins a pass, then the
// keyboard and pad reads of that pass. Each takes what the devices say and
// returns what the game gets.
int ReplayClock(int liveMs);
void ReplayKeyboard(char* keys);
int ReplayPadBits(int liveBits);
