// The bare SDL2 program the game is measured against: a 900 x 640 window,
// the renderer named on the command line, one full-window picture a frame,
// paced to 60 passes per second by sleeping to absolute deadlines. No game,
// no platform layer, no images read from disk, no fonts, no audio.
//
//   spellrun_bare_sdl RENDERER
//
// RENDERER is a name SDL lists (software, opengl, opengles2, ...). The
// software renderer draws straight into the window's own surface, as the
// game's does (SDL_FRAMEBUFFER_ACCELERATION=0 unless the environment says
// otherwise). Runs until the window closes, Escape is pressed, or SIGTERM.
#define _GNU_SOURCE
#include <SDL.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

enum { Width = 900, Height = 640, PassesPerSecond = 60 };

static const uint64_t NanosPerSecond = 1000000000u;

static uint64_t NowNs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint64_t)now.tv_sec * NanosPerSecond + (uint64_t)now.tv_nsec;
}

static void SleepUntil(uint64_t deadlineNs) {
  struct timespec at = {(time_t)(deadlineNs / NanosPerSecond), (long)(deadlineNs % NanosPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL) != 0) {
  }
}

static int RenderDriverIndex(const char* name) {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); i++) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && strcmp(info.name, name) == 0) return i;
  }
  return -1;
}

// A picture with detail in every pixel, so nothing can be skipped.
static SDL_Texture* MakePicture(SDL_Renderer* renderer) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, Width, Height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return NULL;
  for (int y = 0; y < Height; y++) {
    uint32_t* row = (uint32_t*)((uint8_t*)surface->pixels + y * surface->pitch);
    for (int x = 0; x < Width; x++) {
      row[x] = 0xFF000000u | (uint32_t)(x * 255 / Width) << 16 | (uint32_t)(y * 255 / Height) << 8 |
               (uint32_t)((x ^ y) & 255);
    }
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
  SDL_FreeSurface(surface);
  return texture;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: spellrun_bare_sdl RENDERER\n");
    return 2;
  }
  const char* wanted = argv[1];
  if (strcmp(wanted, "software") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "spellrun_bare_sdl: %s\n", SDL_GetError());
    return 1;
  }
  int index = RenderDriverIndex(wanted);
  if (index < 0) {
    fprintf(stderr, "spellrun_bare_sdl: SDL has no renderer named %s\n", wanted);
    SDL_Quit();
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("Spellrun bare SDL2", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, Width,
                       Height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, index, 0) : NULL;
  SDL_Texture* picture = renderer ? MakePicture(renderer) : NULL;
  if (!picture) {
    fprintf(stderr, "spellrun_bare_sdl: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(renderer, &info);
  fprintf(stderr, "spellrun_bare_sdl: renderer %s\n", info.name);

  const uint64_t start = NowNs();
  uint64_t frame = 0;
  for (;;) {
    SDL_Event event;
    int quit = 0;
    while (SDL_PollEvent(&event)) {
      quit |= event.type == SDL_QUIT ||
              (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE);
    }
    if (quit) break;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, picture, NULL, NULL);
    SDL_RenderPresent(renderer);
    frame++;
    uint64_t deadline = start + frame * NanosPerSecond / PassesPerSecond;
    SleepUntil(deadline);
  }
  SDL_DestroyTexture(picture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
