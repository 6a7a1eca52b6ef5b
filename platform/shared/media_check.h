// Checks made on a picture's or a piece of music's bytes before a decoder
// sees them: a decoder trusts the sizes a header declares, and the
// synthesizer loops without end over a file it cannot read. Pure functions
// over bytes in memory (no I/O, no allocation), fuzzed under tests/fuzz.
#pragma once

#include <cstdint>

enum ImageFormat : int32_t { ImageUnknown, ImagePng, ImageBmp };

// A decoder makes the whole picture in memory at 4 bytes a pixel before it
// reads a row, whatever the file's size: larger pictures are refused.
constexpr int64_t MaxImageSide = 8192;
constexpr int64_t MaxImagePixels = int64_t{2048} * 2048;  // 16 MB decoded

struct ImageHeader {
  ImageFormat format;
  int64_t width, height;
};

// Reads the header of a PNG or a BMP (the two kinds the game's pictures come
// in) at the start of a file's bytes. false, with the reason in `reason`,
// when it is neither, when the header is damaged, or when the picture is
// beyond MaxImageSide or MaxImagePixels.
bool CheckImageHeader(const uint8_t* bytes, int64_t size, ImageHeader* header, char* reason,
                      int reasonSize);

// Whether the bytes are a well-formed Standard MIDI File that the
// synthesizer reads in full and can loop: an "MThd" header of 6 bytes with
// format 0, 1 or 2, 1 to 255 tracks and a time division in ticks; then the
// declared number of "MTrk" chunks, each inside the file, each made of
// events that lie inside it (channel messages with data bytes below 128,
// running status only after a channel message, system exclusive and meta
// events with their lengths, the fixed-length meta events at their length)
// and ending with an end-of-track event; and a piece that lasts at least
// one tick. false, with the reason in `reason`, otherwise.
bool CheckMidiFile(const uint8_t* bytes, int64_t size, char* reason, int reasonSize);
