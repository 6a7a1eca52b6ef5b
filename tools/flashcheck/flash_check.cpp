// The flash check's counting (see flash_check.h).
#include "tools/flashcheck/flash_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int CellSide = 2;

// Each 8-bit sRGB channel as linear light, weighted by its share of the
// luminance.
struct Channels {
  float red[256], green[256], blue[256];
  Channels() {
    for (int c = 0; c < 256; c++) {
      double s = c / 255.0;
      double linear = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
      red[c] = static_cast<float>(0.2126 * linear);
      green[c] = static_cast<float>(0.7152 * linear);
      blue[c] = static_cast<float>(0.0722 * linear);
    }
  }
};
const Channels channels;

float PixelLuminance(const uint8_t* p) {
  return channels.red[p[0]] + channels.green[p[1]] + channels.blue[p[2]];
}

// How each picture's pixels are laid out in memory.
struct Rgb24 {
  static constexpr int Bytes = 3;
  static float Luminance(const uint8_t* p) { return PixelLuminance(p); }
};
struct Xrgb32 {
  static constexpr int Bytes = 4;
  static float Luminance(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return channels.red[(v >> 16) & 255] + channels.green[(v >> 8) & 255] + channels.blue[v & 255];
  }
};

// The screen went one way: a transition unless the last one went the same way.
void ScreenTransition(FlashCheck* c, int direction) {
  if (direction == c->lastDirection) return;
  c->lastDirection = direction;
  c->transitions.push_back(c->pictures);
}

}  // namespace

double RelativeLuminance(int red, int green, int blue) {
  const uint8_t p[3] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                        static_cast<uint8_t>(blue)};
  return PixelLuminance(p);
}

void StartFlashCheck(FlashCheck* c, int width, int height, const FlashLimits& limits) {
  *c = FlashCheck{};
  c->limits = limits;
  c->width = std::max(width / CellSide, 0);
  c->height = std::max(height / CellSide, 0);
  const size_t cells = static_cast<size_t>(c->width) * c->height;
  c->luminance.assign(cells, 0);
  c->from.assign(cells, 0);
  c->direction.assign(cells, 0);
}

namespace {

// A cell whose bytes are those of the last picture has the light it had,
// which is most of the screen in most pictures: it is passed over unread.
template <typename Layout>
void AddPictureOf(FlashCheck* c, const uint8_t* picture, int pitch) {
  const FlashLimits& l = c->limits;
  const size_t cells = c->luminance.size();
  constexpr size_t cellBytes = CellSide * Layout::Bytes;
  const size_t rowBytes = static_cast<size_t>(c->width) * cellBytes;
  const bool first = c->pictures == 0;
  if (first) c->last.assign(rowBytes * c->height * CellSide, 0);
  size_t brighter = 0, darker = 0;
  for (int cy = 0; cy < c->height; cy++) {
    const uint8_t* top = picture + static_cast<size_t>(cy) * CellSide * pitch;
    const uint8_t* bottom = top + pitch;
    uint8_t* lastTop = &c->last[static_cast<size_t>(cy) * CellSide * rowBytes];
    uint8_t* lastBottom = lastTop + rowBytes;
    if (!first && memcmp(top, lastTop, rowBytes) == 0 && memcmp(bottom, lastBottom, rowBytes) == 0)
      continue;
    for (int cx = 0; cx < c->width; cx++) {
      const size_t x = cx * cellBytes;
      if (!first && memcmp(top + x, lastTop + x, cellBytes) == 0 &&
          memcmp(bottom + x, lastBottom + x, cellBytes) == 0)
        continue;
      const float now =
          (Layout::Luminance(top + x) + Layout::Luminance(top + x + Layout::Bytes) +
           Layout::Luminance(bottom + x) + Layout::Luminance(bottom + x + Layout::Bytes)) *
          0.25f;
      const size_t i = static_cast<size_t>(cy) * c->width + cx;
      if (first) {
        c->luminance[i] = c->from[i] = now;
        continue;
      }
      const float before = c->luminance[i];
      c->luminance[i] = now;
      if (now == before) continue;
      const int8_t way = now > before ? 1 : -1;
      // A turn: the run of changes in the new direction starts at the turn.
      if (c->direction[i] != way) {
        if (c->direction[i] != 0) c->from[i] = before;
        c->direction[i] = way;
      }
      const float start = c->from[i];
      if (std::fabs(now - start) >= l.transition && std::min(now, start) < l.darkerBelow) {
        (way > 0 ? brighter : darker)++;
        c->from[i] = now;
      }
    }
    memcpy(lastTop, top, rowBytes);
    memcpy(lastBottom, bottom, rowBytes);
  }
  if (c->pictures > 0 && cells > 0) {
    const double brighterShare = static_cast<double>(brighter) / cells;
    const double darkerShare = static_cast<double>(darker) / cells;
    const double share = std::max(brighterShare, darkerShare);
    if (share > c->largestShare) {
      c->largestShare = share;
      c->largestSharePicture = c->pictures;
    }
    if (share < l.screenShare && share > c->largestShareBelow) c->largestShareBelow = share;
    // Both ways at once: the way opposite to the last transition comes first.
    const int opening = c->lastDirection > 0 ? -1 : 1;
    for (int way : {opening, -opening}) {
      if ((way > 0 ? brighterShare : darkerShare) >= l.screenShare) ScreenTransition(c, way);
    }
  }
  // The window is the last picturesPerSecond pictures, this one included.
  const int oldest = c->pictures - l.picturesPerSecond + 1;
  c->transitions.erase(std::remove_if(c->transitions.begin(), c->transitions.end(),
                                      [oldest](int at) { return at < oldest; }),
                       c->transitions.end());
  const int inWindow = static_cast<int>(c->transitions.size());
  if (inWindow > c->mostTransitionsInASecond) {
    c->mostTransitionsInASecond = inWindow;
    c->worstPicture = c->pictures;
  }
  c->pictures++;
}

}  // namespace

void AddPicture(FlashCheck* c, const uint8_t* rgb, int pitch) {
  AddPictureOf<Rgb24>(c, rgb, pitch);
}

void AddPicture32(FlashCheck* c, const uint32_t* pixels, int pitch) {
  AddPictureOf<Xrgb32>(c, reinterpret_cast<const uint8_t*>(pixels), pitch);
}

int MostFlashesInASecond(const FlashCheck& c) { return c.mostTransitionsInASecond / 2; }

bool FlashCheckPassed(const FlashCheck& c) {
  return c.mostTransitionsInASecond <= 2 * c.limits.mostFlashes;
}
