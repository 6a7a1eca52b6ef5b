// RGBA canvases and the two file formats the game reads pictures from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;  // row-major, top row first
};

Image MakeImage(int width, int height);
bool InImage(const Image& image, int x, int y);
Rgba GetPixel(const Image& image, int x, int y);  // transparent outside
void SetPixel(Image& image, int x, int y, Rgba colour);
// Paints colour over the pixel with "source over" alpha compositing.
void PaintPixel(Image& image, int x, int y, Rgba colour);
// Copies src into dst with its top-left corner at (x, y), scaled up by a whole
// factor; transparent source pixels leave dst untouched.
void StampImage(Image& dst, const Image& src, int x, int y, int scale, bool mirror);

// PNG, 8-bit RGBA, zlib-compressed. Returns false when the file cannot be written.
bool WritePng(const std::string& path, const Image& image);
// BMP, 24-bit. Pixels less than half opaque become the colour key magenta.
bool WriteBmp(const std::string& path, const Image& image);

// Readers for the files the writers above make: PNG with 8-bit RGB or RGBA
// pixels, not interlaced; BMP with 24-bit pixels, magenta read as clear.
// False when the file is missing or of another kind.
bool ReadPng(const std::string& path, Image& image);
bool ReadBmp(const std::string& path, Image& image);
