// The SDL2 backend, the desktop's: a window, drawing, text, sound and input
// on SDL2 with SDL2_image, SDL2_mixer, SDL2_ttf and fontconfig.
//
// The pieces, one concern a file:
//   window.cpp           start-up and shut-down, the window, the frame (clear,
//                        present and pacing), window messages, clock, random
//   graphics.cpp         images, boxes, blending, fonts, text, message log
//   audio.cpp            sound effects, MIDI music, the alert beep
//   input.cpp            keyboard (as DirectInput scan codes) and the game pad
//   window_icon.cpp      the window's icon, from graph/icon.png
//   frame_pacer.cpp      when the next pass may begin (pure, tested alone)
//   renderer_choice.cpp  what tells a software rasterizer (pure, tested alone)
//
// Window: 900 x 640 by default (SetScreenSize; the player's window scale
// opens it at a whole multiple, as large as the display has room for),
// resizable, HiDPI-aware. The picture is always 900 x 640 logical pixels. In
// a bigger window or full screen it is scaled by the largest whole number
// that fits, so every picture pixel stays the same square, and the rest is
// left black; fit scaling (the player's choice, F10) makes it as large as
// fits instead. A window smaller than the picture
// always gets fit scaling. F11 or Alt+Enter switches to desktop full screen
// and back. The mouse is placed on the picture by the same rule
// (PlacePicture in platform_rules.h). The close button closes the window
// unless the game asks first (SetCloseAsks); SIGTERM, SIGINT and SIGHUP
// always close it. While Alt is held, Enter reads as up, so Alt+Enter never
// reaches the game; F10 and F11 reach it as keys too, but no player can bind
// them, so they only ever switch the window (the stage editor's F keys are
// F1, F5 and F6).
//
// Renderer (renderer_choice.h), chosen once and named in one line on
// stderr: the one named by SDL_RENDER_DRIVER when set; otherwise SDL's
// software renderer drawing straight into the window (as
// SDL_FRAMEBUFFER_ACCELERATION=0 asks, unless that variable says otherwise)
// when OpenGL would be a software rasterizer: on a machine without any GPU
// device, or when the accelerated renderer reports llvmpipe and the like.
// On a real GPU the first accelerated renderer.
//
// No display: PlatformInit prints one line on stderr and returns -1. Only
// real display drivers are tried (x11, wayland, KMSDRM), never SDL's
// off-screen fallback; SDL_VIDEODRIVER still overrides the choice.
//
// Pacing: PresentFrame paces the loop at 60 passes per second by itself
// (frame_pacer.h), whether or not the display syncs: it sleeps until the
// next deadline with clock_nanosleep to an absolute time on the monotonic
// clock, so the wait costs no CPU, and a wake-up that comes late never
// shifts the deadlines after it. Vsync is asked for only from an accelerated
// renderer on a display that runs at 60 Hz or more, to avoid tearing: there
// a present waits at most until the next refresh, which leaves 60 passes per
// second (a 59.94 Hz display gives 59.94). Slower or unknown displays (Xvfb)
// and the software renderer get no vsync and the pacer alone.
//
// Images: one texture per file; a sheet's cells are rectangles of it. Only
// PNG and BMP files are taken, their header checked before they are decoded
// (media_check.h). PNG alpha is used as is. Pictures without alpha (BMP)
// treat magenta (255, 0, 255) as transparent, so tile sheets are drawn in
// magenta where nothing should show. With no blend mode set, the transparent
// flag of a draw chooses between the image's alpha and an opaque copy; the
// alpha and additive modes always use the image's alpha times the blend
// strength.
//
// Fonts: the face is looked up by name through fontconfig, asking for
// Japanese, so a face the system lacks (the game asks for "FixdSys") falls
// back to one that can draw the game's Japanese texts: VL Gothic from
// fonts-vlgothic on Debian. Text is anti-aliased (TTF_RenderUTF8_Blended) and
// rendered textures are kept in a small cache, so a text drawn every frame is
// rendered once. Thickness 7 and above draws bold; edges are not drawn.
//
// Message log: ScreenMessage lines are kept in a ring of 24 and drawn over
// every frame, top-left, white on a dark shadow, in a 16-pixel monospace
// face; each is also written to stderr ("spellrun: ..."), where a message
// repeated back to back is printed once and then counted.
//
// Sound: SDL_mixer at 44.1 kHz stereo, every play and stop made by a worker
// thread, so no frame waits on the audio thread (audio.cpp). Each effect
// gets its own mixer channels when it is loaded (as many as its buffer count,
// at most 4), so up to that many plays overlap; a further play restarts the
// oldest. MIDI is played by SDL_mixer's FluidSynth back end, which needs a
// General MIDI soundfont: the first of /usr/share/sounds/sf2/TimGM6mb.sf2
// (timgm6mb-soundfont), default-GM.sf2 or FluidR3_GM.sf2 that exists is
// handed to it with Mix_SetSoundFonts (SDL_SOUNDFONTS wins when it names a
// file that exists). MessageBeep plays an 880 Hz tone of 80 ms. Without an
// audio device (or with SDL's dummy driver), or without a soundfont, one line
// on stderr says so and the game runs on without sound or without music.
//
// Game pad: the first pad plugged in (hot-plugging works; when it goes, the
// next one still plugged in takes over). ReadPadBits(1) gives:
//   bit  0 down, 1 left, 2 right, 3 up   D-pad, or the left stick past half-way
//   bit  4 A (bottom face button)        bit 10 Back / Select
//   bit  5 B (right face button)         bit 11 Start
//   bit  6 X (left face button)          bit 12 left stick press
//   bit  7 Y (top face button)           bit 13 right stick press
//   bit  8 left shoulder                 bit 14 left trigger, past half-way
//   bit  9 right shoulder                bit 15 right trigger, past half-way
// (the Guide button is left to the system). A pad SDL has no mapping for is
// read raw: directions from its first hat or its first two axes, and its
// buttons 0 to 11 as bits 4 to 15.
#include <SDL.h>
#include <SDL_image.h>
#include <limits.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/sdl/frame_pacer.h"
#include "platform/sdl/internal.h"
#include "platform/sdl/renderer_choice.h"
#include "platform/shared/helper_program.h"
#include "platform/shared/platform_rules.h"

SDL_Window* sdlWindow;
SDL_Renderer* sdlRenderer;

namespace {

int widthWish = ScreenWidth;
int heightWish = ScreenHeight;
DisplayChoices display;
PlayerChoices& choices = display.player;
int passesPerSecond = 60;
int pace = FullPace;  // percent of passesPerSecond

bool started;
bool windowClosed;
bool closeAsks;
bool closeRequested;
char capturePath[PATH_MAX];  // where the next frame is saved, if anywhere
int pauseRequest = PauseNone;
FramePacer pacer;

// The back buffer as it will be shown: the whole window at its size in
// pixels, black bars included, without alpha (a window is opaque, whatever
// the last draw left in alpha).
void SavePicture(const char* path) {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(sdlRenderer, &width, &height);
  SDL_Surface* picture =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
  // With a logical size set, a read covers only the picture inside the bars.
  int logicalWidth = 0, logicalHeight = 0;
  SDL_RenderGetLogicalSize(sdlRenderer, &logicalWidth, &logicalHeight);
  SDL_RenderSetLogicalSize(sdlRenderer, 0, 0);
  bool saved = picture &&
               SDL_RenderReadPixels(sdlRenderer, nullptr, SDL_PIXELFORMAT_RGB24, picture->pixels,
                                    picture->pitch) == 0 &&
               IMG_SavePNG(picture, path) == 0;
  SDL_RenderSetLogicalSize(sdlRenderer, logicalWidth, logicalHeight);
  if (!saved)
    fprintf(stderr, "spellrun: could not save the picture %s: %s\n", path, SDL_GetError());
  SDL_FreeSurface(picture);
}

constexpr uint64_t NanosPerSecond = 1000000000;

uint64_t MonotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * NanosPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

void SleepUntil(uint64_t deadlineNs) {
  timespec at;
  at.tv_sec = static_cast<time_t>(deadlineNs / NanosPerSecond);
  at.tv_nsec = static_cast<long>(deadlineNs % NanosPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// Passes a second at the game's pace, to the nearest.
uint32_t PacedPassesPerSecond() {
  return static_cast<uint32_t>((passesPerSecond * pace + FullPace / 2) / FullPace);
}

// Whole-number scaling needs room for the picture at least once; a smaller
// window shrinks it to fit rather than cut it.
void ApplyPictureScaling() {
  if (!sdlRenderer) return;
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(sdlRenderer, &width, &height);
  bool whole = choices.fitScaling != 1 && width >= widthWish && height >= heightWish;
  SDL_RenderSetIntegerScale(sdlRenderer, whole ? SDL_TRUE : SDL_FALSE);
  UpdateTextureScaling();
}

void ToggleFullScreen() {
  if (!sdlWindow) return;
  bool full = (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(sdlWindow, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  choices.fullScreen = full ? 0 : 1;
  ApplyPictureScaling();
}

// The largest multiple of the screen size, up to the player's choice, that
// the display has room for.
int WindowScaleThatFits() {
  SDL_Rect room;
  int scale = choices.windowScale >= 1 ? choices.windowScale : 1;
  if (SDL_GetDisplayUsableBounds(0, &room) != 0) return scale;
  while (scale > 1 && (widthWish * scale > room.w || heightWish * scale > room.h)) scale--;
  return scale;
}

bool DisplayAtLeast60Hz() {
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(sdlWindow);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return false;
  return mode.refresh_rate >= 60;
}

// SDL falls back to drawing off screen when no display can be opened; the
// game wants a window or nothing. Wayland is only tried where its runtime
// folder exists, else libwayland prints a line of its own. SDL_VIDEODRIVER,
// when set, still wins.
void ChooseVideoDrivers() {
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  bool wayland = runtime && *runtime;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland ? "x11,wayland,KMSDRM" : "x11,KMSDRM");
  // The close button comes as the window's own message, apart from the
  // SDL_QUIT a signal brings, so the game may ask before it closes.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
}

int RenderDriverIndex(const char* name) {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && strcmp(info.name, name) == 0) return i;
  }
  return -1;
}

// The OpenGL renderer string of the current context, or null when the
// renderer is not drawn with OpenGL.
const char* GlRendererName() {
  if (!SDL_GL_GetCurrentContext()) return nullptr;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned int glRenderer = 0x1F01;
  return getString ? reinterpret_cast<const char*>(getString(glRenderer)) : nullptr;
}

// SDL's software renderer drawing into the window's own surface, which the
// display driver shows directly (X11: shared memory) rather than through an
// OpenGL texture; SDL_FRAMEBUFFER_ACCELERATION in the environment still wins.
SDL_Renderer* CreateSoftwareRenderer() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  int index = RenderDriverIndex("software");
  return index < 0 ? nullptr : SDL_CreateRenderer(sdlWindow, index, 0);
}

// Makes sdlRenderer and says on stderr which one it is and why.
void ChooseRenderer() {
  char why[160];
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (named && *named) {
    sdlRenderer = SDL_CreateRenderer(sdlWindow, -1, 0);
    snprintf(why, sizeof why, "named by SDL_RENDER_DRIVER=%s", named);
  } else if (!HasGpuDevice("/dev")) {
    sdlRenderer = CreateSoftwareRenderer();
    snprintf(why, sizeof why, "no GPU found, so OpenGL would draw on the CPU");
  } else {
    sdlRenderer = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_ACCELERATED);
    const char* gl = sdlRenderer ? GlRendererName() : nullptr;
    snprintf(why, sizeof why, "%s", gl ? gl : "accelerated");
    if (IsSoftwareRasterizer(gl)) {
      snprintf(why, sizeof why, "OpenGL is %s, which draws on the CPU", gl);
      SDL_DestroyRenderer(sdlRenderer);
      sdlRenderer = CreateSoftwareRenderer();
    }
  }
  // Whatever works, should the choice fail to start.
  if (!sdlRenderer) {
    sdlRenderer = SDL_CreateRenderer(sdlWindow, -1, 0);
    snprintf(why, sizeof why, "the first that works");
  }
  if (!sdlRenderer) return;
  SDL_RendererInfo info;
  SDL_GetRendererInfo(sdlRenderer, &info);
  fprintf(stderr, "spellrun: renderer: %s (%s)\n", info.name, why);
  // Vsync on a real display only avoids tearing; the pacer still decides.
  if ((info.flags & SDL_RENDERER_ACCELERATED) && DisplayAtLeast60Hz()) {
    SDL_RenderSetVSync(sdlRenderer, 1);
  }
}

// A closed terminal ends the game as SIGTERM does: SDL turns that into the
// window closing, so the run ends as if the player had closed it.
void OnHangUp(int) { raise(SIGTERM); }

// A toggle and a lost focus in one pass: the focus wins, so the game pauses.
void RequestPause(int request) {
  if (request > pauseRequest) pauseRequest = request;
}

void FailStart(const char* reason) {
  fprintf(stderr, "spellrun: cannot open a window: %s\n", reason);
  if (sdlRenderer) SDL_DestroyRenderer(sdlRenderer);
  if (sdlWindow) SDL_DestroyWindow(sdlWindow);
  sdlRenderer = nullptr;
  sdlWindow = nullptr;
  SDL_Quit();
}

}  // namespace

int ChangeWindowMode(int windowed) {
  WishForWindow(&display, windowed);
  return 0;
}

int SetScreenSize(int width, int height, int, int refreshRate) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return -1;
  widthWish = width;
  heightWish = height;
  if (refreshRate > 0 && refreshRate <= 1000) passesPerSecond = refreshRate;
  return 0;
}

int PlatformInit() {
  if (started) return 0;
  ChooseVideoDrivers();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    FailStart(SDL_GetError());
    return -1;
  }
  signal(SIGHUP, OnHangUp);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (StartFullScreen(&display)) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int scale = WindowScaleThatFits();
  sdlWindow = SDL_CreateWindow("Spellrun", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               widthWish * scale, heightWish * scale, flags);
  if (!sdlWindow) {
    FailStart(SDL_GetError());
    return -1;
  }
  ChooseRenderer();
  if (!sdlRenderer) {
    FailStart(SDL_GetError());
    return -1;
  }
  SDL_RenderSetLogicalSize(sdlRenderer, widthWish, heightWish);
  SDL_SetWindowMinimumSize(sdlWindow, widthWish / 4, heightWish / 4);
  SDL_StopTextInput();
  uint64_t now = SDL_GetPerformanceCounter() ^ static_cast<uint64_t>(time(nullptr)) << 32;
  SeedRandomSource(static_cast<uint32_t>(now ^ now >> 32));
  started = true;
  windowClosed = false;
  pacer = FramePacer{};
  GraphicsInit();
  SetWindowIconFromFile();
  ApplyPictureScaling();
  if (choices.mute != 1) AudioInit();
  InputInit();
  ClearBackBuffer();
  return 0;
}

int PlatformEnd() {
  EndAllHelperPrograms();
  NetworkEnd();
  if (!started) return 0;
  InputEnd();
  bool audioLetGo = AudioEnd();
  GraphicsEnd();
  SDL_DestroyRenderer(sdlRenderer);
  SDL_DestroyWindow(sdlWindow);
  sdlRenderer = nullptr;
  sdlWindow = nullptr;
  // SDL_Quit would close the audio device, which the stuck audio thread holds.
  if (audioLetGo) SDL_Quit();
  if (!audioLetGo) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
  started = false;
  return 0;
}

int DrawToBackBuffer(int) { return 0; }

int TakePauseRequest() {
  sdlDeviceReads.pause++;
  int request = pauseRequest;
  pauseRequest = PauseNone;
  return request;
}

void SetPlayerChoices(const PlayerChoices& wanted) {
  const PlayerChoices before = choices;
  choices = wanted;
  // Once the window is open it follows at once: full screen or not, its size
  // when the scale changed (in full screen, the size it comes back to), and
  // the scaling.
  if (sdlWindow) {
    bool full = (SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    choices.fullScreen = full ? 1 : 0;
    if (wanted.fullScreen >= 0 && (wanted.fullScreen == 1) != full) ToggleFullScreen();
    if (wanted.windowScale >= 1 && wanted.windowScale != before.windowScale) {
      int scale = WindowScaleThatFits();
      SDL_SetWindowSize(sdlWindow, widthWish * scale, heightWish * scale);
    }
  }
  ApplyPictureScaling();
}

PlayerChoices CurrentPlayerChoices() { return choices; }

int PumpMessages() {
  if (!started) return -1;
  InputStartEvents();
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT: windowClosed = true; break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          if (closeAsks) {
            closeRequested = true;
          } else {
            windowClosed = true;
          }
        }
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) RequestPause(PauseFocusLost);
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
          ApplyPictureScaling();
        }
        break;
      default: break;
    }
    int requests = InputHandleEvent(event);
    if (requests & InputPauseToggle) RequestPause(PauseToggle);
    if (requests & InputFullScreenToggle) ToggleFullScreen();
    if (requests & InputFitToggle) {
      SwitchScaling(&display);
      ApplyPictureScaling();
    }
  }
  return windowClosed ? -1 : 0;
}

void SetCloseAsks(int asks) { closeAsks = asks != 0; }

int ConfirmEnd() { return 1; }

int TakeCloseRequest() {
  const bool requested = closeRequested;
  closeRequested = false;
  return requested ? 1 : 0;
}

int StartHelper(const char* path, const char* const* args, const char* input, int inputSize) {
  return StartHelperProgram(path, args, input, inputSize);
}
int ReadHelper(int helper, char* buffer, int size) {
  return ReadHelperProgram(helper, buffer, size);
}
int EndHelper(int helper) { return EndHelperProgram(helper); }

int ClearBackBuffer() {
  if (!sdlRenderer) return -1;
  return ClearFrameLater() ? 0 : -1;
}

int SaveNextFrame(const char* pngPath) {
  if (!pngPath || snprintf(capturePath, sizeof capturePath, "%s", pngPath) >= PATH_MAX) {
    capturePath[0] = '\0';
    return -1;
  }
  return 0;
}

int PresentFrame() {
  if (!sdlRenderer) return -1;
  DrawMessageLog();
  FinishFrameClear();
  if (capturePath[0]) {
    SavePicture(capturePath);
    capturePath[0] = '\0';
  }
  SDL_RenderPresent(sdlRenderer);
  uint64_t now = MonotonicNs();
  if (!pacer.started) {
    StartPacer(&pacer, now, NanosPerSecond, PacedPassesPerSecond());
    return 0;
  }
  while (!PacerArrived(&pacer, now)) {
    SleepUntil(PacerNextDeadline(pacer));
    now = MonotonicNs();
  }
  return 0;
}

int MillisecondClock() { return static_cast<int>(SDL_GetTicks64()); }

void SetGamePace(int percent) {
  pace = percent >= SlowestPace && percent <= FullPace ? percent : FullPace;
  SetPacerRate(&pacer, PacedPassesPerSecond());
}

int RandomInt(int n) { return DrawRandom(n); }
