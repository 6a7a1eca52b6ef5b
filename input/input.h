// Input: what each pass of the main loop gets from the machine (from the live
// devices or from a replay, and written down while recording), hold counters
// for keys and pad buttons, the action bindings, and the one guarded lookup
// through which the game asks about an action.
#pragma once

#include <cstdint>

#include "input/replay_file.h"
#include "platform/platform.h"

constexpr int PadButtonCount = 16;

// Pad button numbers, one per action, in the order of key\keyconfig.csv.
struct KeyConfig {
  int32_t down, left, right, up;
  int32_t ice, wind, fire, jump;
  int32_t spare;
};

// The game's actions, one bit each: what a replay records of the keyboard.
enum Action : uint16_t {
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

// The one table of the actions: each one's key on the keyboard (folded into
// the pad counter of its binding every pass), its letter in a replay and its
// binding. In the order of a replay's letters.
struct ActionKey {
  uint16_t action;
  char letter;
  int32_t key;
  int32_t KeyConfig::*button;
};
constexpr int ActionCount = 9;
extern const ActionKey actionKeys[ActionCount];

uint16_t ActionsOfKeys(const char* keys);          // keys: 256 bytes, 1 while down
void KeysOfActions(uint16_t actions, char* keys);  // the other bytes are cleared

// What one pass of the main loop gets from the machine, read once as it
// begins: the clock, the keys held and the pad bits. From the live devices,
// or, while a replay plays, from the replay, which holds only the keys of
// the actions; while one is recorded, each pass is written down as it is read.
struct PassInput {
  int32_t clockMs;
  char keys[KeyCount];  // byte k is 1 while key k is down
  int32_t padBits;
};
extern PassInput passInput;
void ReadPassInput();  // once a pass, before the hold counters

// A counter is 0 while up and n while down for n frames: 1 means pressed in
// this frame, above 0 means held.
extern int32_t keyHold[KeyCount];
extern int32_t padHold[PadButtonCount];
extern KeyConfig keyConfig;

void ReadKeyConfig();
void UpdateKeyHold();  // from passInput
void UpdatePadHold();  // after UpdateKeyHold: the pad bits, and the action keys folded in
// padHold[button] for 0..15; anything else logs a message and gives -1.
int32_t CheckStatePad(int32_t button);

// ---- replays ----
// Playback: the file is checked whole now (fixed memory, whatever its size),
// then read as it plays. False, with a one-line reason, when it is not a
// replay this game can play.
bool StartPlayback(const char* path, char* error, int errorSize);
bool PlaybackActive();
bool PlaybackDone();  // every pass of the replay has been read
const ReplayHeader& PlaybackHeader();
// Recording of the run from start-up on, into `path`, which is only checked
// now (a special file, a link to nothing or a file that may not be written
// is refused with the reason); the file beside it is made at the first pass
// and flushed every second, and the recording replaces `path` only when
// FinishRecording ends it.
bool StartRecording(const char* path, char* error, int errorSize);
bool RecordingActive();
int64_t ReplayPassesRun();  // passes played or recorded so far
// Ends a recording with its end line; false when it could not be written
// whole (`path` is then as it was and the partial file stays beside it).
bool FinishRecording(uint32_t playDigest);
// The file a recording is written to until it is whole.
const char* RecordingPartialPath();
// Ends playback or recording without an end line; a recording is left in its
// partial file. False when a playback's file could not be read to its end.
bool StopReplay();
