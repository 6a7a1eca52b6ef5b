// Families of ground tiles (see world.h): which of its tiles a cell takes,
// one rule for the stage drawings and the stage editor alike.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "world/world.h"

TileFamilies tileFamilies;

namespace {

// 0 can mark a key left out because the parser accepts only tile numbers from 1 to 255.
void FallBack(int32_t& key, int32_t fallback) {
  if (key == 0) key = fallback;
}

}  // namespace

bool ParseTileFamily(const char* words, TileFamily* family, char* why, int32_t whySize) {
  *family = TileFamily{};
  while (*words == ' ') words++;
  if (!words[0] || words[1] != ' ') {
    snprintf(why, whySize, "expected one character first");
    return false;
  }
  family->symbol = words[0];
  // Ties each key's spelling to its field in the family being filled, so one loop serves them all;
  // a new key needs a row here.
  struct Key {
    const char* name;
    int32_t* value;
  } const keys[] = {{"top", &family->top},
                    {"topLeft", &family->topLeft},
                    {"topRight", &family->topRight},
                    {"topBoth", &family->topBoth},
                    {"inner", &family->inner},
                    {"left", &family->left},
                    {"right", &family->right},
                    {"both", &family->both},
                    {"under", &family->under},
                    {"underLeft", &family->underLeft},
                    {"underRight", &family->underRight},
                    {"sprinkle", &family->sprinkle},
                    {"topSprinkle", &family->topSprinkle}};
  for (const char* at = words + 1; *at;) {
    while (*at == ' ') at++;
    if (!*at) break;
    const char* end = at;
    while (*end && *end != ' ') end++;
    const char* equals = static_cast<const char*>(memchr(at, '=', static_cast<size_t>(end - at)));
    const Key* key = nullptr;
    for (const Key& k : keys) {
      // The lengths must match as well as the characters, or "topLeft=3" would also match "top".
      if (equals && static_cast<size_t>(equals - at) == strlen(k.name) &&
          strncmp(at, k.name, strlen(k.name)) == 0) {
        key = &k;
      }
    }
    char* stop = nullptr;
    const long value = equals ? strtol(equals + 1, &stop, 10) : 0;
    // The number must end exactly where the word does: "top=2x" stops at the x and is refused.
    // "top=" does reach the end, but its value of 0 fails the range.
    if (!key || stop != end || value < 1 || value > 255) {
      snprintf(why, whySize, "expected key=tile with a tile number 1 to 255, not '%.*s'",
               static_cast<int>(end - at), at);
      return false;
    }
    *key->value = static_cast<int32_t>(value);
    at = end;
  }
  if (family->top == 0) {
    snprintf(why, whySize, "a tile needs at least top=N");
    return false;
  }
  // The order matters: inner must be settled before the sides and under, and under before its two
  // ends. With only top=2 and under=9 given, inner, left, right and both become 2, and underLeft
  // and underRight 9. The sprinkles have no fallback and stay 0, which means none.
  FallBack(family->topLeft, family->top);
  FallBack(family->topRight, family->top);
  FallBack(family->topBoth, family->top);
  FallBack(family->inner, family->top);
  FallBack(family->left, family->inner);
  FallBack(family->right, family->inner);
  FallBack(family->both, family->inner);
  FallBack(family->under, family->inner);
  FallBack(family->underLeft, family->under);
  FallBack(family->underRight, family->under);
  return true;
}

int32_t PickFamilyTile(const TileFamily& f, bool sameAbove, bool sameBelow, bool sameLeft,
                       bool sameRight, int32_t row, int32_t column) {
  // The row and column tests make the stage's border count as the same family, whatever the caller
  // passes for a neighbour outside it.
  const bool top = row > 0 && !sameAbove;
  const bool under = row + 1 < StageRows && !sameBelow;
  const bool leftOpen = column > 0 && !sameLeft;
  const bool rightOpen = column + 1 < GridColumns && !sameRight;
  // Row 1, column 2 gives 7 + 26 = 33, a multiple of 11, so that cell is a sprinkle; along a row
  // every 11th cell is one.
  const bool sprinkle = (row * 7 + column * 13) % 11 == 0;  // a fixed scatter, same every time
  if (top) {
    if (leftOpen && rightOpen) return f.topBoth;
    if (leftOpen) return f.topLeft;
    if (rightOpen) return f.topRight;
    return sprinkle && f.topSprinkle ? f.topSprinkle : f.top;
  }
  // Tested before the underside, so the bottom cell of a pillar one tile wide takes both, not
  // under.
  if (leftOpen && rightOpen) return f.both;
  if (under) return leftOpen ? f.underLeft : rightOpen ? f.underRight : f.under;
  if (leftOpen) return f.left;
  if (rightOpen) return f.right;
  return sprinkle && f.sprinkle ? f.sprinkle : f.inner;
}

const TileFamily* FamilyOfTile(int32_t tile) {
  // A sprinkle left out is stored as 0, so without this test an empty cell would match such a
  // family.
  if (tile <= 0) return nullptr;
  for (int32_t i = 0; i < tileFamilies.count; i++) {
    const TileFamily& f = tileFamilies.of[i];
    for (int32_t member : {f.top, f.topLeft, f.topRight, f.topBoth, f.inner, f.left, f.right,
                           f.both, f.under, f.underLeft, f.underRight, f.sprinkle, f.topSprinkle}) {
      // A tile listed in two families belongs to the one read first.
      if (member == tile) return &f;
    }
  }
  return nullptr;
}
