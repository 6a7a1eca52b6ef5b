// What both platform implementations answer alike: colours, blend modes,
// cutting a sheet into cells, handle numbers and the random source. The real
// and the headless platform both call these, so tests on the headless one
// see the rules the real game follows.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Handles count from 1: a zeroed table of handles holds no valid one.
constexpr int FirstHandle = 1;

// Each channel clamped to 0..255.
Colour ClampedRgb(int red, int green, int blue);
int ClampedStrength(int strength);
// BlendAlpha and BlendAdd as they are; any other mode draws as BlendNone.
int KnownBlendMode(int mode);

// Cell `index` of a sheet cut row by row into `columns` x `rows` cells. False
// when the cell lies beyond columns x rows or not wholly inside the picture;
// such a cell gets no handle.
struct CellRect {
  int x, y, width, height;
};
bool CellOfSheet(int index, int columns, int rows, int cellWidth, int cellHeight, int pictureWidth,
                 int pictureHeight, CellRect* cell);

// The random source: xorshift32 drawn without modulo bias. A seed names the
// whole state, so a run started from the same seed draws the same numbers.
constexpr uint32_t DefaultRandomSeed = 2463534242u;
void SeedRandomSource(uint32_t seed);  // 0 is taken as 1
uint32_t RandomSourceState();          // seed this back to draw the same numbers again
int DrawRandom(int n);                 // uniform over 0..n inclusive; 0 when n <= 0
