// The headless platform. No window, no sound: every call is checked the way
// the real platform would check it (the same guarded open, size caps and
// picture and music checks decide whether a file loads; only the decoding is
// left out) and written to a fixed-size record that tests read back.
#include "platform/headless/headless.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/shared/data_file.h"
#include "platform/shared/helper_program.h"
#include "platform/shared/media_check.h"
#include "platform/shared/platform_rules.h"
#include "platform/shared/typed_text.h"

namespace {

// One table serves pictures, fonts, sounds and music alike, and a slot is not given back before a
// reset, so this limits the loads of a whole run.
constexpr int MaxHandles = 8192;
constexpr int CallCapacity = 1 << 16;
constexpr int MessageCapacity = 256;
constexpr int MessageLength = 160;
constexpr int HandlePathLength = 96;
constexpr int DataLineCapacity = 32;
constexpr int DataLineLength = 512;

// Everything here is cleared by one memset in HeadlessReset, so the members must stay plain data
// for which all-zero bytes are a valid start. A field that starts at anything but zero needs its
// own line in HeadlessReset.
struct HeadlessState {
  // handles: one slot each, whatever the kind; the handle names the kind
  char handlePaths[MaxHandles][HandlePathLength];
  HandleKind handleKinds[MaxHandles];
  int fontSizes[MaxHandles];
  int handleCount;
  int filesKept;

  // A ring: callStart is the slot of the oldest call kept, and call i stands at (callStart + i) %
  // CallCapacity.
  HeadlessCall calls[CallCapacity];
  int callStart, callCount, droppedCalls;
  bool recording;

  // A ring of the same kind as the calls, but its overwritten lines are not counted.
  char messages[MessageCapacity][MessageLength];
  int messageStart, messageCount;
  int beeps;
  char dataLines[DataLineCapacity][DataLineLength];
  int dataLineCount;

  uint8_t keys[256];
  int padBits;
  bool windowClosed, initFails, clearFails;

  int clockMs;
  bool realTimeClock;
  // The clock is worked out from the base and the frames since it, not by adding a rounded step
  // each frame, so rounding does not build up.
  int clockBase, clockFrames;
  int pace;  // SetGamePace's percent
  int padKind;
  RandomSource randomSource;

  int framesPresented;
  int blendMode, blendStrength;
  int currentMusic, musicPlayType;

  int windowWidth, windowHeight;
  double mouseX, mouseY;
  bool mouseInWindow;
  // mousePressed keeps buttons that went down since the last ReadMouse, even if they are up again
  // by then.
  int mouseButtons, mousePressed, wheel, wheelSideways;
  bool closeAsks;
  int closeRequests;

  FrameHook frameHook;
  void* frameHookContext;
  PlayerChoices choices;
  int pauseRequest;
  bool musicPaused;
  int musicVolume, soundVolume;
  int pauseKey, pausePadButton;
  int actionKeys[PlayerActionKeyCount];
  int touchOffered;
  int menuShown;
  HeadlessDeviceReads deviceReads;
};

HeadlessState state;
// Kept outside `state` so that the memset in HeadlessReset does not touch it.
bool stateReady = false;

// Lets a caller use the platform without resetting it first: the first call in sets the defaults,
// later ones cost one test. Functions that rely on a default which is not zero must call it before
// reading `state`.
void Ready() {
  if (!stateReady) HeadlessReset();
}

// Whether the picture loads, and its size from its header.
bool ImageLoads(const char* path, ImageHeader* header = nullptr) {
  DataBytes bytes;
  ImageHeader read;
  bool loads = ReadImageBytes(path, &bytes, &read);
  // The bytes are let go whether or not the check passed: only the verdict and the header's size
  // are wanted.
  FreeDataBytes(&bytes);
  if (header) *header = read;
  return loads;
}

bool SoundLoads(const char* path) {
  DataBytes bytes;
  bool loads = ReadDataBytes(path, DataSound, &bytes);
  FreeDataBytes(&bytes);
  return loads;
}

bool MusicLoads(const char* path) {
  DataBytes bytes;
  bool loads = ReadMusicBytes(path, &bytes);
  FreeDataBytes(&bytes);
  return loads;
}

// Gives -1 when the table is full, the same answer as a failed load. The slot number also indexes
// handleKinds, handlePaths and fontSizes. A path longer than 95 characters is cut, which matters
// to a test that compares it.
int NewHandle(HandleKind kind, const char* path) {
  if (state.handleCount >= MaxHandles) return -1;
  int slot = state.handleCount++;
  state.handleKinds[slot] = kind;
  snprintf(state.handlePaths[slot], HandlePathLength, "%s", path);
  return MakeHandle(kind, slot);
}

// The slot of a handle of that kind, or -1.
int SlotOf(HandleKind kind, int handle) {
  int slot = HandleIndex(kind, handle, state.handleCount);
  // The stored kind is compared as well as the range, so a sound's handle is not taken for a
  // picture's though both share one table.
  return slot >= 0 && state.handleKinds[slot] == kind ? slot : -1;
}

// Returns the entry with the common fields filled in, and the caller adds its own. The reference
// is good for that at once; a later call may reuse the slot. With recording off, callers write
// into a scratch entry that is blanked each time, so they need no test of their own.
HeadlessCall& Record(HeadlessOp op, int handle) {
  static HeadlessCall discarded;
  if (!state.recording) return discarded = HeadlessCall{};
  int slot;
  if (state.callCount < CallCapacity) {
    slot = (state.callStart + state.callCount++) % CallCapacity;
  } else {
    // The ring is full, so the oldest call gives way. From callStart 0, slot 0 is overwritten and
    // callStart becomes 1; the newest, index 65535, is then found at (1 + 65535) % 65536 = 0.
    slot = state.callStart;
    state.callStart = (state.callStart + 1) % CallCapacity;
    state.droppedCalls++;
  }
  HeadlessCall& call = state.calls[slot];
  // The slot may hold an older call, so its fields are blanked before the new ones go in.
  call = HeadlessCall{};
  call.op = op;
  call.handle = handle;
  call.blendMode = state.blendMode;
  call.blendStrength = state.blendStrength;
  call.frame = state.framesPresented;
  return call;
}

void KeepDataLine(const char* line) {
  if (state.dataLineCount >= DataLineCapacity) return;
  snprintf(state.dataLines[state.dataLineCount++], DataLineLength, "%s", line);
}

}  // namespace

namespace {

// The scripted network. Its buffers are apart from `state`, which a reset
// clears whole: only their fill levels are reset.
constexpr int NetAnswerCapacity = 64;
constexpr int NetLogCapacity = 64;
constexpr int NetArenaBytes = 4 << 20;
constexpr int NetLogArenaBytes = 4 << 20;

// Seven characters of method fit beside the terminator. The body is an offset and a size in
// `arena`.
struct NetAnswerScript {
  char method[8];
  char url[MaxNetUrl + 1];
  int status, bodyStart, bodySize, passes;
};
struct NetRequestLog {
  char method[8];
  char url[MaxNetUrl + 1];
  char key[MaxNetKey + 1];
  int bodyStart, bodySize;
};
// Status and body are copied from the script when the request starts, so an answer scripted later
// does not alter a request already under way.
struct NetSlot {
  bool used;
  int status, bodyStart, bodySize;
  long long due;  // the pump count from which it is answered
};

// Both arenas are filled from the front and only a reset rewinds them, so the offsets in answers,
// slots and log entries hold until then.
struct HeadlessNet {
  NetAnswerScript answers[NetAnswerCapacity];
  int answerCount;
  char arena[NetArenaBytes];
  int arenaUsed;
  NetRequestLog log[NetLogCapacity];
  int logCount;
  char logArena[NetLogArenaBytes];
  int logArenaUsed;
  NetSlot slots[MaxNetRequests];
  long long pumps;
};
HeadlessNet net;

void ResetNet() {
  net.answerCount = net.arenaUsed = net.logCount = net.logArenaUsed = 0;
  memset(net.slots, 0, sizeof net.slots);
  net.pumps = 0;
}

bool UrlMatches(const char* pattern, const char* url) {
  size_t length = strlen(pattern);
  if (length > 0 && pattern[length - 1] == '*') return strncmp(pattern, url, length - 1) == 0;
  return strcmp(pattern, url) == 0;
}

void LogRequest(const char* method, const char* url, const char* key, const char* body,
                int bodySize) {
  // A full log does not stop the request; it goes on unlogged.
  if (net.logCount >= NetLogCapacity) return;
  NetRequestLog& entry = net.log[net.logCount++];
  snprintf(entry.method, sizeof entry.method, "%s", method);
  snprintf(entry.url, sizeof entry.url, "%s", url);
  snprintf(entry.key, sizeof entry.key, "%s", key ? key : "");
  entry.bodyStart = net.logArenaUsed;
  entry.bodySize = 0;
  // A body that no longer fits the log arena is left out whole, not cut: the entry stays, with
  // size 0.
  if (bodySize > 0 && bodySize <= NetLogArenaBytes - net.logArenaUsed) {
    memcpy(net.logArena + net.logArenaUsed, body, bodySize);
    net.logArenaUsed += bodySize;
    entry.bodySize = bodySize;
  }
}

// Checks only the kind and range; whether the slot is in use is for the caller to test.
int NetSlotOf(int request) { return HandleIndex(HandleNet, request, MaxNetRequests); }

}  // namespace

// The memset comes first, then the values that do not start at zero, and stateReady last. Typed
// text, held output, the random seed and the data line listener live outside `state`, so each is
// put back through its own function. It must not call Ready, which calls it.
void HeadlessReset() {
  memset(&state, 0, sizeof state);
  ResetNet();
  SetTypedTextGathered(false);
  HoldOutput(0);
  state.recording = true;
  SeedRandomSource(DefaultRandomSeed);
  // Zero could be mistaken for a handle, so "nothing plays" is -1.
  state.currentMusic = -1;
  state.pace = FullPace;
  state.choices = {-1, -1, -1, -1, -1, -1};
  state.windowWidth = ScreenWidth;
  state.windowHeight = ScreenHeight;
  SetDataLineListener(KeepDataLine);
  state.musicVolume = state.soundVolume = 100;
  state.pauseKey = KeyP;
  state.pausePadButton = 11;
  // -1 means no key is named for the action.
  for (int& key : state.actionKeys) key = -1;
  stateReady = true;
}

void HeadlessSetKey(int code, int down) { HeadlessSetKeyByte(code, down ? 1 : 0); }

void HeadlessSetKeyByte(int code, uint8_t value) {
  Ready();
  if (code >= 0 && code < 256) state.keys[code] = value;
}

void HeadlessReleaseAll() {
  Ready();
  memset(state.keys, 0, sizeof state.keys);
  state.padBits = 0;
}

void HeadlessSetPadKind(int kind) { Ready(), state.padKind = kind; }
// Only pad 1 exists here; any other number answers PadNone.
int ReadPadKind(int pad) { return Ready(), pad == 1 ? state.padKind : PadNone; }

void HeadlessSetPadBits(int bits) { Ready(), state.padBits = bits; }

void HeadlessSetWindowSize(int width, int height) {
  Ready();
  state.windowWidth = width;
  state.windowHeight = height;
}

void HeadlessMoveMouse(double windowX, double windowY) {
  Ready();
  state.mouseX = windowX;
  state.mouseY = windowY;
  state.mouseInWindow = true;
}

void HeadlessMouseLeaves() { Ready(), state.mouseInWindow = false; }

void HeadlessSetMouseButtons(int buttons) {
  Ready();
  // Only buttons going from up to down are added. With 1 held, setting 3 adds 3 & ~1 = 2; setting
  // 0 afterwards leaves that 2 waiting for ReadMouse, so a click shorter than a frame is still
  // seen.
  state.mousePressed |= buttons & ~state.mouseButtons;
  state.mouseButtons = buttons;
}

void HeadlessTurnWheel(int steps, int sidewaysSteps) {
  Ready();
  state.wheel += steps;
  state.wheelSideways += sidewaysSteps;
}

void HeadlessPressClose() {
  Ready();
  if (state.closeAsks) {
    state.closeRequests++;
  } else {
    state.windowClosed = true;
  }
}
// Closes at once, even while the game asks to be consulted first.
void HeadlessCloseWindow() { Ready(), state.windowClosed = true; }
void HeadlessRequestPause(int request) { Ready(), state.pauseRequest = request; }
int HeadlessMusicPaused() { return Ready(), state.musicPaused ? 1 : 0; }
int HeadlessMusicVolume() { return Ready(), state.musicVolume; }
int HeadlessSoundVolume() { return Ready(), state.soundVolume; }
int HeadlessPauseKey() { return Ready(), state.pauseKey; }
int HeadlessPausePadButton() { return Ready(), state.pausePadButton; }

int HeadlessActionKey(int action) {
  Ready();
  return action >= 0 && action < PlayerActionKeyCount ? state.actionKeys[action] : -1;
}

HeadlessDeviceReads HeadlessDeviceReadCounts() { return Ready(), state.deviceReads; }

void HeadlessOfferTouchControls(int offered) { Ready(), state.touchOffered = offered ? 1 : 0; }
int TouchControlsOffered() { return Ready(), state.touchOffered; }
void SetMenuShown(int shown) { Ready(), state.menuShown = shown ? 1 : 0; }
int HeadlessMenuShown() { return Ready(), state.menuShown; }

// Null leaves the keys as they were, but a code out of range clears its action to -1. `keys` must
// hold PlayerActionKeyCount entries.
void SetActionKeys(const int* keys) {
  Ready();
  if (!keys) return;
  for (int i = 0; i < PlayerActionKeyCount; i++) {
    state.actionKeys[i] = keys[i] >= 0 && keys[i] < KeyCount ? keys[i] : -1;
  }
}

// The two are judged apart: one out of range keeps its earlier value while the other is still
// taken.
void SetPauseInputs(int keyCode, int padButton) {
  Ready();
  if (keyCode >= 0 && keyCode < KeyCount) state.pauseKey = keyCode;
  if (padButton >= 0 && padButton < 16) state.pausePadButton = padButton;
}

// Reading clears the request, so each is delivered once. The read is counted even when none was
// waiting.
int TakePauseRequest() {
  Ready();
  state.deviceReads.pause++;
  int request = state.pauseRequest;
  state.pauseRequest = PauseNone;
  return request;
}

int PauseMusic(int paused) {
  Ready();
  state.musicPaused = paused != 0;
  // The call names the music current at the time, or -1 when none plays.
  Record(OpMusicPause, state.currentMusic).playType = paused != 0;
  return 0;
}
void HeadlessSetInitFails(bool fails) { Ready(), state.initFails = fails; }
void HeadlessSetClearFails(bool fails) { Ready(), state.clearFails = fails; }

// Restarts the frame count from the new time, so that PresentFrame in real-time mode goes on from
// `ms` and does not jump back to the old base.
void HeadlessSetClock(int ms) {
  Ready();
  state.clockMs = ms;
  state.clockBase = ms;
  state.clockFrames = 0;
}

void HeadlessAdvanceClock(int ms) { HeadlessSetClock(state.clockMs + ms); }

HeadlessMoment HeadlessSaveMoment() {
  Ready();
  return {state.clockMs,       state.clockBase,     state.clockFrames,
          state.realTimeClock, RandomSourceState(), state.framesPresented};
}

// The clock fields are set one by one, not through HeadlessSetClock, which would zero clockFrames
// and shift the rounding. At full pace, one frame after 0 the clock is 16 and the next frame gives
// 33; rebased at 16 it would give 32.
void HeadlessRestoreMoment(const HeadlessMoment& moment) {
  Ready();
  state.clockMs = moment.clockMs;
  state.clockBase = moment.clockBase;
  state.clockFrames = moment.clockFrames;
  state.realTimeClock = moment.realTimeClock;
  SeedRandomSource(moment.random);
  state.framesPresented = moment.framesPresented;
}

void HeadlessSetRealTimeClock(bool on) {
  Ready();
  state.realTimeClock = on;
  // Setting the clock to its own value makes frames count from this moment, leaving out those
  // presented while the mode was off.
  HeadlessSetClock(state.clockMs);
}

void HeadlessSetRandomSource(RandomSource source) { Ready(), state.randomSource = source; }
void HeadlessSeedRandom(uint32_t seed) { Ready(), SeedRandomSource(seed); }

void HeadlessSetFrameHook(FrameHook hook, void* context) {
  Ready();
  state.frameHook = hook;
  state.frameHookContext = context;
}

int HeadlessCallCount() { return Ready(), state.callCount; }

// Index 0 is the oldest call still held. Out of range gives a blank entry, whose op reads as
// OpBlit, so check HeadlessCallCount first. The reference points into the ring, and its contents
// change once the slot is reused.
const HeadlessCall& HeadlessCallAt(int index) {
  Ready();
  static const HeadlessCall none{};
  if (index < 0 || index >= state.callCount) return none;
  return state.calls[(state.callStart + index) % CallCapacity];
}

// Empties the draw and sound record only; messages, beeps and data lines keep their own counts.
void HeadlessClearCalls() {
  Ready();
  state.callStart = state.callCount = 0;
  state.droppedCalls = 0;
}

int HeadlessDroppedCalls() { return Ready(), state.droppedCalls; }
int HeadlessFramesPresented() { return Ready(), state.framesPresented; }
void HeadlessSetRecording(bool on) { Ready(), state.recording = on; }
int HeadlessMessageCount() { return Ready(), state.messageCount; }

const char* HeadlessMessageAt(int index) {
  Ready();
  if (index < 0 || index >= state.messageCount) return "";
  return state.messages[(state.messageStart + index) % MessageCapacity];
}

int HeadlessBeepCount() { return Ready(), state.beeps; }

int HeadlessDataLineCount() { return Ready(), state.dataLineCount; }

const char* HeadlessDataLineAt(int index) {
  Ready();
  return index >= 0 && index < state.dataLineCount ? state.dataLines[index] : "";
}

const char* HeadlessHandlePath(int handle) {
  Ready();
  // The caller does not say what kind the handle is, so each is tried until one fits.
  for (int kind = 0; kind < HandleKindCount; kind++) {
    int slot = SlotOf(static_cast<HandleKind>(kind), handle);
    if (slot >= 0) return state.handlePaths[slot];
  }
  return "";
}

int HeadlessHandleCount() { return Ready(), state.handleCount; }

int HeadlessHandleAt(int index) {
  Ready();
  if (index < 0 || index >= state.handleCount) return -1;
  // The handle itself is not stored: kind and slot are enough to build it again.
  return MakeHandle(state.handleKinds[index], index);
}

int HeadlessCurrentMusic() { return Ready(), state.currentMusic; }
int HeadlessMusicPlayType() { return Ready(), state.musicPlayType; }

// ---- the platform operations ----

int ChangeWindowMode(int) { return 0; }
int SetScreenSize(int, int, int, int) { return 0; }
int PlatformInit() { return Ready(), state.initFails ? -1 : 0; }
int PlatformEnd() {
  // Helper programs are started through the shared code here too, so they have to be ended.
  EndAllHelperPrograms();
  return 0;
}
int DrawToBackBuffer(int) { return 0; }

int PumpMessages() {
  Ready();
  // Counted before the hook runs, so a hook that asks after a request already sees this pass.
  net.pumps++;
  // The hook runs before the window is tested: if it closes the window, this same call reports it.
  // Keys it sets are in place for the frame that follows.
  if (state.frameHook) state.frameHook(state.framesPresented, state.frameHookContext);
  return state.windowClosed ? 1 : 0;
}

int SaveNextFrame(const char*) { return -1; }

void SetPlayerChoices(const PlayerChoices& choices) { Ready(), state.choices = choices; }
PlayerChoices CurrentPlayerChoices() { return Ready(), state.choices; }

int ClearBackBuffer() { return Ready(), state.clearFails ? -1 : 0; }

int PresentFrame() {
  Ready();
  state.framesPresented++;
  if (state.realTimeClock) {
    state.clockFrames++;
    // At full pace frames 1, 2 and 3 after the base give 16, 33 and 50 ms. The product is taken in
    // 64 bits because frames * 1000 * 100 passes the range of an int at 21475 frames, some six
    // minutes of play.
    state.clockMs = state.clockBase + static_cast<int>(int64_t{state.clockFrames} * 1000 *
                                                       FullPace / (60 * state.pace));
  }
  return 0;
}

void SetGamePace(int percent) {
  Ready();
  // A pace out of range becomes full pace, not the nearest limit.
  state.pace = percent >= SlowestPace && percent <= FullPace ? percent : FullPace;
  HeadlessSetClock(state.clockMs);  // the frames from here on take the new time
}

int HeadlessGamePace() { return Ready(), state.pace; }

ImageHandle LoadImageFile(const char* path, int) {
  Ready();
  return ImageLoads(path) ? NewHandle(HandleImage, path) : -1;
}

int LoadImageCells(const char* path, int count, int columns, int rows, int cellWidth,
                   int cellHeight, ImageHandle* handles, int) {
  Ready();
  // Runs the same check as LoadImageFile and hands back only the size, which the shared sheet code
  // needs to judge the cells.
  auto loadPicture = [](const char* picturePath, int* width, int* height) {
    ImageHeader header;
    if (!ImageLoads(picturePath, &header)) return -1;
    *width = static_cast<int>(header.width);
    *height = static_cast<int>(header.height);
    return 0;
  };
  return LoadSheetCells(path, count, columns, rows, cellWidth, cellHeight, handles, loadPicture,
                        [](void*, int, const char* picturePath, const CellRect&) {
                          // Each cell takes a slot of its own, recorded under the picture's path;
                          // where it lies in the sheet is not kept.
                          return NewHandle(HandleImage, picturePath);
                        });
}

// The call is recorded before the handle is judged, so a draw with a bad handle shows in the
// record and still returns -1.
int BlitImage(int x, int y, ImageHandle image, int transparent) {
  Ready();
  HeadlessCall& call = Record(OpBlit, image);
  call.x = static_cast<float>(x);
  call.y = static_cast<float>(y);
  call.transparent = transparent;
  return SlotOf(HandleImage, image) >= 0 ? 0 : -1;
}

int BlitImageRotated(float x, float y, double scale, double angle, ImageHandle image,
                     int transparent, int mirror) {
  Ready();
  HeadlessCall& call = Record(OpBlitRotated, image);
  call.x = x;
  call.y = y;
  call.scale = scale;
  call.angle = angle;
  call.transparent = transparent;
  call.mirror = mirror;
  return SlotOf(HandleImage, image) >= 0 ? 0 : -1;
}

int FillBox(int x1, int y1, int x2, int y2, Colour colour, int) {
  Ready();
  HeadlessCall& call = Record(OpFillBox, -1);
  call.x = static_cast<float>(x1);
  call.y = static_cast<float>(y1);
  call.x2 = x2;
  call.y2 = y2;
  call.colour = colour;
  return 0;
}

Colour RgbColor(int red, int green, int blue) { return ClampedRgb(red, green, blue); }

// Draws nothing and records no call; Record stamps the mode and strength on every call that
// follows.
int SetBlend(int mode, int strength) {
  Ready();
  state.blendMode = KnownBlendMode(mode);
  state.blendStrength = ClampedStrength(strength);
  return 0;
}

// No file is looked for: the face's name stands in the path's place, and only a full table fails.
int CreateFontToHandle(const char* face, int size, int, int, int, int, int, int) {
  Ready();
  int font = NewHandle(HandleFont, face ? face : "");
  if (font >= 0) state.fontSizes[HandleIndex(HandleFont, font, state.handleCount)] = size;
  return font;
}

// An unknown font or null text is 0 wide.
int TextWidthInFont(const char* text, int font) {
  Ready();
  int slot = SlotOf(HandleFont, font);
  if (slot < 0 || !text) return 0;
  const int size = state.fontSizes[slot];
  int width = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c;) {
    // One UTF-8 character: its code point decides half or full width.
    unsigned code = *c;
    // The lead byte tells how many bytes follow, and the mask below drops its marker bits. For E3
    // 81 82, more is 2 and code starts at 3, then becomes 0xC1 and 0x3042: a kana, full width. At
    // size 16, "A" and that kana measure 8 + 16 = 24.
    int more = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
    code &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
    c++;
    // Stops at the first byte that is not a continuation, the terminator included, so a character
    // cut short does not carry the reading past the end.
    for (; more > 0 && (*c & 0xC0) == 0x80; more--, c++) code = code << 6 | (*c & 0x3F);
    bool half = code < 0x1100 || (code >= 0xFF61 && code <= 0xFFDC);
    // An odd size rounds down for each half-width character: at 15, two of them take 14.
    width += half ? size / 2 : size;
  }
  return width;
}

int DrawTextInFont(int x, int y, const char* text, Colour colour, int font, Colour, int) {
  Ready();
  HeadlessCall& call = Record(OpText, font);
  call.x = static_cast<float>(x);
  call.y = static_cast<float>(y);
  call.colour = colour;
  // The pointer is kept, not the text, so the caller's string must outlive any reading of the
  // record.
  call.text = text;
  return SlotOf(HandleFont, font) >= 0 ? 0 : -1;
}

int ScreenMessage(const char* format, ...) {
  // While output is held the line is neither kept nor recorded.
  if (OutputHeld()) return 0;
  Ready();
  int slot;
  if (state.messageCount < MessageCapacity) {
    slot = (state.messageStart + state.messageCount++) % MessageCapacity;
  } else {
    slot = state.messageStart;
    state.messageStart = (state.messageStart + 1) % MessageCapacity;
  }
  va_list args;
  va_start(args, format);
  // A line is cut at 159 characters.
  vsnprintf(state.messages[slot], MessageLength, format, args);
  va_end(args);
  // The record points at the log's slot, so once 256 newer messages have come in, an old call
  // shows the line that replaced its own.
  Record(OpMessage, -1).text = state.messages[slot];
  return 0;
}

int LoadSoundFile(const char* path, int, int) {
  Ready();
  return SoundLoads(path) ? NewHandle(HandleSound, path) : -1;
}

// While output is held this returns 0 without recording or looking at the handle.
int StartSound(int sound, int playType, int) {
  if (OutputHeld()) return 0;
  Ready();
  HeadlessCall& call = Record(OpSound, sound);
  call.playType = playType;
  call.volume = state.soundVolume;
  return SlotOf(HandleSound, sound) >= 0 ? 0 : -1;
}

int LoadMusicMem(const char* path) {
  Ready();
  return MusicLoads(path) ? NewHandle(HandleMusic, path) : -1;
}

// A handle that loaded nothing still stops what plays, and plays nothing.
int StartMusic(int music, int playType) {
  if (OutputHeld()) return 0;
  Ready();
  const bool known = SlotOf(HandleMusic, music) >= 0;
  state.currentMusic = known ? music : -1;
  state.musicPlayType = playType;
  // Holds the handle asked for, even an unknown one, while currentMusic becomes -1 for that case.
  HeadlessCall& call = Record(OpMusicStart, music);
  call.playType = playType;
  call.volume = state.musicVolume;
  return known ? 0 : -1;
}

int SetMusicVolume(int percent) {
  Ready();
  state.musicVolume = ClampedVolume(percent);
  Record(OpMusicVolume, state.currentMusic).volume = state.musicVolume;
  return 0;
}

int SetSoundVolume(int percent) {
  Ready();
  state.soundVolume = ClampedVolume(percent);
  Record(OpSoundVolume, -1).volume = state.soundVolume;
  return 0;
}

// musicPlayType is left as the last start set it.
int HaltMusic() {
  if (OutputHeld()) return 0;
  Ready();
  state.currentMusic = -1;
  Record(OpMusicHalt, -1);
  return 0;
}

void MessageBeep(int) {
  Ready();
  // Counted apart from the record, so beeps are still known with recording off.
  state.beeps++;
  Record(OpBeep, -1);
}

int IsKeyHeld(int keyCode) {
  Ready();
  state.deviceReads.keyboard++;
  return keyCode >= 0 && keyCode < 256 && state.keys[keyCode] ? 1 : 0;
}

// `keys` needs room for KeyCount bytes. The raw values are copied, not just 0 or 1.
int ReadKeyboard(char* keys) {
  Ready();
  state.deviceReads.keyboard++;
  memcpy(keys, state.keys, KeyCount);
  return 0;
}

int ReadPadBits(int) { return Ready(), state.deviceReads.pad++, state.padBits; }

void SetTextTyping(int on) { SetTypedTextGathered(on != 0); }
int TakeTypedText(char* out, int size) { return TakeGatheredText(out, size); }
void HeadlessType(const char* text) { AddTypedText(text); }
int HeadlessTyping() { return TypedTextGathered() ? 1 : 0; }
int MillisecondClock() { return Ready(), state.clockMs; }

int RandomInt(int n) {
  Ready();
  // Nothing is drawn for such an n, so the generator's sequence does not move on.
  if (n <= 0) return 0;
  // A scripted source replaces the generator wholly: its answer is passed on unchecked against n.
  return state.randomSource ? state.randomSource(n) : DrawRandom(n);
}

int ReadMouse(MouseState* mouse) {
  Ready();
  state.deviceReads.mouse++;
  // Returns before anything is cleared, so presses and wheel steps wait for a read that can take
  // them.
  if (!mouse) return -1;
  // Worked out at every read because the window's size and the player's fit choice may change
  // between frames.
  const PicturePlacement placement =
      PlacePicture(state.windowWidth, state.windowHeight, ScreenWidth, ScreenHeight,
                   state.choices.fitScaling != 1);
  *mouse = MouseState{};
  const bool over =
      WindowPointToPicture(placement, state.mouseX, state.mouseY, &mouse->x, &mouse->y);
  // The pointer must be both in the window and over the picture; a window larger than the picture
  // has edges that count as outside.
  mouse->inside = state.mouseInWindow && over ? 1 : 0;
  mouse->buttons = state.mouseButtons | state.mousePressed;
  mouse->wheel = state.wheel;
  mouse->wheelSideways = state.wheelSideways;
  // Presses and wheel steps are given once; held buttons stay in mouseButtons for the next read.
  state.mousePressed = 0;
  state.wheel = state.wheelSideways = 0;
  return 0;
}

// Requests already waiting are not withdrawn when asking is switched off.
void SetCloseAsks(int asks) { Ready(), state.closeAsks = asks != 0; }

int ConfirmEnd() { return 1; }

int TakeCloseRequest() {
  Ready();
  if (state.closeRequests <= 0) return 0;
  // Several presses before this call make one request.
  state.closeRequests = 0;
  return 1;
}

int StartHelper(const char* path, const char* const* args, const char* input, int inputSize) {
  return StartHelperProgram(path, args, input, inputSize);
}
int ReadHelper(int helper, char* buffer, int size) {
  return ReadHelperProgram(helper, buffer, size);
}
int EndHelper(int helper) { return EndHelperProgram(helper); }

// ---- the network, scripted ----

void HeadlessSetNetAnswer(const char* method, const char* url, int status, const char* body,
                          int bodySize, int passes) {
  Ready();
  // An answer whose body does not fit what is left of the arena is ignored whole.
  if (bodySize < 0 || bodySize > NetArenaBytes - net.arenaUsed) return;
  int index = net.answerCount;
  for (int i = 0; i < net.answerCount; i++) {
    if (strcmp(net.answers[i].method, method) == 0 && strcmp(net.answers[i].url, url) == 0)
      index = i;
  }
  // With all 64 entries taken, known addresses can still be scripted anew; a new one is dropped.
  if (index >= NetAnswerCapacity) return;
  if (index == net.answerCount) net.answerCount++;
  NetAnswerScript& answer = net.answers[index];
  snprintf(answer.method, sizeof answer.method, "%s", method);
  snprintf(answer.url, sizeof answer.url, "%s", url);
  answer.status = status;
  answer.passes = passes;
  // The new body goes after the old one, whose bytes stay put, so a request that was given the old
  // answer still reads it correctly.
  answer.bodyStart = net.arenaUsed;
  answer.bodySize = bodySize;
  if (bodySize > 0) memcpy(net.arena + net.arenaUsed, body, bodySize);
  net.arenaUsed += bodySize;
}

int HeadlessNetRequestCount() { return Ready(), net.logCount; }

const char* HeadlessNetRequestMethod(int index) {
  return index >= 0 && index < net.logCount ? net.log[index].method : "";
}
const char* HeadlessNetRequestUrl(int index) {
  return index >= 0 && index < net.logCount ? net.log[index].url : "";
}
const char* HeadlessNetRequestKey(int index) {
  return index >= 0 && index < net.logCount ? net.log[index].key : "";
}
const char* HeadlessNetRequestBody(int index, int* size) {
  *size = 0;
  if (index < 0 || index >= net.logCount) return "";
  *size = net.log[index].bodySize;
  // Read it by the size, not as a string: bodies are packed end to end with no terminator between
  // them.
  return net.logArena + net.log[index].bodyStart;
}

int HeadlessNetRequestsOpen() {
  Ready();
  int open = 0;
  for (const NetSlot& slot : net.slots) open += slot.used ? 1 : 0;
  return open;
}

int StartNetRequest(const char* method, const char* url, const char* bearerKey, const char* body,
                    int bodySize, int timeoutMs) {
  Ready();
  // A refused request takes no slot and is not logged.
  if (!NetRequestAcceptable(method, url, bearerKey, body, bodySize)) return NetRefused;
  NetDeadlineMs(timeoutMs);
  int free = -1;
  for (int i = 0; i < MaxNetRequests && free < 0; i++) free = net.slots[i].used ? -1 : i;
  // All slots are in use; one comes free only through EndNetRequest or a reset, not by being
  // answered.
  if (free < 0) return NetRefused;
  LogRequest(method, url, bearerKey, body, bodySize);
  NetSlot& slot = net.slots[free];
  // The default when no script matches: unreachable, and due at once.
  slot = NetSlot{true, NetUnreachable, 0, 0, net.pumps};
  // Searched from the end of the list, so where a plain address and a starred one both match, the
  // one entered later wins.
  for (int i = net.answerCount - 1; i >= 0; i--) {
    const NetAnswerScript& answer = net.answers[i];
    if (strcmp(answer.method, method) != 0 || !UrlMatches(answer.url, url)) continue;
    // Statuses of zero or below carry no body, so the slot's stays empty.
    slot.status = answer.bodySize > MaxNetAnswer ? NetTooLarge : answer.status;
    if (slot.status > 0) {
      slot.bodyStart = answer.bodyStart;
      slot.bodySize = answer.bodySize;
    }
    // With 5 passes counted and `passes` 2, it is pending until the count reaches 7; with 0 it is
    // answered before any further PumpMessages.
    slot.due = net.pumps + answer.passes;
    break;
  }
  return MakeHandle(HandleNet, free);
}

// Reading the status changes nothing, so it can be asked again and again. A handle that was ended
// gives NetRefused until its slot is used anew.
int NetRequestStatus(int request) {
  Ready();
  const int index = NetSlotOf(request);
  if (index < 0 || !net.slots[index].used) return NetRefused;
  return net.pumps >= net.slots[index].due ? net.slots[index].status : NetPending;
}

const char* NetAnswer(int request, int* size) {
  *size = 0;
  // Pending, failed and ended requests all give an empty answer of size 0, so the slot is read
  // only after this test.
  if (NetRequestStatus(request) <= 0) return "";
  const NetSlot& slot = net.slots[NetSlotOf(request)];
  *size = slot.bodySize;
  return net.arena + slot.bodyStart;
}

// Frees the slot but leaves the body in the arena. Ending twice is harmless while the slot is
// still free, but a newer request may since have been given the same slot.
void EndNetRequest(int request) {
  Ready();
  const int index = NetSlotOf(request);
  if (index >= 0) net.slots[index].used = false;
}

// There is no origin to tell: the text is emptied when there is room for a terminator, and 0 is
// returned.
int ProgramOrigin(char* out, int size) {
  if (size > 0) out[0] = '\0';
  return 0;
}

void KeepPlayerFiles() { Ready(), state.filesKept++; }
int HeadlessFilesKept() { return Ready(), state.filesKept; }
