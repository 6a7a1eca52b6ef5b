// The platform layer: every operation the game uses to reach the machine.
//
// Each backend is a folder beneath this one, and a program links exactly one:
//   sdl/       the real window, renderer, audio and input (SDL2)
//   headless/  no window; scripted input, settable clock and random source,
//              and a record of every draw and sound call
//   web/       a page in a browser (WebAssembly): canvas, Web Audio, the
//              page's keys and the Gamepad API
// What every backend shares (the data-file reader, the media checks, the
// rules all answer alike, the stderr lines) is in shared/, which includes
// no backend; no backend includes another. The keys the game knows, by
// code and name, are listed once in key_names.h; every backend maps to it.
//
// Handles are plain ints; -1 is an invalid handle, and drawing or playing an
// invalid handle does nothing.
#pragma once

#include <cstdint>

using ImageHandle = int32_t;
using Colour = uint32_t;

enum BlendMode : int32_t { BlendNone = 0, BlendAlpha = 1, BlendAdd = 2 };

// StartSound's play type and StartMusic's: 1 plays once in the background,
// 3 loops.
enum PlayType : int32_t { PlayBackground = 1, PlayLoop = 3 };

constexpr int ScreenWidth = 900;
constexpr int ScreenHeight = 640;

// Window and frame.
int ChangeWindowMode(int windowed);
int SetScreenSize(int width, int height, int colourBits, int refreshRate);
int PlatformInit();  // 0, or -1 when no display can be opened
int PlatformEnd();
int DrawToBackBuffer(int screen);
int PumpMessages();     // 0 while the window lives, nonzero once it closes
int ClearBackBuffer();  // clears to black; 0 on success
int PresentFrame();     // shows the frame and paces the loop at 60 passes/s
// The game's pace, from the next pass on: PresentFrame paces the loop at
// `percent` (50..100) of the refresh rate SetScreenSize asked for (30
// passes a second at 50); anything else is taken as 100. The clock keeps
// the wall's time.
constexpr int SlowestPace = 50, FullPace = 100;
void SetGamePace(int percent);

// The player's own choices (command line, settings file, options screen), set
// before PlatformInit and again whenever the player changes one (the open
// window follows at once); they win over what the game asks of the window.
// -1 in a field leaves it as the game asks. These are what a backend is
// told; each is declared as a choice once, in choices/choice_table.cpp.
struct PlayerChoices {
  int fullScreen;   // 1 full screen, 0 a window
  int windowScale;  // the window is this many times the screen size
  int fitScaling;   // 1 scales to fill, 0 by whole numbers with black bars (F10 switches)
  int mute;         // 1: no sound device is opened at all
  // The page's touch controls: their size in percent of the designed one
  // (75..150, anything else leaves it), and 1 for the left hand's layout
  // (the direction pad on the right, the buttons on the left).
  int touchSize;
  int touchLeftHanded;
};
void SetPlayerChoices(const PlayerChoices& choices);
// The choices as they stand now (the player may have switched full screen).
PlayerChoices CurrentPlayerChoices();

// Images. Cells are numbered row by row; a sheet that cannot be loaded fills
// every handle with -1.
ImageHandle LoadImageFile(const char* path, int flags);
int LoadImageCells(const char* path, int count, int columns, int rows, int cellWidth,
                   int cellHeight, ImageHandle* handles, int flag);
int BlitImage(int x, int y, ImageHandle image, int transparent);
// Centred at (x, y); angle in radians, positive turns clockwise; mirror flips
// the image left-right before rotating.
int BlitImageRotated(float x, float y, double scale, double angle, ImageHandle image,
                     int transparent, int mirror);
// Far corners exclusive: a box whose x2 <= x1 or y2 <= y1 draws nothing.
int FillBox(int x1, int y1, int x2, int y2, Colour colour, int filled);
Colour RgbColor(int red, int green, int blue);
int SetBlend(int mode, int strength);  // strength clamped to 0..255

// Text.
int CreateFontToHandle(const char* face, int size, int thickness, int fontType, int charSet,
                       int edgeSize, int italic, int handle);
int DrawTextInFont(int x, int y, const char* text, Colour colour, int font, Colour edgeColour,
                   int vertical);
// How many pixels wide `text` is drawn in `font` (0 for an unknown font or no
// text), so texts can be placed by their size.
int TextWidthInFont(const char* text, int font);
// Adds a line to the on-screen message log (also written to stderr).
int ScreenMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sound and music.
int LoadSoundFile(const char* path, int buffers, int unused);
int StartSound(int sound, int playType, int fromStart);
int LoadMusicMem(const char* path);
int StartMusic(int music, int playType);
int HaltMusic();
// How loud music and sound effects play from now on (what plays already
// included): 0 silent to 100 full, the default; clamped to that.
int SetMusicVolume(int percent);
int SetSoundVolume(int percent);
void MessageBeep(int type);  // the system's alert sound
// While held (1), sound effects and music are neither started nor stopped
// and screen messages are dropped: the game plays passes on its own tables
// that nobody must hear (a ghost's path, worked out before a race). 0 lets
// them through again; what played before goes on as it was.
void HoldOutput(int held);

// Input. Key codes are DirectInput scan codes; these are the keys the game
// knows by name.
enum KeyCode : int32_t {
  KeyEscape = 0x01,
  KeyLeftControl = 0x1D,
  KeyS = 0x1F,
  KeyZ = 0x2C,
  KeyX = 0x2D,
  KeyC = 0x2E,
  KeyUp = 0xC8,
  KeyLeft = 0xCB,
  KeyRight = 0xCD,
  KeyDown = 0xD0,
  KeyP = 0x19,
  KeyPause = 0xC5,
  KeyO = 0x18,
  KeyEnter = 0x1C,
  KeySpace = 0x39,
  KeyBackspace = 0x0E,
  KeyDelete = 0xD3,
  KeyU = 0x16,
  KeyF10 = 0x44,
  KeyF11 = 0x57,
  KeyKeypadEnter = 0x9C,
  // The stage editor's
  KeyTab = 0x0F,
  KeyQ = 0x10,
  KeyR = 0x13,
  KeyT = 0x14,
  KeyY = 0x15,
  KeyD = 0x20,
  KeyG = 0x22,
  KeyK = 0x25,
  KeyN = 0x31,
  KeyM = 0x32,
  KeyLeftShift = 0x2A,
  KeyRightShift = 0x36,
  KeyF1 = 0x3B,
  KeyF2 = 0x3C,
  KeyA = 0x1E,
  KeyF5 = 0x3F,
  KeyF6 = 0x40,
  KeyRightControl = 0x9D,
  KeyHome = 0xC7,
  KeyPageUp = 0xC9,
  KeyEnd = 0xCF,
  KeyPageDown = 0xD1,
};
constexpr int KeyCount = 256;

int IsKeyHeld(int keyCode);
int ReadKeyboard(char* keys);  // 256 bytes; byte k is 1 while key k is down
int ReadPadBits(int pad);      // bit 0 down, 1 left, 2 right, 3 up, 4..15 buttons
// What kind of pad ReadPadBits reads, so that its buttons can be named as
// they are printed on it: none, one read raw (buttons by number: bit 4 + n
// is its button n), or a mapped pad of the common layout (A B X Y, Back,
// Start), of PlayStation's (cross, circle, square, triangle, Share,
// Options) or of Nintendo's (A B X Y by their labels, minus, plus).
enum PadKind : int32_t { PadNone, PadRaw, PadCommon, PadPlayStation, PadNintendo, PadKindCount };
int ReadPadKind(int pad);

// Pausing, from the live devices only, never from a replay: the pause key
// (P unless the game names another), the Pause key or the pad's pause button
// (Start unless the game names another) pressed since the last call, or the
// window losing the focus. The game decides what a request does.
enum PauseRequest : int32_t { PauseNone = 0, PauseToggle = 1, PauseFocusLost = 2 };
int TakePauseRequest();
// The key (a key code) and the pad button (0..15) that ask for a pause from
// now on; a value outside those leaves that one as it was.
void SetPauseInputs(int keyCode, int padButton);
// The keys the game's actions are on now (the player may have chosen
// others than the designed ones), in this order: walk left, walk right, aim
// up, aim down, jump, fire, wind, ice. A backend that makes key presses of
// its own (the page's touch controls) presses these; a key code outside
// 0..255 leaves that action without one.
constexpr int PlayerActionKeyCount = 8;
void SetActionKeys(const int* keys);
// 1 where the backend draws touch controls of its own (the page on a
// device with touch), so their choices are offered; else 0.
int TouchControlsOffered();
// 1 while a screen of rows to tap is up (the options), 0 when it is gone:
// the touch controls then give their place to the rows, all but the pause
// and menu buttons.
void SetMenuShown(int shown);
// Holds the music where it stands (1) or lets it go on from there (0).
int PauseMusic(int paused);

// Typing: while asked for (1), what the player types is gathered as text, as
// the system makes it (Shift, accents, an input method's characters):
// TakeTypedText gives what was typed since the last call as UTF-8, whole
// characters only and no control characters, at most size - 1 bytes with a
// NUL after them, and its length. 0 stops it and drops what was not taken.
// The keys themselves still read as keys (Backspace, Enter, the arrows).
void SetTextTyping(int on);
int TakeTypedText(char* out, int size);

// The mouse, on the picture: where the pointer is in picture pixels, through
// whatever scaling and black bars the window shows the picture with, the
// buttons held or pressed since the last read (a click that begins and ends
// between two reads still counts once), and the wheel's steps since the last
// read. From the live devices only; the game itself never reads it, the
// stage editor does.
enum MouseButton : int32_t { MouseLeft = 1, MouseMiddle = 2, MouseRight = 4 };
struct MouseState {
  int x, y;           // picture pixels; outside 0..ScreenWidth-1 and 0..ScreenHeight-1 over a bar
  int inside;         // 1 while the pointer is over the picture in the window
  int buttons;        // MouseButton bits
  int wheel;          // steps turned since the last read: positive away from the player (up)
  int wheelSideways;  // steps of a sideways wheel or touchpad: positive to the right
};
int ReadMouse(MouseState* mouse);  // 0, or -1 (all zero) when there is no mouse

// Closing the window. While the game asks for it (1), the window's close
// button does not end the game: it is reported once by TakeCloseRequest and
// the window stays open, so the game can ask the player first. SIGTERM,
// SIGINT and SIGHUP still close it at once (PumpMessages).
void SetCloseAsks(int asks);
int TakeCloseRequest();  // 1 once for each press of the close button while asking
// Escape is ending the game: 1 to end it now. The desktop ends at once; the
// page asks the player first and answers 0 until Escape is pressed again
// (anything else goes back to the game, which did not move meanwhile).
int ConfirmEnd();

// Writes all `size` bytes to the open file `fd`, writing on after a signal
// interrupts a write; false when the file takes no more (a full disk, a
// closed pipe, a file size limit).
bool WriteWhole(int fd, const char* bytes, int size);

// Helper programs: another program of the game's (the stage editor's
// fairness check), started without a shell. `path` is the program's file,
// `args` its arguments, the program's name first and null last; `input` is
// written to its standard input, which is then closed; its standard output
// is read through ReadHelper without waiting; its standard error is the
// game's. At most MaxHelpers at a time. A handle, or -1 when it cannot be
// started (the browser cannot start programs).
constexpr int MaxHelpers = 4;
constexpr int MaxHelperInput = 256 * 1024;
int StartHelper(const char* path, const char* const* args, const char* input, int inputSize);
// What the helper wrote since the last read, up to size bytes: their count,
// 0 when nothing is there yet, -1 once its output is closed (it ended).
int ReadHelper(int helper, char* buffer, int size);
// Ends the helper, stopped at once when it still runs, and forgets it: its
// exit status, 128 + the signal that ended it, or -1 for an unknown handle.
int EndHelper(int helper);

// The player's files written so far are kept for good now: the page puts
// them in the browser's storage at once (a tab may be closed before the game
// ends); on the desktop they already are.
void KeepPlayerFiles();

// The network: HTTP requests, never waited for. A request is started and
// then asked how it stands once a pass; the answer's body comes whole, into
// a fixed buffer of the platform's. A request's body is at most
// MaxNetRequestBody bytes, an answer's at most MaxNetAnswer (a longer one
// fails as NetTooLarge, read no further); every request ends by its
// deadline. At most MaxNetRequests at a time. Only http and https.
constexpr int MaxNetRequests = 4;
constexpr int MaxNetRequestBody = 1 << 20;
constexpr int MaxNetAnswer = 1 << 20;
enum NetStatus : int32_t {
  NetPending = 0,       // under way
  NetUnreachable = -1,  // no answer: nothing listens there, no network, a broken connection
  NetTimedOut = -2,     // the deadline passed
  NetTooLarge = -3,     // the answer was longer than MaxNetAnswer
  NetRefused = -4,      // not made: a bad address or body, no free request, no network here
};
// `bearerKey` (may be null) goes as "Authorization: Bearer KEY", a body as
// JSON. A handle from 1, or NetRefused.
int StartNetRequest(const char* method, const char* url, const char* bearerKey, const char* body,
                    int bodySize, int timeoutMs);
// NetPending, the HTTP status (100..599) once the answer is whole, or a
// NetStatus below 0 (an unknown handle is NetRefused).
int NetRequestStatus(int request);
// The answer's body, valid until EndNetRequest; its size in `size`. Empty
// until the request is done.
const char* NetAnswer(int request, int* size);
void EndNetRequest(int request);  // forgets it, stopped if it is still under way
// The address of the stage exchange that served the program itself
// ("http://host:port": a page the exchange serves), or "" (the desktop, a
// page from any other server); its length.
int ProgramOrigin(char* out, int size);

// Time and chance.
int MillisecondClock();
int RandomInt(int n);  // uniform over 0..n inclusive
// The random source's whole state: seeded back with what RandomSourceState
// gave, it draws the same numbers again (a replay carries it).
void SeedRandomSource(uint32_t seed);  // 0 is taken as 1
uint32_t RandomSourceState();

// Tools: the next PresentFrame also saves the finished frame, as the window
// shows it (its whole size in pixels, black bars included), to a PNG file.
// 0 when the platform can save pictures (the headless one cannot); whether
// the file was written shows in the file.
int SaveNextFrame(const char* pngPath);

// Data files, read from the data root (the executable's folder unless set).
// Backslashes in paths are folder separators. Handle 0 means "not opened".
void SetDataRoot(const char* folder);
const char* DataRoot();
int OpenDataFile(const char* path, int mode);
int ReadDataChar(int file);  // next byte 0..255, or -1 at the end
// A small scanf: before each conversion, spaces, tabs, carriage returns and
// line feeds are skipped; other format characters must match exactly.
// Supports %d, %f and %[...] scan sets; a width on a scan set ("%51[^,]")
// stores at most that many characters and drops the rest of the match.
// Returns the number of items stored, -1 at the end of the file before the
// first one, and does nothing on a bad handle.
int ScanDataFile(int file, const char* format, ...);
int CloseDataFile(int file);
// One line on stderr naming the data root and those of the folders it lacks;
// nothing when all are there.
void ReportMissingDataFolders(const char* const* folders, int count);

// One line on stderr about a data file the game read and found at fault,
// naming the file as the game names it and the line (from 1) of the fault:
// "spellrun: mapdata/stage1.txt:3: ...". Said once per file, like the
// platform's own lines about files it could not use.
void ReportDataFileLine(const char* path, int line, const char* text);

// The one way a byte from outside (a file's text, a path, an argument, a
// catalog's translation, an environment variable) reaches a terminal: a
// control byte, a C1 control or a byte that is not part of whole UTF-8
// becomes \xNN, so nothing shown can move the cursor, clear the screen or
// change the terminal's title; printable UTF-8 passes as it is. Line feeds
// pass too when asked (a text of many lines). Cut to fit `outSize`, never
// in the middle of a character or an escape.
void EscapeForTerminal(const char* text, int length, char* out, int outSize,
                       bool keepLineFeeds = false);

// Turns a game path ("graph\\title.png") into a path under the data root.
// Returns false when the result does not fit.
bool ResolveDataPath(const char* path, char* out, int outSize);
