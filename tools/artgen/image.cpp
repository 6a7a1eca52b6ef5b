#include "image.h"

#include <zlib.h>

#include <cstdio>

Image MakeImage(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height, Rgba{});
  return image;
}

bool InImage(const Image& image, int x, int y) {
  return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

Rgba GetPixel(const Image& image, int x, int y) {
  if (!InImage(image, x, y)) return Rgba{};
  return image.pixels[static_cast<size_t>(y) * image.width + x];
}

void SetPixel(Image& image, int x, int y, Rgba colour) {
  if (!InImage(image, x, y)) return;
  image.pixels[static_cast<size_t>(y) * image.width + x] = colour;
}

void PaintPixel(Image& image, int x, int y, Rgba colour) {
  if (!InImage(image, x, y) || colour.a == 0) return;
  if (colour.a == 255) {
    SetPixel(image, x, y, colour);
    return;
  }
  Rgba under = GetPixel(image, x, y);
  int srcA = colour.a;
  int outA = srcA + under.a * (255 - srcA) / 255;
  auto mix = [&](int s, int d) {
    return static_cast<uint8_t>((s * srcA + d * under.a * (255 - srcA) / 255) / outA);
  };
  SetPixel(image, x, y,
           Rgba{mix(colour.r, under.r), mix(colour.g, under.g), mix(colour.b, under.b),
                static_cast<uint8_t>(outA)});
}

void StampImage(Image& dst, const Image& src, int x, int y, int scale, bool mirror) {
  for (int sy = 0; sy < src.height; ++sy) {
    for (int sx = 0; sx < src.width; ++sx) {
      Rgba c = GetPixel(src, mirror ? src.width - 1 - sx : sx, sy);
      if (c.a == 0) continue;
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          PaintPixel(dst, x + sx * scale + dx, y + sy * scale + dy, c);
    }
  }
}

static void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

static void PutChunk(std::vector<uint8_t>& out, const char* type,
                     const std::vector<uint8_t>& data) {
  PutU32(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutU32(out, static_cast<uint32_t>(crc));
}

static bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

bool WritePng(const std::string& path, const Image& image) {
  // Every row starts with filter type 0 (none); zlib does the rest.
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(image.height) * (image.width * 4 + 1));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < image.width; ++x) {
      Rgba c = GetPixel(image, x, y);
      if (c.a == 0) c = Rgba{};  // keeps fully clear pixels uniform
      raw.insert(raw.end(), {c.r, c.g, c.b, c.a});
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
    return false;
  packed.resize(packedSize);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> header;
  PutU32(header, static_cast<uint32_t>(image.width));
  PutU32(header, static_cast<uint32_t>(image.height));
  header.insert(header.end(),
                {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter set, no interlace
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return WriteBytes(path, out);
}

static void PutLe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool WriteBmp(const std::string& path, const Image& image) {
  int rowBytes = (image.width * 3 + 3) / 4 * 4;
  uint32_t dataSize = static_cast<uint32_t>(rowBytes) * image.height;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  PutLe(out, 54 + dataSize, 4);
  PutLe(out, 0, 4);
  PutLe(out, 54, 4);
  PutLe(out, 40, 4);  // BITMAPINFOHEADER
  PutLe(out, static_cast<uint32_t>(image.width), 4);
  PutLe(out, static_cast<uint32_t>(image.height), 4);  // positive: bottom row first
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);  // no compression
  PutLe(out, dataSize, 4);
  PutLe(out, 2835, 4);  // 72 dpi
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  for (int y = image.height - 1; y >= 0; --y) {
    for (int x = 0; x < image.width; ++x) {
      Rgba c = GetPixel(image, x, y);
      if (c.a < 128) c = Rgba{255, 0, 255, 255};
      out.insert(out.end(), {c.b, c.g, c.r});
    }
    for (int pad = image.width * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return WriteBytes(path, out);
}
