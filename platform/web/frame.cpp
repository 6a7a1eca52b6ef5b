// The frame in the program's memory (see frame.h). The blends are the
// desktop's software renderer's: a picture over the frame at full strength
// is d + (s - d) * a / 256 (an opaque pixel copied), by an alpha made of its
// own and a strength s * a / 255 + d * (255 - a) / 255, and added
// d + s * a / 255 (at most 255).
#include "platform/web/frame.h"

#include <cmath>
#include <cstring>

namespace {

// Alpha sits in the top byte of the word. The blends start from this value and fill in the three
// colours below it, which keeps the frame opaque.
constexpr uint32_t Opaque = 0xFF000000u;

uint32_t Channel(uint32_t pixel, int shift) { return pixel >> shift & 255u; }

// The colour of `s` over `d` by its own alpha a (1..254).
uint32_t OverByOwnAlpha(uint32_t d, uint32_t s, uint32_t a) {
  uint32_t out = Opaque;
  for (int shift = 0; shift < 24; shift += 8) {
    // Signed, because the picture's channel may be darker than the frame's. The shift rounds down:
    // 10 towards 9 at alpha 1 gives 10 + (-1 >> 8) = 9, while 9 towards 10 stays 9. The result
    // stays between the two channels, so no clamp is needed.
    const int dc = static_cast<int>(Channel(d, shift)), sc = static_cast<int>(Channel(s, shift));
    out |= static_cast<uint32_t>(dc + ((sc - dc) * static_cast<int>(a) >> 8)) << shift;
  }
  return out;
}

// The colour of `s` over `d` by an alpha a (1..254) made with a strength.
uint32_t Over(uint32_t d, uint32_t s, uint32_t a) {
  // The two shares are cut separately, so a blend can lose one: 200 over 200 at alpha 128 is 100 +
  // 99 = 199. Joining the divisions would change the pixels.
  const uint32_t rest = 255 - a;
  uint32_t out = Opaque;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= (Channel(s, shift) * a / 255 + Channel(d, shift) * rest / 255) << shift;
  }
  return out;
}

uint32_t Added(uint32_t d, uint32_t s, uint32_t a) {
  uint32_t out = Opaque;
  for (int shift = 0; shift < 24; shift += 8) {
    // The sum is held to 255, or it would carry into the next channel. With 200 on the frame and
    // 100 added, alpha 128 gives 200 + 50 = 250, and alpha 255 gives 300, cut to 255.
    const uint32_t sum =
        Channel(d, shift) + (a < 255 ? Channel(s, shift) * a / 255 : Channel(s, shift));
    out |= (sum > 255 ? 255 : sum) << shift;
  }
  return out;
}

// One pixel of a picture put on the frame.
template <FrameBlend Blend>
inline void Put(uint32_t* d, uint32_t s, uint32_t strength) {
  // Blend is fixed for each instantiation, so this test costs nothing per pixel. A copy ignores
  // both the alpha and the strength.
  if (Blend == FrameCopy) {
    *d = s | Opaque;
    return;
  }
  uint32_t a = s >> 24;
  // The product is cut down, so a faint pixel can vanish: alpha 1 at strength 254 becomes 0 and
  // leaves the frame as it was.
  if (strength < 255) a = a * strength / 255;
  if (a == 0) return;
  // Adding is tested before the opaque shortcut, since an opaque pixel that is added must still
  // keep what lies under it. The blends below are left with alphas 1..254.
  if (Blend == FrameAdd) {
    *d = Added(*d, s, a);
  } else if (a == 255) {
    *d = s | Opaque;
  } else {
    *d = strength < 255 ? Over(*d, s, a) : OverByOwnAlpha(*d, s, a);
  }
}

// Columns from..to - 1; nothing when the range is empty.
void Black(uint32_t* row, int from, int to) {
  for (int i = from; i < to; i++) row[i] = Opaque;
}

// Row y of the frame, made black first if it is still to be: all of it, or,
// when the drawing covers columns x0..x1 - 1 whole, the rest.
uint32_t* Row(FramePixels* frame, int64_t y, int x0, int x1, bool covers) {
  uint32_t* row = frame->pixels + y * frame->width;
  // Without flags the rows are already black, because ClearFrame painted them at once. The flag is
  // dropped at the first drawing, so a second one does not wipe out the first.
  if (frame->cleared && frame->cleared[y]) {
    frame->cleared[y] = 0;
    // A caller passing covers must write every pixel of x0..x1 - 1, or the previous frame shows
    // through there. On a 320 wide frame with columns 100..149 covered, 0..99 and 150..319 are
    // made black.
    if (covers) {
      Black(row, 0, x0);
      Black(row, x1, frame->width);
    } else {
      Black(row, 0, frame->width);
    }
  }
  return row;
}

// The part of a w x h rectangle at (x, y) on the frame: its first column and
// row inside the rectangle, and how many of each. False when none.
struct Span {
  int left, top, columns, rows;
};
// The sums are 64-bit, so a far corner plus a large size does not overflow. On a 320 x 200 frame,
// a 50 x 20 rectangle at (-10, 190) gives left 10, top 0, 40 columns and 10 rows. An empty
// rectangle gives false.
bool Clip(const FramePixels& frame, int64_t x, int64_t y, int64_t w, int64_t h, Span* span) {
  const int64_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  const int64_t x1 = x + w > frame.width ? frame.width : x + w;
  const int64_t y1 = y + h > frame.height ? frame.height : y + h;
  if (x1 <= x0 || y1 <= y0) return false;
  *span = {static_cast<int>(x0 - x), static_cast<int>(y0 - y), static_cast<int>(x1 - x0),
           static_cast<int>(y1 - y0)};
  return true;
}

template <FrameBlend Blend>
void Unscaled(FramePixels* frame, const FramePicture& picture, int x, int y, uint32_t strength) {
  Span span;
  if (!Clip(*frame, x, y, picture.width, picture.height, &span)) return;
  const int x0 = x + span.left, x1 = x0 + span.columns;
  // An opaque picture copied, or over at full strength, is its rows.
  const bool rows = Blend == FrameCopy || (picture.opaque && Blend == FrameOver && strength == 255);
  // The runs leave gaps where nothing is drawn, so Row is told that the columns are not covered
  // and blackens the whole row.
  const bool runs = !rows && picture.runs && picture.rowStarts;
  for (int row = 0; row < span.rows; row++) {
    const int r = span.top + row;
    const uint32_t* s = picture.pixels + static_cast<int64_t>(r) * picture.stride + span.left;
    uint32_t* d = Row(frame, y + r, x0, x1, rows) + x0;
    if (rows) {
      // An opaque picture already has alpha 255 in each pixel and can be copied as bytes;
      // otherwise the alpha has to be set to keep the frame opaque.
      if (picture.opaque) {
        memcpy(d, s, static_cast<size_t>(span.columns) * 4);
      } else {
        for (int i = 0; i < span.columns; i++) d[i] = s[i] | Opaque;
      }
      continue;
    }
    if (!runs) {
      for (int i = 0; i < span.columns; i++) Put<Blend>(d + i, s[i], strength);
      continue;
    }
    // Only the runs that draw, cut to the part on the frame (columns from
    // the picture's left edge, less the part cut off).
    for (int k = picture.rowStarts[r]; k < picture.rowStarts[r + 1]; k++) {
      const FrameRun run = picture.runs[k];
      // Runs lie left to right in their row, so the first one past the visible part ends the row.
      if (run.start >= span.left + span.columns) break;
      const int length = run.length & ~FrameRun::PartlyTransparent;
      // Both ends are counted from the first visible column. With 10 columns cut off and 40
      // visible, a run of 20 from column 5 becomes 0..14.
      const int from = (run.start < span.left ? span.left : run.start) - span.left;
      const int to = (run.start + length > span.left + span.columns ? span.left + span.columns
                                                                    : run.start + length) -
                     span.left;
      // A run wholly in the cut-off left part ends up with to at or below from; without this test
      // its negative length would reach memcpy as a huge size.
      if (to <= from) continue;
      // An opaque run is plain bytes only when drawn over at full strength; a lower strength or an
      // added picture has to go through Put.
      if (Blend == FrameOver && strength == 255 && !(run.length & FrameRun::PartlyTransparent)) {
        memcpy(d + from, s + from, static_cast<size_t>(to - from) * 4);
      } else {
        for (int i = from; i < to; i++) Put<Blend>(d + i, s[i], strength);
      }
    }
  }
}

// Nearest sampling at each destination pixel's centre, in 16.16 steps.
template <FrameBlend Blend>
void Scaled(FramePixels* frame, const FramePicture& picture, int x, int y, int w, int h,
            bool mirror, uint32_t strength) {
  Span span;
  if (!Clip(*frame, x, y, w, h, &span)) return;
  // Picture pixels per destination pixel, times 65536. A picture 8 wide drawn 16 wide steps by
  // 32768, half a pixel. The 64-bit type keeps the shifted width from overflowing.
  const int64_t stepX = (static_cast<int64_t>(picture.width) << 16) / w;
  const int64_t stepY = (static_cast<int64_t>(picture.height) << 16) / h;
  const int x0 = x + span.left, x1 = x0 + span.columns;
  for (int row = 0; row < span.rows; row++) {
    int64_t v = ((span.top + row) * stepY + stepY / 2) >> 16;
    if (v >= picture.height) v = picture.height - 1;
    const uint32_t* s = picture.pixels + v * picture.stride;
    // A copy writes each column of the span, so the row need not be blackened under it. The other
    // blends read what is there and need it black first.
    uint32_t* d = Row(frame, y + span.top + row, x0, x1, Blend == FrameCopy) + x0;
    for (int i = 0; i < span.columns; i++) {
      // Mirrored after scaling: the rectangle's columns taken from the right.
      const int64_t column = mirror ? w - 1 - (span.left + i) : span.left + i;
      // Half a step is added to reach the centre: at step 32768, column 3 gives (98304 + 16384) >>
      // 16 = 1. The column counts from the rectangle's own edge, so a part cut off by the frame
      // does not shift the picture.
      int64_t u = (column * stepX + stepX / 2) >> 16;
      if (u >= picture.width) u = picture.width - 1;
      Put<Blend>(d + i, s[u], strength);
    }
  }
}

// Every frame pixel whose centre falls inside the turned rectangle takes
// the picture's pixel under it.
template <FrameBlend Blend>
void Turned(FramePixels* frame, const FramePicture& picture, int x, int y, int w, int h,
            double angle, bool mirror, uint32_t strength) {
  const double cx = x + w / 2.0, cy = y + h / 2.0;
  const double c = std::cos(angle), s = std::sin(angle);
  // Half the size of the upright box around the turned rectangle, plus a pixel of margin. A 40 x
  // 20 rectangle at a quarter turn reaches about 11 across and 21 down.
  const double reachX = (std::fabs(c) * w + std::fabs(s) * h) / 2 + 1;
  const double reachY = (std::fabs(s) * w + std::fabs(c) * h) / 2 + 1;
  // Rounded down, since a plain cast would move a negative edge inwards. The 2 added to the size
  // below makes up for the fractions cut from the position and the size.
  const int64_t left = static_cast<int64_t>(std::floor(cx - reachX));
  const int64_t top = static_cast<int64_t>(std::floor(cy - reachY));
  Span span;
  if (!Clip(*frame, left, top, static_cast<int64_t>(2 * reachX) + 2,
            static_cast<int64_t>(2 * reachY) + 2, &span)) {
    return;
  }
  const double scaleX = static_cast<double>(picture.width) / w;
  const double scaleY = static_cast<double>(picture.height) / h;
  for (int row = 0; row < span.rows; row++) {
    const int64_t py = top + span.top + row;
    const double dy = py + 0.5 - cy;
    // The box's corners lie outside the turned rectangle and stay undrawn, so the row is never
    // counted as covered. This pointer is the row's first column, hence the index px below.
    uint32_t* d = Row(frame, py, 0, 0, false);
    for (int i = 0; i < span.columns; i++) {
      const int64_t px = left + span.left + i;
      // The turn is undone for each frame pixel, which leaves no holes. At a quarter turn, a pixel
      // 5 to the right of the centre reads 5 above the rectangle's middle, so the picture turns
      // clockwise with y running down.
      const double dx = px + 0.5 - cx;
      // Back through the turn into the rectangle, then into the picture.
      double rx = c * dx + s * dy + w / 2.0;
      const double ry = -s * dx + c * dy + h / 2.0;
      if (!(rx >= 0 && rx < w && ry >= 0 && ry < h)) continue;
      if (mirror) rx = w - rx;
      int u = static_cast<int>(rx * scaleX), v = static_cast<int>(ry * scaleY);
      // Mirroring turns an rx of exactly 0 into w, which scales to one column past the picture;
      // the last column is taken instead.
      if (u >= picture.width) u = picture.width - 1;
      if (v >= picture.height) v = picture.height - 1;
      Put<Blend>(d + px, picture.pixels[static_cast<int64_t>(v) * picture.stride + u], strength);
    }
  }
}

template <FrameBlend Blend>
void Box(FramePixels* frame, int x, int y, int w, int h, uint32_t pixel, uint32_t strength) {
  Span span;
  if (!Clip(*frame, x, y, w, h, &span)) return;
  const int x0 = x + span.left, x1 = x0 + span.columns;
  for (int row = 0; row < span.rows; row++) {
    // As in Scaled, just the copy covers its columns; the other blends need the row black beneath
    // them.
    uint32_t* d = Row(frame, y + span.top + row, x0, x1, Blend == FrameCopy) + x0;
    for (int i = 0; i < span.columns; i++) Put<Blend>(d + i, pixel, strength);
  }
}

template <FrameBlend Blend>
void Coverage(FramePixels* frame, const uint8_t* coverage, int stride, int w, int h, int x, int y,
              uint32_t pixel, uint32_t strength) {
  Span span;
  if (!Clip(*frame, x, y, w, h, &span)) return;
  // The colour's own alpha is removed so that each coverage byte can take its place.
  const uint32_t colour = pixel & ~Opaque;
  for (int row = 0; row < span.rows; row++) {
    const uint8_t* c = coverage + static_cast<int64_t>(span.top + row) * stride + span.left;
    uint32_t* d = Row(frame, y + span.top + row, 0, 0, false) + x + span.left;
    for (int i = 0; i < span.columns; i++) {
      // Uncovered pixels keep the frame as it is. A coverage of 128 at strength 128 reaches the
      // blend as alpha 128 * 128 / 255 = 64.
      if (c[i]) Put<Blend>(d + i, colour | static_cast<uint32_t>(c[i]) << 24, strength);
    }
  }
}

// Held to 0..255, the range the blends' divisions by 255 rely on.
uint32_t Strength(FrameInk ink) {
  return ink.strength < 0 ? 0 : ink.strength > 255 ? 255 : static_cast<uint32_t>(ink.strength);
}

// A whole pixel of a coordinate, cut toward zero as the desktop's renderer
// cuts it; far values are kept far.
int64_t Whole(double value) {
  // 2^30 fits an int, so DrawFramePictureTurned can narrow the results, and the sums it makes of
  // them in 64 bits cannot overflow. Cutting toward zero makes -0.7 the pixel 0.
  constexpr double Far = 1 << 30;
  return value > Far    ? static_cast<int64_t>(Far)
         : value < -Far ? -static_cast<int64_t>(Far)
                        : static_cast<int64_t>(value);
}

// The frame's size is not tested here: with no width or height, Clip finds nothing to draw.
bool Usable(const FramePixels* frame, const FramePicture& picture) {
  return frame && frame->pixels && picture.pixels && picture.width > 0 && picture.height > 0 &&
         picture.stride >= picture.width;
}

// A run of one kind from column i of a row; its length in *length.
bool NextRun(const uint32_t* row, int width, int* i, FrameRun* run) {
  while (*i < width && (row[*i] >> 24) == 0) (*i)++;
  if (*i >= width) return false;
  // The first pixel that draws decides the kind; the run ends at a transparent pixel or one of the
  // other kind. Alphas 0, 255, 255, 128, 0 give an opaque run of 2 from column 1 and a partly
  // transparent run of 1 from column 3.
  const bool partly = (row[*i] >> 24) != 255;
  const int start = *i;
  // The top bit of the length is the flag, so a run stops at 32767 pixels and the next call goes
  // on from there: 40000 opaque pixels become runs of 32767 and 7233.
  while (*i < width && (row[*i] >> 24) != 0 && ((row[*i] >> 24) != 255) == partly &&
         *i - start < 0x7FFF) {
    (*i)++;
  }
  // The column fits 16 bits because both callers refuse a width above 0xFFFF.
  run->start = static_cast<uint16_t>(start);
  run->length = static_cast<uint16_t>((*i - start) | (partly ? FrameRun::PartlyTransparent : 0));
  return true;
}

}  // namespace

uint32_t FramePixel(uint32_t rgb) {
  // Red and blue change places: 0x112233 becomes 0xFF332211, whose lowest byte is the red.
  return Opaque | (rgb & 255u) << 16 | (rgb & 0xFF00u) | (rgb >> 16 & 255u);
}

void ClearFrame(FramePixels* frame) {
  if (!frame || !frame->pixels || frame->width <= 0 || frame->height <= 0) return;
  if (frame->cleared) {
    // The pixels still hold the last frame until Row reaches them, so FinishFrame must run before
    // the frame is read.
    memset(frame->cleared, 1, static_cast<size_t>(frame->height));
    return;
  }
  for (int y = 0; y < frame->height; y++)
    Black(frame->pixels + int64_t{y} * frame->width, 0, frame->width);
}

void FinishFrame(FramePixels* frame) {
  if (!frame || !frame->pixels || !frame->cleared) return;
  // Row does nothing to rows already drawn on, so this blackens just the untouched ones.
  for (int y = 0; y < frame->height; y++) Row(frame, y, 0, 0, false);
}

int64_t CountFrameRuns(const uint32_t* pixels, int stride, int width, int height) {
  // The same tests as in FindFrameRuns, so the count matches what that writes.
  if (!pixels || width <= 0 || height <= 0 || width > 0xFFFF || stride < width) return 0;
  int64_t count = 0;
  for (int y = 0; y < height; y++) {
    FrameRun run;
    for (int i = 0; NextRun(pixels + int64_t{y} * stride, width, &i, &run);) count++;
  }
  return count;
}

// The caller provides room for CountFrameRuns runs and height + 1 row starts. When the input is
// refused, neither array is written.
void FindFrameRuns(const uint32_t* pixels, int stride, int width, int height, FrameRun* runs,
                   int32_t* rowStarts) {
  if (!pixels || width <= 0 || height <= 0 || width > 0xFFFF || stride < width) return;
  int32_t count = 0;
  for (int y = 0; y < height; y++) {
    // A row with no runs gets the same start as the next one, which the drawing loop reads as
    // empty.
    rowStarts[y] = count;
    for (int i = 0; NextRun(pixels + int64_t{y} * stride, width, &i, &runs[count]);) count++;
  }
  // The end of the last row, which is read as the start of the row after it.
  rowStarts[height] = count;
}

void DrawFramePicture(FramePixels* frame, const FramePicture& picture, int x, int y, FrameInk ink) {
  if (!Usable(frame, picture)) return;
  const uint32_t strength = Strength(ink);
  switch (ink.blend) {
    case FrameCopy: Unscaled<FrameCopy>(frame, picture, x, y, strength); break;
    case FrameOver: Unscaled<FrameOver>(frame, picture, x, y, strength); break;
    case FrameAdd: Unscaled<FrameAdd>(frame, picture, x, y, strength); break;
  }
}

void DrawFramePictureTurned(FramePixels* frame, const FramePicture& picture, double x, double y,
                            double width, double height, double angle, bool mirror, FrameInk ink) {
  if (!Usable(frame, picture) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
      !std::isfinite(height) || !std::isfinite(angle)) {
    return;
  }
  // Not-a-number and infinite values are turned away above, before they are cut to whole pixels.
  const int64_t ix = Whole(x), iy = Whole(y), w = Whole(width), h = Whole(height);
  if (w <= 0 || h <= 0) return;
  // A turned rectangle reaches at most its diagonal from its centre.
  const int64_t reach = w + h;
  // A rough test that drops what is surely off the frame; Clip does the exact cut. For a 40 x 20
  // rectangle reach is 60, so on a 320 wide frame an x below -120 or above 440 is dropped.
  if (ix + reach < -reach || iy + reach < -reach || ix - reach > frame->width + reach ||
      iy - reach > frame->height + reach) {
    return;
  }
  const uint32_t strength = Strength(ink);
  const int px = static_cast<int>(ix), py = static_cast<int>(iy);
  const int pw = static_cast<int>(w), ph = static_cast<int>(h);
  // A whole turn counts as unturned and takes the cheaper paths.
  const bool turned = std::fmod(angle, 2 * M_PI) != 0;
  // At its own size the picture needs no sampling, and DrawFramePicture can use its runs and
  // whole-row copies.
  if (!turned && !mirror && pw == picture.width && ph == picture.height) {
    DrawFramePicture(frame, picture, px, py, ink);
    return;
  }
  switch (ink.blend) {
// A template argument must be a constant, so each blend needs its own case naming it.
#define SPELLRUN_FRAME_TURNED(blend)                                          \
  case blend:                                                                 \
    if (turned) {                                                             \
      Turned<blend>(frame, picture, px, py, pw, ph, angle, mirror, strength); \
    } else {                                                                  \
      Scaled<blend>(frame, picture, px, py, pw, ph, mirror, strength);        \
    }                                                                         \
    break;
    SPELLRUN_FRAME_TURNED(FrameCopy)
    SPELLRUN_FRAME_TURNED(FrameOver)
    SPELLRUN_FRAME_TURNED(FrameAdd)
#undef SPELLRUN_FRAME_TURNED
  }
}

void FillFrameBox(FramePixels* frame, int x, int y, int width, int height, uint32_t rgb,
                  FrameInk ink, bool filled) {
  if (!frame || !frame->pixels || width <= 0 || height <= 0) return;
  const uint32_t strength = Strength(ink);
  // The pixel has alpha 255, so in Put the strength itself becomes the alpha: 255 * 128 / 255 =
  // 128.
  const uint32_t pixel = FramePixel(rgb);
  auto box = [&](int bx, int by, int bw, int bh) {
    switch (ink.blend) {
      case FrameCopy: Box<FrameCopy>(frame, bx, by, bw, bh, pixel, strength); break;
      case FrameOver: Box<FrameOver>(frame, bx, by, bw, bh, pixel, strength); break;
      case FrameAdd: Box<FrameAdd>(frame, bx, by, bw, bh, pixel, strength); break;
    }
  };
  // An outline at most 2 pixels wide or high has no inside, so it is the same as the filled box.
  if (filled || width <= 2 || height <= 2) {
    box(x, y, width, height);
    return;
  }
  // Each pixel of the outline once.
  box(x, y, width, 1);
  box(x, y + height - 1, width, 1);
  // The sides leave out the top and bottom rows, because a corner blended twice would come out
  // stronger. A 10 x 6 outline is two rows of 10 and two sides of 4, 28 pixels.
  box(x, y + 1, 1, height - 2);
  box(x + width - 1, y + 1, 1, height - 2);
}

void DrawFrameCoverage(FramePixels* frame, const uint8_t* coverage, int stride, int width,
                       int height, int x, int y, uint32_t rgb, FrameInk ink) {
  if (!frame || !frame->pixels || !coverage || width <= 0 || height <= 0 || stride < width) return;
  const uint32_t strength = Strength(ink);
  const uint32_t pixel = FramePixel(rgb);
  // Coverage has no copy case, so a copied text is blended by its coverage and still weakened by
  // the strength.
  if (ink.blend == FrameAdd) {
    Coverage<FrameAdd>(frame, coverage, stride, width, height, x, y, pixel, strength);
  } else {
    Coverage<FrameOver>(frame, coverage, stride, width, height, x, y, pixel, strength);
  }
}
