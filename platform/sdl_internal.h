// What the pieces of the SDL platform share with each other; the game never
// includes this (it sees only platform.h).
#pragma once

#include <SDL.h>

extern SDL_Window* sdlWindow;
extern SDL_Renderer* sdlRenderer;

// sdl_graphics.cpp
bool GraphicsInit();  // fonts, fontconfig; after the renderer exists
void GraphicsEnd();
void DrawMessageLog();        // over the finished frame, just before presenting
void UpdateTextureScaling();  // after the window's size or density changed

// sdl_window_icon.cpp: the application icon on the window, when it loads.
void SetWindowIconFromFile();

// sdl_audio.cpp: never fails; without a device the game runs silent.
void AudioInit();
void AudioEnd();

// sdl_platform.cpp: a pause request for the game's next TakePauseRequest.
void RequestPause(int request);

// sdl_input.cpp
void InputInit();
void InputEnd();
void InputStartEvents();  // before each round of window messages: forgets old taps
void InputHandleEvent(const SDL_Event& event);
