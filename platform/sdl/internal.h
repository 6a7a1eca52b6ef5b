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
void DrawMessageLog();        // over the finished frame, just before presenting
void UpdateTextureScaling();  // after the window's size or density changed

// The drawing rules, shared with the SDL benchmark's bare loop so that both
// draw the same picture. Textures carry the sampling the window's scale
// asks for (UpdateTextureScaling).
// The blend mode and strength SetBlend set last.
void CurrentBlend(int* mode, int* strength);
// The texture an image handle draws from and its rectangle in it; false for
// an invalid handle.
bool ImageSource(ImageHandle image, SDL_Texture** texture, SDL_Rect* source);
// An image's or a text's blend under SetBlend's mode and strength; with no
// mode set, `transparent` keeps the image's own alpha.
void ApplyTextureBlend(SDL_Texture* texture, int mode, int strength, bool transparent);
// A box's blend and colour under SetBlend's mode and strength.
void ApplyBoxBlend(int mode, int strength, Colour colour);
// Where a rotated draw centred at (x, y) goes, and its angle in degrees.
void RotatedPlacement(float x, float y, double scale, double angle, const SDL_Rect& source,
                      SDL_FRect* target, double* degrees);

// window_icon.cpp: the application icon on the window, when it loads.
void SetWindowIconFromFile();

// audio.cpp: never fails; without a device the game runs silent.
void AudioInit();
void AudioEnd();

// window.cpp: a pause request for the game's next TakePauseRequest.
void RequestPause(int request);

// input.cpp
void InputInit();
void InputEnd();
void InputStartEvents();  // before each round of window messages: forgets old taps
void InputHandleEvent(const SDL_Event& event);
