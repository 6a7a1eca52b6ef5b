// The headless platform: the same operations as the real one, with no window.
// Tests, benchmarks and tools drive it: they script the keyboard and pad per
// frame, set the clock and the random source, choose the data folder, and read
// back a record of every draw, sound, music and message call.
#pragma once

#include <cstdint>

#include "platform/platform.h"

enum HeadlessOp : int32_t {
  OpBlit,
  OpBlitRotated,
  OpFillBox,
  OpText,
  OpSound,
  OpMusicStart,
  OpMusicHalt,
  OpBeep,
  OpMessage,
  OpMusicPause,   // playType holds 1 for held, 0 for going on
  OpMusicVolume,  // volume holds the new volume
  OpSoundVolume,
};

struct HeadlessCall {
  HeadlessOp op;
  int32_t handle;       // image, sound, music or font handle
  float x, y;           // position (top-left, centre for rotated draws)
  int32_t x2, y2;       // far corner of a box
  double scale, angle;  // rotated draws
  int32_t transparent;  // draws
  int32_t mirror;       // rotated draws
  int32_t blendMode;    // blend in force when drawn
  int32_t blendStrength;
  Colour colour;     // boxes and text
  int32_t playType;  // sounds and music
  int32_t volume;    // sounds and music: the volume they play at (0..100)
  int32_t frame;     // PresentFrame calls before this one
  const char* text;  // text draws: the caller's pointer; messages: the log line
};

// Forgets every handle, call, message and input; clock 0, clock step 0,
// random source back to the default generator, init succeeds, window open
// (900 x 640, the pointer outside it), full volumes.
//
// Text has no font to be measured in: TextWidthInFont counts each character
// as the game's Japanese face draws it, half the font's size wide for
// characters before U+1100 (Latin, Greek, Cyrillic...) and the half-width
// forms, the full size for the rest (kana, kanji, arrows, full-width forms).
void HeadlessReset();

// Input for the coming frames.
void HeadlessSetKey(int code, int down);           // byte 1 or 0
void HeadlessSetKeyByte(int code, uint8_t value);  // any byte value
void HeadlessReleaseAll();
void HeadlessSetPadBits(int bits);
void HeadlessSetPadKind(int kind);  // what ReadPadKind says: PadNone at first
// Text typed, as the system would give it while the game asks for typing
// (nothing is kept while it does not); whether it asks.
void HeadlessType(const char* text);
int HeadlessFilesKept();  // KeepPlayerFiles calls since the reset
int HeadlessTyping();
void HeadlessCloseWindow();              // PumpMessages reports the window closed
void HeadlessRequestPause(int request);  // what TakePauseRequest gives once
int HeadlessMusicPaused();
int HeadlessMusicVolume();  // 0..100, as the game last set it (100 at first)
int HeadlessSoundVolume();
int HeadlessPauseKey();  // what SetPauseInputs last named (P and Start at first)
int HeadlessPausePadButton();
int HeadlessActionKey(int action);             // what SetActionKeys last named (-1 at first)
void HeadlessOfferTouchControls(int offered);  // what TouchControlsOffered answers (0 at first)
int HeadlessMenuShown();                       // what SetMenuShown last said (0 at first)
// How often the game has asked the devices since the reset: the keyboard
// (ReadKeyboard or IsKeyHeld), the pad, the mouse and the pause request.
struct HeadlessDeviceReads {
  int keyboard, pad, mouse, pause;
};
HeadlessDeviceReads HeadlessDeviceReadCounts();
// The mouse: the window the picture is shown in (900 x 640 by default, the
// picture 1:1; larger or smaller windows show it as the desktop does, by the
// player's fit choice), the pointer's place in that window's pixels, the
// buttons held (MouseButton bits; a press also counts until the next read)
// and the wheel's steps, added up until the next read.
void HeadlessSetWindowSize(int width, int height);
void HeadlessMoveMouse(double windowX, double windowY);
void HeadlessMouseLeaves();  // the pointer leaves the window
void HeadlessSetMouseButtons(int buttons);
void HeadlessTurnWheel(int steps, int sidewaysSteps);
// The window's close button: closes the window, or, while the game asks
// first (SetCloseAsks), becomes a close request.
void HeadlessPressClose();
void HeadlessSetInitFails(bool fails);
void HeadlessSetClearFails(bool fails);

// Time and chance.
void HeadlessSetClock(int ms);
void HeadlessAdvanceClock(int ms);
// Each PresentFrame moves the clock on so that n frames take n * 1000 / 60 ms
// (16 or 17 ms steps) at the full pace, as the wall's clock would; at the
// pace SetGamePace asks for, n * 1000 / (60 * pace / 100). Off by default.
void HeadlessSetRealTimeClock(bool on);
int HeadlessGamePace();  // what SetGamePace last asked for (100 at first)
// Everything of the platform that the game's next frames depend on besides
// the game's own tables: the clock, the random source and the frames
// presented. Saved and restored together with the game's state, a run goes
// on exactly as it did from the moment it was saved.
struct HeadlessMoment {
  int clockMs, clockBase, clockFrames;
  bool realTimeClock;
  uint32_t random;
  int framesPresented;
};
HeadlessMoment HeadlessSaveMoment();
void HeadlessRestoreMoment(const HeadlessMoment& moment);

using RandomSource = int (*)(int n);
void HeadlessSetRandomSource(RandomSource source);  // null: the default generator
void HeadlessSeedRandom(uint32_t seed);

// Called at the start of every PumpMessages with the number of frames
// presented so far; lets a test script input while the real main loop runs.
using FrameHook = void (*)(int frame, void* context);
void HeadlessSetFrameHook(FrameHook hook, void* context);

// The record. It holds the most recent calls up to a fixed capacity; older
// ones are dropped (HeadlessDroppedCalls counts them).
int HeadlessCallCount();
const HeadlessCall& HeadlessCallAt(int index);
void HeadlessClearCalls();
int HeadlessDroppedCalls();
int HeadlessFramesPresented();
// Whether calls are recorded at all (benchmarks and the play-test bot switch
// it off).
void HeadlessSetRecording(bool on);

// The message log (every ScreenMessage line, most recent last).
int HeadlessMessageCount();
const char* HeadlessMessageAt(int index);
int HeadlessBeepCount();
// The lines the game asked to say about data files (ReportDataFileLine), each
// as "mapdata/stage1.txt:3: ...", every one of them, oldest first (the first
// 32 are kept).
int HeadlessDataLineCount();
const char* HeadlessDataLineAt(int index);

// Which file a handle was loaded from ("" for none), and whether it loaded.
const char* HeadlessHandlePath(int handle);
// Every handle given out so far, in the order they were given, any kind.
int HeadlessHandleCount();
int HeadlessHandleAt(int index);  // -1 past the end
int HeadlessCurrentMusic();       // -1 when none plays
int HeadlessMusicPlayType();

// The network, scripted from recorded answers: a request is answered by the
// last scripted answer whose method and address match (an address ending in
// '*' matches every one that begins with what stands before it) once
// `passes` more PumpMessages calls have gone by; one that matches none is
// NetUnreachable. A status below 0 is that NetStatus (NetTimedOut...); a body
// longer than MaxNetAnswer answers NetTooLarge, as the real ones do. The body
// is copied. HeadlessReset forgets the answers and the requests.
void HeadlessSetNetAnswer(const char* method, const char* url, int status, const char* body,
                          int bodySize, int passes);
// Every request made since the reset, oldest first (the first 64): its
// method, address, key ("" for none) and body.
int HeadlessNetRequestCount();
const char* HeadlessNetRequestMethod(int index);
const char* HeadlessNetRequestUrl(int index);
const char* HeadlessNetRequestKey(int index);
const char* HeadlessNetRequestBody(int index, int* size);
int HeadlessNetRequestsOpen();  // started and not yet ended
