/*
 * Keeps pictures in memory as RGBA pixels stored row by row from the top, draws on them, and
 * converts them to and from PNG and BMP files, leaving only deflate and the CRC to zlib. Drawing
 * goes through bounds-checked pixel access, so shapes may hang over an edge and are clipped. The
 * writers build the complete file in a byte vector before opening the target; the readers load the
 * complete file first and then parse it by offset. PNG keeps the alpha channel, while BMP reduces
 * it to clear or solid by means of a magenta colour key. No state is shared between calls, and
 * failures come back as false.
 */
#include "image.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

Image MakeImage(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  // Widening width before the multiplication makes the product a size_t, so it can't overflow int.
  image.pixels.assign(static_cast<size_t>(width) * height, Rgba{});
  return image;
}

bool InImage(const Image& image, int x, int y) {
  return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

// Outside the picture this yields a blank Rgba{} rather than failing, so a caller that must tell a
// blank pixel from a missing one has to check the bounds itself.
Rgba GetPixel(const Image& image, int x, int y) {
  if (!InImage(image, x, y)) return Rgba{};
  return image.pixels[static_cast<size_t>(y) * image.width + x];
}

void SetPixel(Image& image, int x, int y, Rgba colour) {
  if (!InImage(image, x, y)) return;
  image.pixels[static_cast<size_t>(y) * image.width + x] = colour;
}

// Blends colour over what is there, with alpha not premultiplied. Clear paint changes nothing and
// solid paint replaces the pixel, so the division below is reached only with alpha 1 to 254 and
// outA can't be zero.
void PaintPixel(Image& image, int x, int y, Rgba colour) {
  if (!InImage(image, x, y) || colour.a == 0) return;
  if (colour.a == 255) {
    SetPixel(image, x, y, colour);
    return;
  }
  Rgba under = GetPixel(image, x, y);
  int srcA = colour.a;
  // Paint of alpha 128 on a solid pixel gives 128 + 255 * 127 / 255 = 255, still solid; a channel
  // of 200 over 100 then becomes (25600 + 12700) / 255 = 150.
  int outA = srcA + under.a * (255 - srcA) / 255;
  auto mix = [&](int s, int d) {
    return static_cast<uint8_t>((s * srcA + d * under.a * (255 - srcA) / 255) / outA);
  };
  SetPixel(image, x, y,
           Rgba{mix(colour.r, under.r), mix(colour.g, under.g), mix(colour.b, under.b),
                static_cast<uint8_t>(outA)});
}

// Each source pixel becomes a scale x scale block, blended by PaintPixel; x and y are the top left
// corner in dst and may be negative. Mirroring flips the column read, not the place drawn: in a
// source 4 wide, sx 0 reads column 3. A scale below 1 draws nothing.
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

// PNG stores its numbers with the high byte first, the reverse of PutLe for BMP.
static void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

static void PutChunk(std::vector<uint8_t>& out, const char* type,
                     const std::vector<uint8_t>& data) {
  PutU32(out, static_cast<uint32_t>(data.size()));
  // Taken after the length is written, because a chunk's CRC covers the type and data but not the
  // length.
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
  // fclose comes first so the file is closed even after a short write; its result counts because
  // buffered bytes may fail to reach the disk only then.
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
  // compress2 takes the room available in packedSize and leaves the length used there, hence the
  // resize afterwards.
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
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, (15 + 3) / 4 * 4 =
  // 16.
  int rowBytes = (image.width * 3 + 3) / 4 * 4;
  uint32_t dataSize = static_cast<uint32_t>(rowBytes) * image.height;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  // Pixels start at 54, after the 14-byte file header and the 40-byte info header.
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
      // 24-bit pixels have no alpha, so those less than half opaque become the magenta that
      // ReadBmp turns back into clear. A solid pixel of exactly this magenta therefore also reads
      // back as clear.
      if (c.a < 128) c = Rgba{255, 0, 255, 255};
      out.insert(out.end(), {c.b, c.g, c.r});
    }
    for (int pad = image.width * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return WriteBytes(path, out);
}

// An unreadable file gives an empty vector, which both readers refuse through their minimum size
// checks.
static std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  uint8_t buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  std::fclose(file);
  return bytes;
}

// Does no bounds check: the caller makes sure that four bytes exist from at.
static uint32_t GetU32(const std::vector<uint8_t>& in, size_t at) {
  return static_cast<uint32_t>(in[at]) << 24 | static_cast<uint32_t>(in[at + 1]) << 16 |
         static_cast<uint32_t>(in[at + 2]) << 8 | in[at + 3];
}

// Picks whichever of left, above and above-left is nearest to a + b - c. For 50, 60, 52 the
// estimate is 58 and the distances are 8, 2, 6, so 60 wins. Ties must go to a, then b, or the
// decoded bytes would differ from the encoder's.
static int Paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

bool ReadPng(const std::string& path, Image& image) {
  std::vector<uint8_t> in = ReadBytes(path);
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 33 bytes are the signature plus a complete IHDR chunk: 8 + 4 + 4 + 13 + 4.
  if (in.size() < 33 || !std::equal(signature, signature + 8, in.begin())) return false;
  uint32_t width = 0, height = 0;
  int colourType = -1;
  std::vector<uint8_t> packed;
  for (size_t at = 8; at + 12 <= in.size();) {
    uint32_t length = GetU32(in, at);
    // The loop condition guarantees 12 bytes for length, type and CRC, so this subtraction can't
    // wrap; comparing this way also avoids adding an untested length.
    if (length > in.size() - at - 12) return false;
    std::string type(in.begin() + static_cast<long>(at) + 4,
                     in.begin() + static_cast<long>(at) + 8);
    const uint8_t* data = in.data() + at + 8;
    if (type == "IHDR" && length >= 13) {
      width = GetU32(in, at + 8);
      height = GetU32(in, at + 12);
      colourType = data[9];
      if (data[8] != 8 || data[12] != 0) return false;  // 8-bit, not interlaced
    } else if (type == "IDAT") {
      // The compressed stream may be split over several IDAT chunks at any byte, so it is joined
      // before unpacking.
      packed.insert(packed.end(), data, data + length);
    }
    at += 12 + length;
  }
  // Only RGBA (6) and RGB (2) are read; palette and grey pictures are refused.
  const int channels = colourType == 6 ? 4 : colourType == 2 ? 3 : 0;
  if (channels == 0 || width == 0 || height == 0 || width > 16384 || height > 16384) return false;
  const size_t stride = static_cast<size_t>(width) * channels;
  // Each row has one extra byte in front, its filter type. A stream that unpacks to any other size
  // is refused.
  std::vector<uint8_t> raw((stride + 1) * height);
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size())
    return false;
  // The caller's image is untouched by failures up to here, but an unknown filter type further
  // down returns false with it partly filled.
  image = MakeImage(static_cast<int>(width), static_cast<int>(height));
  std::vector<uint8_t> previous(stride, 0), row(stride);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* line = raw.data() + y * (stride + 1);
    for (size_t i = 0; i < stride; ++i) {
      // Neighbours are bytes of the same channel in rows already decoded, and count as 0 beyond
      // the left edge or above the first row.
      int a = i >= static_cast<size_t>(channels) ? row[i - channels] : 0;
      int b = previous[i];
      int c = i >= static_cast<size_t>(channels) ? previous[i - channels] : 0;
      int predictor = 0;
      switch (line[0]) {
        case 0: break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: predictor = Paeth(a, b, c); break;
        default: return false;
      }
      // The sum wraps at 256 as the filters require: 250 + 10 gives 4.
      row[i] = static_cast<uint8_t>(line[1 + i] + predictor);
    }
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = row.data() + x * channels;
      SetPixel(image, static_cast<int>(x), static_cast<int>(y),
               Rgba{p[0], p[1], p[2], channels == 4 ? p[3] : uint8_t{255}});
    }
    previous = row;
  }
  return true;
}

bool ReadBmp(const std::string& path, Image& image) {
  std::vector<uint8_t> in = ReadBytes(path);
  if (in.size() < 54 || in[0] != 'B' || in[1] != 'M') return false;
  auto le = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | in[at + i];
    return v;
  };
  uint32_t offset = le(10, 4);
  int32_t width = static_cast<int32_t>(le(18, 4)), height = static_cast<int32_t>(le(22, 4));
  if (le(28, 2) != 24 || le(30, 4) != 0 || width <= 0 || width > 16384 || height == 0) return false;
  bool bottomUp = height > 0;
  // A negative height marks rows stored top first; the sign is kept in bottomUp before it is
  // dropped.
  if (!bottomUp) height = -height;
  if (height > 16384) return false;
  size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
  // With this check every row read below lies inside the buffer.
  if (offset + rowBytes * height > in.size()) return false;
  image = MakeImage(width, height);
  for (int y = 0; y < height; ++y) {
    // For a bottom-up file of height 3, y 0 takes stored row 2.
    const uint8_t* line = in.data() + offset + rowBytes * (bottomUp ? height - 1 - y : y);
    for (int x = 0; x < width; ++x) {
      Rgba c{line[x * 3 + 2], line[x * 3 + 1], line[x * 3], 255};
      if (c.r == 255 && c.g == 0 && c.b == 255) c = Rgba{};  // the colour key
      SetPixel(image, x, y, c);
    }
  }
  return true;
}
