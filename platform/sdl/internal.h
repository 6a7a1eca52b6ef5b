// What the files of the SDL2 backend share with each other; the game never
// includes this (it sees only platform.h).
#pragma once

#include <SDL.h>

#include "platform/platform.h"

extern SDL_Window* sdlWindow;
extern SDL_Renderer* sdlRenderer;

// graphics.cpp
// A PNG or BMP from the data folder, read through the guarded open and its
// header checked before it is decoded, at most maxSide pixels a side; null
// when it cannot be used (said once on stderr).
SDL_Surface* LoadPicture(const char* path, int64_t maxSide);
bool GraphicsInit();  // fonts, fontconfig; after the renderer exists
void GraphicsEnd();
void DrawMessageLog();  // over the finished frame, just before presenting
// A frame's clear waits for its first draws (ClearBackBuffer): opaque copies
// that cover the picture from its left edge, full height (a backdrop), leave
// nothing to clear but what they do not reach; any other draw, a read of the
// picture or the present clears what is left first. Only where the picture
// fills the whole output at a whole-number scale; with bars, or at other
// scales, the clear is done at once.
bool ClearFrameLater();  // false when a clear at once failed
void FinishFrameClear();
void UpdateTextureScaling();  // after the window's size or density changed

// window_icon.cpp: the application icon on the window, when it loads.
void SetWindowIconFromFile();

// audio.cpp: never fails; without a device the game runs silent. AudioEnd
// is false when the sound system would not let go in time: it is then left
// as it is, and SDL must not be shut down around it.
void AudioInit();
bool AudioEnd();

// input.cpp: every meaning a key or pad button has for the window rather
// than the game comes back from InputHandleEvent as requests.
enum InputRequest : int {
  InputNothing = 0,
  InputPauseToggle = 1 << 0,       // the pause key (P), Pause, the pause button (Start)
  InputFullScreenToggle = 1 << 1,  // F11, Alt+Enter
  InputFitToggle = 1 << 2,         // F10
};
void InputInit();
void InputEnd();
void InputStartEvents();  // before each round of window messages: forgets old taps
int InputHandleEvent(const SDL_Event& event);  // InputRequest bits
// The game's key code of an SDL key, -1 for none; a test holds the map to
// the list of known keys (platform/key_names.h).
int KeyCodeOfScancode(SDL_Scancode key);
// How often the game has asked the devices since the program began: the
// keyboard (ReadKeyboard, IsKeyHeld), the pad, the mouse, the pause request.
struct SdlDeviceReads {
  long long keyboard, pad, mouse, pause;
};
extern SdlDeviceReads sdlDeviceReads;

// network.cpp: ends the network thread and every request (PlatformEnd).
void NetworkEnd();
