// The page's picture drawn in the program's own memory, by the rules of the
// desktop's software renderer, and put on the canvas in one call when the
// frame is shown: a frame of play is a few hundred small pictures, and the
// browser's canvas costs more for each of its calls than for the pixels.
// Pure, so it is tested natively against SDL's software renderer.
//
// A pixel is a 32-bit word of R, G, B and A bytes in memory order, as the
// canvas's pixel data and stb_image lay them out; pictures keep their alpha
// as it is (not premultiplied), and the frame is always opaque.
//
// Cleared, the frame's rows are only marked so; each row is made black as a
// drawing first reaches it (only where that drawing does not cover it
// whole), or at last by FinishFrame, so the backdrop is not drawn over a
// screen of black first.
#pragma once

#include <cstdint>

struct FramePixels {
  uint32_t* pixels;
  int32_t width, height;
  uint8_t* cleared;  // `height` flags: 1 while a row is still to be made black
};

// Runs of a picture's rows that draw: opaque pixels (copied as they are) or
// partly transparent ones (blended one by one); the transparent ones
// between are left out. Found once for a picture (FrameRuns*).
struct FrameRun {
  uint16_t start;   // the first pixel's column
  uint16_t length;  // with PartlyTransparent set for a run of the second kind
  static constexpr uint16_t PartlyTransparent = 0x8000;
};

// A rectangle of a picture: `pixels` is its top-left pixel, `stride` the
// picture's whole width; `opaque` when every pixel of it has alpha 255.
// `runs` (may be null) are its rows' runs: row r's are
// runs[rowStarts[r]] .. runs[rowStarts[r + 1] - 1], columns counted from the
// rectangle's left edge.
struct FramePicture {
  const uint32_t* pixels;
  int32_t stride;
  int32_t width, height;
  bool opaque;
  const FrameRun* runs;
  const int32_t* rowStarts;
};

// How a drawing meets what is under it: copied whole (alpha ignored), over
// it by the alpha times the strength (0..255), or added by that much.
enum FrameBlend : int32_t { FrameCopy, FrameOver, FrameAdd };
struct FrameInk {
  FrameBlend blend;
  int32_t strength;
};

// The game's colour (0xRRGGBB) as an opaque pixel.
uint32_t FramePixel(uint32_t rgb);

void ClearFrame(FramePixels* frame);   // black
void FinishFrame(FramePixels* frame);  // every row that is still to be black made so

// The runs of a w x h rectangle of a picture: how many (for their memory),
// then the runs and the h + 1 row starts.
int64_t CountFrameRuns(const uint32_t* pixels, int stride, int width, int height);
void FindFrameRuns(const uint32_t* pixels, int stride, int width, int height, FrameRun* runs,
                   int32_t* rowStarts);

// At a whole pixel, unscaled.
void DrawFramePicture(FramePixels* frame, const FramePicture& picture, int x, int y, FrameInk ink);

// Into the rectangle (x, y, width, height), turned by `angle` radians
// (clockwise on the screen) about its centre, mirrored left to right first
// when asked; nearest sampling. Unturned, the rectangle's corner and size
// are cut to whole pixels as the desktop's renderer cuts them.
void DrawFramePictureTurned(FramePixels* frame, const FramePicture& picture, double x, double y,
                            double width, double height, double angle, bool mirror, FrameInk ink);

// A box of the colour, or its outline one pixel wide inside it. A copied
// box is solid; over and added ones use the strength as the colour's alpha.
void FillFrameBox(FramePixels* frame, int x, int y, int width, int height, uint32_t rgb,
                  FrameInk ink, bool filled);

// A text's coverage (one byte a pixel, 0..255; `stride` bytes a row) in one
// colour; a copied text is drawn over as an opaque one would be.
void DrawFrameCoverage(FramePixels* frame, const uint8_t* coverage, int stride, int width,
                       int height, int x, int y, uint32_t rgb, FrameInk ink);
