// Input: the one record of the devices a pass (SampleDevices), what each pass
// of the main loop gets from the machine (from that record or from a replay,
// and written down while recording), hold counters for keys and pad buttons,
// the action bindings, the pad's buttons named per layout, and the one
// guarded lookup through which the game asks about an action. The replay
// file's format has its own header, input/replay_file.h.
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

// The one table of the actions: each one's default key on the keyboard (the
// player may bind another, below; the action's key is folded into the pad
// counter of its binding every pass), its letter in a replay and its
// binding. In the order of a replay's letters.
struct ActionKey {
  uint16_t action;
  char letter;
  int32_t key;
  int32_t KeyConfig::*button;
};
constexpr int ActionCount = 9;
extern const ActionKey actionKeys[ActionCount];

// With the player's keys: a replay holds actions, so a run recorded with one
// set of keys plays back the same with any other.
uint16_t ActionsOfKeys(const char* keys);          // keys: 256 bytes, 1 while down
void KeysOfActions(uint16_t actions, char* keys);  // the other bytes are cleared

// ---- the player's own keys and pad buttons ----
// What the player may bind, in the options screen's order: the first eight
// are the first eight actions of actionKeys; pause is the platform's, asked
// of it live and never recorded.
enum Bindable : int32_t {
  BindLeft,
  BindRight,
  BindUp,
  BindDown,
  BindJump,
  BindFire,
  BindWind,
  BindIce,
  BindPause,
  BindableCount,
};
constexpr int32_t DefaultPauseKey = KeyP;
constexpr int32_t DefaultPausePadButton = 11;  // Start
constexpr int32_t PadBackButton = 10;          // opens and leaves the options: never bound
constexpr int32_t ExchangeKey = KeyTab;        // opens the stage exchange on the title: never bound

// The player's choices, -1 where the default holds: the key of actionKeys
// (P for pause) and the button key\keyconfig.csv gives (Start for pause).
// They belong to the run, not the play.
extern int32_t playerKeys[BindableCount];
extern int32_t playerPadButtons[BindableCount];

int32_t DefaultKey(int32_t bindable);
int32_t BoundKey(int32_t bindable);
// -1 where key\keyconfig.csv gives the action no button 0..15: the pad
// cannot move it then.
int32_t DefaultPadButton(int32_t bindable);
int32_t BoundPadButton(int32_t bindable);
// Binds the key or pad button to the action; the action that had it before
// takes the one this action had, so no two share one. False, changing
// nothing, for what cannot be bound: see KeyCanBeBound, and the pad's Back.
bool BindKey(int32_t bindable, int32_t key);
bool BindPadButton(int32_t bindable, int32_t button);
void RestoreDefaultKeys();        // the keys the game was designed with
void RestoreDefaultPadButtons();  // those of key\keyconfig.csv
// Keys with a name can be bound, but for Escape (quits, leaves the options),
// O (opens them), Tab (opens the stage exchange), F10 and F11 (the
// window's) and Pause (always pauses).
bool KeyCanBeBound(int32_t key);
const char* KeyName(int32_t key);     // "X", "Space", "Left"...; null for none
int32_t KeyOfName(const char* name);  // any case; -1 for none
// The button's name, to be translated where it is shown; null outside 0..15.
const char* PadButtonName(int32_t button);
// The name of a pad button as a pad of `kind` (PadKind) prints it, in the
// player's language: "A", "スタート"; "×" on a PlayStation pad; "ボタン3" on
// a pad read raw (its button 3, bit 7). For a prompt, as a prompt says it
// ("Aボタン", in English "A"). A pad of no kind is named as a common one;
// empty outside 0..15.
void PadButtonLabel(int32_t button, int32_t kind, bool forPrompt, char* out, int outSize);
// The cell of graph\buttons.png that shows the button on such a pad (a face
// button of a mapped pad), or -1 where it has no picture.
constexpr int PadButtonPictureCount = 12;
int32_t PadButtonPicture(int32_t button, int32_t kind);
// The pad bits a pass gets: each of the player's buttons moved onto the one
// key\keyconfig.csv gives its action, so a recording holds the same bits
// whichever buttons the player chose.
int32_t PadBitsOfPlayer(int32_t bits);
// Tells the platform the key and pad button that pause now, and the keys of
// the other actions (for key presses a backend makes itself).
void TellPlatformPauseInputs();

// The live devices as this pass found them: sampled once, first thing in a
// pass (SampleDevices), into one record that every question of the pass
// answers from (Escape, the menus, the pause, the editor, the pass input),
// each with the edge it needs from one set of counters. It belongs to the
// run: the play's own counters (keyHold, padHold) come from the pass input,
// which is this record or a replay's.
struct DeviceRecord {
  char keys[KeyCount];  // byte k is 1 while key k is down (or went down since the last pass)
  int32_t padBits;      // the pad as the platform reads it, its buttons not moved
  MouseState mouse;
  int32_t buttonsBefore;                // the mouse's buttons the pass before
  int32_t pauseRequest;                 // the platform's pause request (PauseRequest)
  int32_t keyPasses[KeyCount];          // passes a key has been down, 0 while up
  int32_t padPasses[PadButtonCount];    // the same for each pad button
  int32_t keysPressed, buttonsPressed;  // keys and pad buttons that went down in this pass
  int64_t samplings;
};
extern DeviceRecord devices;
void SampleDevices();
bool KeyDownNow(int32_t key);
bool KeyPressedNow(int32_t key);  // went down in this pass
int32_t KeyPasses(int32_t key);
bool PadPressedNow(int32_t button);
int32_t PadPasses(int32_t button);
bool MousePressedNow(int32_t buttons);  // one of them went down in this pass

// What one pass of the main loop gets from the machine, read once as it
// begins: the clock, the keys held and the pad bits. From the devices'
// record, or, while a replay plays, from the replay, which holds only the
// keys of the actions; while one is recorded, each pass is written down as it
// is read.
struct PassInput {
  int32_t clockMs;
  char keys[KeyCount];  // byte k is 1 while key k is down
  int32_t padBits;
};
extern PassInput passInput;
void ReadPassInput();  // once a pass, before the hold counters

// The pace of play, SlowestPace to FullPace percent of 60 passes a second
// (anything else is full): the platform paces the passes so, and the live
// passes read the clock at that share of the wall's time, so the rules,
// which count passes and milliseconds of that clock, play as at full pace.
// A recording notes it. The run's, not the play's.
void SetPace(int32_t percent);
int32_t Pace();
// The player's game speed (a percent pace), and the one a replay plays at:
// full unless the command line asks for another. The run's.
extern int32_t gameSpeed;
extern int32_t playbackSpeed;
// The next live pass reads the wall's clock as it stands, as the first one
// after start-up does (a reset of the game's tables does it).
void RestartLiveClock();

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

// ---- one stage's run, recorded on its own ----
// A stage played from its start as a stage replay begins (the state just
// after start-up, then BeginAtStage): recorded from the next pass on into
// `path` as a stage replay ("start stage N"), written beside it until it is
// finished, whatever else records, with the rules' version and the stage's
// id (a stage of one's own; "" for a shipped one). Its first pass is the
// stage's start and, as a stage replay's, is read without keys or pad.
bool StartStageRecording(const char* path, int32_t stage, const char* stageId, char* error,
                         int errorSize);
bool StageRecordingActive();
int64_t StageRecordingPasses();  // passes recorded so far, the stage's start included
// Ends it with its end line (the passes and the play digest); false when it
// could not be written whole (then nothing is left at `path`).
bool FinishStageRecording(uint32_t playDigest);
void AbandonStageRecording();  // removes what it wrote
