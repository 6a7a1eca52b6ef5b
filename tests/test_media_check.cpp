/*
 * Builds small PNG, BMP and Standard MIDI files in memory and checks which of them
 * CheckImageHeader and CheckMidiFile accept. The byte writers feed the file builders, whose output
 * fills one table of cases per test; a loop then runs each row and names it in a failure message.
 * A refused file must also leave a non-empty reason. The builders don't validate their arguments,
 * so the tables can describe broken files as easily as sound ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/shared/media_check.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low 8 bits of a shifted value four times: big-endian shifts by 24, 16, 8, 0 and
// little-endian by 0, 8, 16, 24.
void Put32(Bytes& b, uint32_t v, bool big) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (big ? 24 - 8 * i : 8 * i)));
}
void Put16(Bytes& b, uint32_t v, bool big) {
  b.push_back(static_cast<uint8_t>(big ? v >> 8 : v));
  b.push_back(static_cast<uint8_t>(big ? v : v >> 8));
}

// Yields 33 bytes: an 8-byte signature, the chunk length, its name, then 13 data bytes and 4 for
// the CRC. Width starts at offset 16 and height at 20.
Bytes Png(uint32_t width, uint32_t height) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Put32(b, 13, true);
  for (char c : std::string("IHDR")) b.push_back(static_cast<uint8_t>(c));
  Put32(b, width, true);
  Put32(b, height, true);
  // The CRC stays zero instead of being computed, so the accepted cases hold only while the check
  // does not verify it.
  for (uint8_t v : {8, 6, 0, 0, 0, 0, 0, 0, 0}) b.push_back(v);  // depth, colour, ..., CRC
  return b;
}

// The info size sits at offset 14 and the width at 18. A negative height goes in as two's
// complement, so -32 is stored as 0xFFFFFFE0.
Bytes Bmp(uint32_t infoSize, int32_t width, int32_t height) {
  Bytes b = {'B', 'M'};
  Put32(b, 70, false);
  Put32(b, 0, false);
  Put32(b, 54, false);
  Put32(b, infoSize, false);
  // The 12-byte header stores 16-bit dimensions, which Put16 cuts to their low 16 bits; the other
  // sizes get 32-bit ones.
  if (infoSize == 12) {
    Put16(b, static_cast<uint32_t>(width), false);
    Put16(b, static_cast<uint32_t>(height), false);
  } else {
    Put32(b, static_cast<uint32_t>(width), false);
    Put32(b, static_cast<uint32_t>(height), false);
  }
  // Pads every variant to the 70 bytes declared at offset 2, even when infoSize is 124 and claims
  // more than the file holds.
  b.resize(70, 0);
  return b;
}

// length must not exceed b.size(), or the end iterator runs past the vector.
Bytes Prefix(const Bytes& b, size_t length) { return Bytes(b.begin(), b.begin() + length); }

struct ImageCase {
  const char* name;
  Bytes bytes;
  bool accepted;
};

TEST(MediaCheckTest, PictureHeaders) {
  // The accepted extremes, 8192 x 512 and 2048 x 2048, both make 4194304 pixels; 2048 x 2049 is
  // 2048 over. 60000 x 60000 is 3.6 billion, beyond a signed 32-bit product, and INT32_MIN has no
  // positive counterpart in 32 bits. A PNG cut to 20 bytes keeps its width but loses its height; a
  // BMP cut there loses half its width.
  const ImageCase cases[] = {
      {"a 1 x 1 PNG", Png(1, 1), true},
      {"the widest PNG", Png(8192, 512), true},
      {"the largest square PNG", Png(2048, 2048), true},
      {"one pixel too wide", Png(8193, 1), false},
      {"one row too many in all", Png(2048, 2049), false},
      {"60000 x 60000", Png(60000, 60000), false},
      {"no width", Png(0, 5), false},
      {"a width past 2^31", Png(0x80000000u, 1), false},
      {"a Windows BMP", Bmp(40, 64, 32), true},
      {"a top-down BMP", Bmp(124, 64, -32), true},
      {"an OS/2 BMP", Bmp(12, 64, 32), true},
      {"a BMP 100000 high", Bmp(40, 64, -100000), false},
      {"the lowest height a BMP can declare", Bmp(40, 1, INT32_MIN), false},
      {"a BMP of no width", Bmp(40, 0, 32), false},
      {"a negative BMP width", Bmp(40, -64, 32), false},
      {"an unknown BMP header", Bmp(20, 64, 32), false},
      {"empty", {}, false},
      {"a JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}, false},
      {"a PNG signature alone", Prefix(Png(1, 1), 8), false},
      {"a PNG cut inside its header", Prefix(Png(1, 1), 20), false},
      {"a BMP cut inside its header", Prefix(Bmp(40, 1, 1), 20), false},
  };
  for (const ImageCase& c : cases) {
    ImageHeader header;
    // Starts empty so that text found after a refusal must have come from the check.
    char reason[160] = "";
    // For the empty case data() may be null, with a size of 0.
    bool accepted = CheckImageHeader(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), &header,
                                     reason, sizeof reason);
    EXPECT_EQ(accepted, c.accepted) << c.name << ": " << reason;
    if (accepted) {
      EXPECT_LE(header.width * header.height, MaxImagePixels) << c.name;
    } else {
      EXPECT_NE(reason[0], '\0') << c.name << " is refused without a reason";
    }
  }
}

// A Standard MIDI File from its header fields and its chunks.
Bytes Midi(uint32_t format, uint32_t tracks, uint32_t division, const std::vector<Bytes>& chunks,
           uint32_t headerLength = 6) {
  Bytes b = {'M', 'T', 'h', 'd'};
  // Only the declared length changes; six bytes of fields follow regardless. Likewise, tracks need
  // not match the number of chunks, which is how a missing track is made.
  Put32(b, headerLength, true);
  Put16(b, format, true);
  Put16(b, tracks, true);
  Put16(b, division, true);
  for (const Bytes& chunk : chunks) b.insert(b.end(), chunk.begin(), chunk.end());
  return b;
}

// Reads exactly four characters of id. lengthError is added to the declared length only: with 1,
// the 12-byte song claims 13 bytes and so runs past the end of the file.
Bytes Chunk(const char* id, const Bytes& data, int lengthError = 0) {
  Bytes b(id, id + 4);
  Put32(b, static_cast<uint32_t>(static_cast<int>(data.size()) + lengthError), true);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes Track(const Bytes& events) { return Chunk("MTrk", events); }

// Holds no delta time, so callers put one in front: 0x00 for at once, 0x60 for 96 ticks later.
const Bytes EndOfTrack = {0xFF, 0x2F, 0x00};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

struct MidiCase {
  const char* name;
  Bytes bytes;
  bool accepted;
};

TEST(MediaCheckTest, MidiFiles) {
  // A note a quarter long (96 ticks), then the end.
  const Bytes note = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0};
  const Bytes song = Join({note, {0x00}, EndOfTrack});
  // The truncated file keeps 14 + 8 + 12 - 2 = 32 of its 34 bytes. Division 0xE728 has its top bit
  // set, which marks SMPTE timing instead of ticks per quarter. The five-byte time exceeds the
  // four bytes the format allows, and the overlong meta event claims 127 bytes where 5 remain. An
  // end at tick 0 is refused for lasting no time, while the same end at tick 96 passes without a
  // single note.
  const MidiCase cases[] = {
      {"one note", Midi(0, 1, 96, {Track(song)}), true},
      {"two tracks",
       Midi(1, 2, 96, {Track({0x00, 0xFF, 0x51, 3, 7, 0xA1, 0x20, 0, 0xFF, 0x2F, 0}), Track(song)}),
       true},
      {"running status",
       Midi(0, 1, 96, {Track(Join({{0x00, 0x90, 60, 100, 0x60, 60, 0, 0x00}, EndOfTrack}))}), true},
      {"an end that only comes later", Midi(0, 1, 96, {Track(Join({{0x60}, EndOfTrack}))}), true},
      {"bytes after the end of a track", Midi(0, 1, 96, {Track(Join({song, {1, 2, 3}}))}), true},
      {"system exclusive", Midi(0, 1, 96, {Track(Join({{0x00, 0xF0, 3, 0x7E, 0x7F, 0xF7}, song}))}),
       true},
      {"text", Midi(0, 1, 96, {Track(Join({{0x00, 0xFF, 0x01, 2, 'h', 'i'}, song}))}), true},
      {"empty", {}, false},
      {"not MIDI", Bytes(100, 0x55), false},
      {"a header alone", Midi(0, 1, 96, {}), false},
      {"a header of 7 bytes", Midi(0, 1, 96, {Track(song)}, 7), false},
      {"format 3", Midi(3, 1, 96, {Track(song)}), false},
      {"no tracks", Midi(1, 0, 96, {}), false},
      {"256 tracks", Midi(1, 256, 96, {Track(song)}), false},
      {"format 0 with two tracks", Midi(0, 2, 96, {Track(song), Track(song)}), false},
      {"SMPTE time", Midi(0, 1, 0xE728, {Track(song)}), false},
      {"a division of 0", Midi(0, 1, 0, {Track(song)}), false},
      {"a track missing", Midi(1, 2, 96, {Track(song)}), false},
      {"a track past the end of the file", Midi(0, 1, 96, {Chunk("MTrk", song, 1)}), false},
      {"a truncated file", Prefix(Midi(0, 1, 96, {Track(song)}), 14 + 8 + song.size() - 2), false},
      {"another chunk where a track should be",
       Midi(0, 1, 96, {Chunk("XYZW", {1, 2}), Track(song)}), false},
      {"no end of track", Midi(0, 1, 96, {Track(note)}), false},
      {"an end of track with data", Midi(0, 1, 96, {Track(Join({note, {0x00, 0xFF, 0x2F, 1, 0}}))}),
       false},
      {"a tempo of 2 bytes", Midi(0, 1, 96, {Track(Join({{0x00, 0xFF, 0x51, 2, 1, 2}, song}))}),
       false},
      {"a time signature of 3 bytes",
       Midi(0, 1, 96, {Track(Join({{0x00, 0xFF, 0x58, 3, 4, 2, 24}, song}))}), false},
      {"running status after a meta event",
       Midi(0, 1, 96, {Track(Join({{0x00, 0xFF, 0x01, 0, 0x00, 60, 100, 0x00}, EndOfTrack}))}),
       false},
      {"data without any status",
       Midi(0, 1, 96, {Track(Join({{0x00, 60, 100, 0x00}, EndOfTrack}))}), false},
      {"a data byte above 127",
       Midi(0, 1, 96, {Track(Join({{0x00, 0x90, 0xC0, 100, 0x60}, EndOfTrack}))}), false},
      {"an escape message", Midi(0, 1, 96, {Track(Join({{0x00, 0xF7, 1, 0x7F}, song}))}), false},
      {"a song position message", Midi(0, 1, 96, {Track(Join({{0x00, 0xF2, 0, 0}, song}))}), false},
      {"a time of five bytes",
       Midi(0, 1, 96,
            {Track(Join({{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100}, {0x00}, EndOfTrack}))}),
       false},
      {"a meta event longer than its track",
       Midi(0, 1, 96, {Track({0x00, 0xFF, 0x01, 0x7F, 'x', 0x00, 0xFF, 0x2F, 0x00})}), false},
      {"a piece that lasts no time", Midi(0, 1, 96, {Track(Join({{0x00}, EndOfTrack}))}), false},
  };
  for (const MidiCase& c : cases) {
    char reason[160] = "";
    bool accepted =
        CheckMidiFile(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), reason, sizeof reason);
    EXPECT_EQ(accepted, c.accepted) << c.name << ": " << reason;
    if (!accepted) {
      EXPECT_NE(reason[0], '\0') << c.name << " is refused without a reason";
    }
  }
}

}  // namespace
