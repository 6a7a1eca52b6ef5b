// Counts the frames a program presents, from outside it: preloaded, it stands
// in for SDL_RenderPresent, notes the time of each call and hands on to SDL.
//
//   LD_PRELOAD=.../spellrun_present_counter.so PRESENT_COUNTER_FILE=f spellrun
//
// f, when named, becomes a shared page of live figures that a script can read
// at any moment (od -An -tu8 -N64 f), eight unsigned 64-bit numbers:
//   0 sequence: odd while the figures are being written
//   1 presents so far
//   2 CLOCK_MONOTONIC nanoseconds of the latest present
//   3 gaps between presents longer than 25 ms (a missed 60 Hz frame)
//   4 gaps shorter than 8 ms (two passes inside one 60 Hz frame)
//   5 the longest gap, nanoseconds (a reader may write 0 to start afresh)
//   6 CLOCK_MONOTONIC nanoseconds of the first present
//   7 CLOCK_REALTIME nanoseconds of the first present (to set against the
//     moment a script started the program)
// and from byte 64 the renderer's name, NUL-terminated. At exit one line on
// stderr sums up the whole run.
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

enum {
  Sequence,
  Presents,
  LastNs,
  LateGaps,
  EarlyGaps,
  LongestGapNs,
  FirstNs,
  FirstRealNs,
  FigureCount
};
enum { PageSize = 4096, NameOffset = 64 };

static const uint64_t LateGapNs = 25000000;
static const uint64_t EarlyGapNs = 8000000;

typedef void (*PresentFunction)(SDL_Renderer*);

static PresentFunction realPresent;
static volatile uint64_t localFigures[FigureCount];
static volatile uint64_t* figures = localFigures;
static char rendererName[32] = "unknown";

static uint64_t NowNs(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

static void OpenFigures(void) {
  const char* path = getenv("PRESENT_COUNTER_FILE");
  if (!path || !*path) return;
  int file = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (file < 0) return;
  if (ftruncate(file, PageSize) == 0) {
    void* page = mmap(NULL, PageSize, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (page != MAP_FAILED) figures = (volatile uint64_t*)page;
  }
  close(file);
}

static void NoteRenderer(SDL_Renderer* renderer) {
  typedef int (*InfoFunction)(SDL_Renderer*, SDL_RendererInfo*);
  InfoFunction info = (InfoFunction)dlsym(RTLD_DEFAULT, "SDL_GetRendererInfo");
  SDL_RendererInfo details;
  if (info && info(renderer, &details) == 0 && details.name) {
    snprintf(rendererName, sizeof rendererName, "%s", details.name);
  }
  if (figures != localFigures) {
    memcpy((char*)figures + NameOffset, rendererName, strlen(rendererName) + 1);
  }
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
  if (!realPresent) {
    realPresent = (PresentFunction)dlsym(RTLD_NEXT, "SDL_RenderPresent");
    OpenFigures();
    NoteRenderer(renderer);
  }
  if (realPresent) realPresent(renderer);

  uint64_t now = NowNs(CLOCK_MONOTONIC);
  figures[Sequence]++;
  __sync_synchronize();
  if (figures[Presents] == 0) {
    figures[FirstNs] = now;
    figures[FirstRealNs] = NowNs(CLOCK_REALTIME);
  } else {
    uint64_t gap = now - figures[LastNs];
    if (gap > LateGapNs) figures[LateGaps]++;
    if (gap < EarlyGapNs) figures[EarlyGaps]++;
    if (gap > figures[LongestGapNs]) figures[LongestGapNs] = gap;
  }
  figures[LastNs] = now;
  figures[Presents]++;
  __sync_synchronize();
  figures[Sequence]++;
}

__attribute__((destructor)) static void Report(void) {
  uint64_t presents = figures[Presents];
  if (presents < 2) return;
  double seconds = (double)(figures[LastNs] - figures[FirstNs]) / 1e9;
  fprintf(stderr,
          "present_counter: %llu presents in %.2f s, %.2f per second; %llu gaps over 25 ms, "
          "%llu under 8 ms; renderer %s\n",
          (unsigned long long)presents, seconds, (double)(presents - 1) / seconds,
          (unsigned long long)figures[LateGaps], (unsigned long long)figures[EarlyGaps],
          rendererName);
}
