// Replay files: everything that makes a run of the game, pass by pass (the
// keys of the game's actions and the pad buttons held, the clock, the random
// source's seed), so the same run can be played again, bit for bit, in the
// window or on the headless platform. One format for the player's
// recordings and the tools' replays.
//
// The file is text; lines starting with '#' are comments:
//   spellrun replay 1   the version line, always first
//   start title         the run begins at start-up ("start stage N", N from
//                       1 to 7: one stage-start pass of stage N comes first,
//                       with no keys, and the lines below begin after it)
//   stage-id ID         the stage played, by its id (64 hex digits, world.h
//                       StageId): a stage of one's own; without it, "start
//                       stage N" names the game's own stage N (optional)
//   rules N             the version of the rules it was played under
//                       (RulesVersion; optional: absent means version 1)
//   random SEED         the random source's seed at the first pass
//                       (optional; the platform's default seed otherwise)
//   clock MS            the clock at the first pass (optional, default 0)
//   speed P             the pace the run was played at, P percent of 60
//                       passes a second, 50 to 100 (optional, default 100)
//   finished 0|1        how the run ended, for tools that check a replay
//   frames N            (optional, all three)
//   health N
//   keys                the passes follow, one line per run of equal ones:
//   KEYS COUNT [pPAD] [tSTEP]
//   speed P             among the passes: the pace changed, from the next
//                       pass on (the passes and the clock are as at any pace)
//   end PASSES DIGEST   last: the run ended after PASSES passes (as many as
//                       the lines above hold) with the game's play digest
//                       DIGEST, 8 hex digits, so a playback can tell whether
//                       it went where the run went (optional)
// KEYS are the letters of the actions whose keys are held (L R U D the
// arrows, J jump, F fire, W wind, I ice, S spare) or '-' for none; COUNT
// passes in a row; PAD the pad bits in hex; STEP the milliseconds the clock
// moved on before each of these passes. Without a step the clock keeps a
// steady 60 Hz rhythm: pass p of the run reads MS + p * 1000 / 60 (rounded
// down) when no pass before it had a step.
//
// Reading streams the file through a fixed buffer and writing goes out
// through one, so neither allocates and neither grows with what a file says.
#pragma once

#include <cstdint>

#include "core/player_file.h"
#include "core/sha256.h"

constexpr int ReplayVersion = 1;
// The version of the game's rules, tables included: raised whenever a change
// makes a replay recorded before it play otherwise, so a replay says which
// rules it needs. Replays without a rules line were recorded under version 1.
constexpr int32_t RulesVersion = 1;

// Whatever a file says, these bound what reading it costs: at most a day of
// play at 60 passes a second, at most 256 MB, lines of at most 256 bytes.
constexpr int64_t MaxReplayPasses = int64_t{24} * 60 * 60 * 60;
constexpr int64_t MaxReplayBytes = int64_t{256} << 20;
constexpr int MaxReplayLine = 256;

constexpr int ReplayUnknown = -1;

struct ReplayHeader {
  int32_t startStage;    // 0: from start-up (the title), else 1..LastStage
  int32_t speed;         // the pace at the first pass, percent (FullPace when not said)
  int32_t slowestSpeed;  // the lowest pace the file names up to where it was read
  uint32_t randomSeed;
  bool hasRandomSeed;
  int32_t firstClock;
  int32_t finished, frames, health;   // ReplayUnknown when absent
  char stageId[Sha256HexLength + 1];  // "" when the replay names none
  int32_t rules;                      // ReplayUnknown when absent
  bool hasEnd;
  int64_t endPasses;
  uint32_t endDigest;
};

constexpr int32_t SteadyClock = -1;  // clockStep of a pass on the 60 Hz rhythm

struct ReplayRun {
  uint16_t actions;  // Action bits (input.h)
  uint16_t padBits;
  int32_t clockStep;  // SteadyClock, or ms since the pass before
  int32_t count;
};

// A header with nothing known yet: no seed, clock 0, full pace, no result,
// no end.
ReplayHeader NewReplayHeader(int32_t startStage);

// How far the clock moves before pass `pass` on the steady rhythm.
int32_t SteadyClockStep(int64_t pass);

// The letters of a set of actions ("-" for none), and back.
int ActionLetters(uint16_t actions, char* out, int outSize);
bool ParseActionLetters(const char* letters, uint16_t* actions);

// ---- reading ----

struct ReplayReader {
  int file;        // -1 when closed
  int32_t line;    // lines read so far
  int64_t passes;  // passes of the runs handed out so far
  bool inKeys, ended;
  int start, end;  // the unread bytes of buffer
  bool atEndOfFile;
  ReplayHeader header;
  char buffer[4 * MaxReplayLine];
};

// Opens a replay and reads its header, up to the keys line. False, with a
// one-line reason in `error`, when it is not a replay this game can play.
bool OpenReplay(ReplayReader* reader, const char* path, char* error, int errorSize);
// The next run: 1, or 0 at the end (after the end line, or at the end of the
// file), or -1 with the reason when the file goes wrong from here on.
int NextReplayRun(ReplayReader* reader, ReplayRun* run, char* error, int errorSize);
void CloseReplay(ReplayReader* reader);

// Reads a whole replay and checks every line of it, its pass total and its
// end line; hands each run to `sink` (may be null) in order. False, with a
// one-line reason, when it is not valid; nothing is handed on past a fault.
using ReplayRunSink = void (*)(const ReplayRun& run, void* context);
bool ReadReplayFile(const char* path, ReplayHeader* header, ReplayRunSink sink, void* context,
                    char* error, int errorSize);

// ---- writing ----

// Writes a replay as its passes come: runs of equal passes are merged and
// the text goes out through a fixed buffer, beside the target until
// CloseReplayWriter puts it in the target's place.
struct ReplayWriter {
  PlayerFileWriter file;
  bool open;
  bool havePending;
  ReplayRun pending;
  int64_t passes;  // passes written
  int used;
  char buffer[16384];
};
bool OpenReplayWriter(ReplayWriter* writer, const char* path, char* why, int whySize);
void WriteReplayHeader(ReplayWriter* writer, const ReplayHeader& header);  // then the passes
void WriteReplayPass(ReplayWriter* writer, uint16_t actions, uint16_t padBits, int32_t clockStep);
// The pace changed: the passes written from now on were played at `speed`.
void WriteReplaySpeed(ReplayWriter* writer, int32_t speed);
void WriteReplayEnd(ReplayWriter* writer, uint32_t playDigest);  // after the last pass
// Everything written so far reaches the file beside the target, whole lines
// only, so a run that dies leaves a replay that plays up to where it stopped.
bool FlushReplayWriter(ReplayWriter* writer);
// Puts the replay in the target's place. False when anything could not be
// written: the target is then as it was and the partial file stays beside it.
bool CloseReplayWriter(ReplayWriter* writer);
