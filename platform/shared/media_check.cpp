// Header checks for pictures and a structural check of MIDI files.
#include "platform/shared/media_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Two entry points take a whole file's bytes in memory and answer whether they may go on to a
// decoder. CheckImageHeader picks PNG or BMP by the leading bytes, has the matching reader fill in
// the size, then applies the size limits itself. CheckMidiFile checks the fixed header, then gives
// each track chunk to CheckTrack through a reader bounded to that chunk. A refusal starts in Fail,
// which writes the reason, and the false result is passed up. No state is kept between calls.
bool Fail(char* reason, int reasonSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Returns false whatever happens, so a check can refuse and explain in one return statement. A
// null or zero-sized buffer only loses the text; a long reason is cut to reasonSize and still
// terminated.
bool Fail(char* reason, int reasonSize, const char* format, ...) {
  if (reason && reasonSize > 0) {
    va_list args;
    va_start(args, format);
    vsnprintf(reason, static_cast<size_t>(reasonSize), format, args);
    va_end(args);
  }
  return false;
}

// Reads four bytes without checking, so the caller tests the size first. Each byte is widened
// before its shift, because a plain uint8_t would become a signed int and 0x80 << 24 does not fit
// in one.
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t BigEndian16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}
uint32_t LittleEndian16(const uint8_t* p) { return uint32_t{p[1]} << 8 | p[0]; }

// ---- pictures ----

const uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The caller has matched the signature already, so only the first chunk is tested here. 24 bytes
// reach exactly to the end of the height.
bool ReadPngHeader(const uint8_t* bytes, int64_t size, ImageHeader* header, char* reason,
                   int reasonSize) {
  // The signature, then the IHDR chunk: length 13, type, width, height.
  if (size < 24 || BigEndian32(bytes + 8) != 13 || memcmp(bytes + 12, "IHDR", 4) != 0) {
    return Fail(reason, reasonSize, "damaged PNG header");
  }
  header->width = BigEndian32(bytes + 16);
  header->height = BigEndian32(bytes + 20);
  // The fields are 64-bit, so a stored 0xFFFFFFFF arrives as 4294967295 and is caught here instead
  // of turning into -1.
  if (header->width == 0 || header->height == 0 || header->width > INT32_MAX ||
      header->height > INT32_MAX) {
    return Fail(reason, reasonSize, "damaged PNG header (%lld x %lld pixels)",
                static_cast<long long>(header->width), static_cast<long long>(header->height));
  }
  return true;
}

bool ReadBmpHeader(const uint8_t* bytes, int64_t size, ImageHeader* header, char* reason,
                   int reasonSize) {
  // A 14-byte file header, then an information header that starts with its
  // own size: 12 for the old OS/2 one (16-bit sizes), 40 or more for the
  // Windows ones (signed 32-bit sizes; a negative height is drawn top-down).
  if (size < 18) return Fail(reason, reasonSize, "damaged BMP header");
  // The 18 bytes tested above are the file header and this 4-byte field; each branch below tests
  // again for the fields it reads.
  uint32_t infoSize = LittleEndian32(bytes + 14);
  if (infoSize == 12) {
    if (size < 22) return Fail(reason, reasonSize, "damaged BMP header");
    header->width = LittleEndian16(bytes + 18);
    header->height = LittleEndian16(bytes + 20);
  } else if (infoSize >= 40 && infoSize <= 1024) {
    if (size < 26) return Fail(reason, reasonSize, "damaged BMP header");
    // The cast to int32_t restores the sign before widening. Without it a height of -600, stored
    // as 0xFFFFFDA8, would become 4294966696.
    header->width = static_cast<int32_t>(LittleEndian32(bytes + 18));
    header->height = static_cast<int32_t>(LittleEndian32(bytes + 22));
    // Negated in 64 bits, so even the lowest 32-bit value has a positive counterpart.
    if (header->height < 0) header->height = -header->height;
  } else {
    return Fail(reason, reasonSize, "damaged BMP header (information header of %u bytes)",
                infoSize);
  }
  // Only the height may be negative in the file; a negative width is refused here.
  if (header->width <= 0 || header->height <= 0) {
    return Fail(reason, reasonSize, "damaged BMP header (%lld x %lld pixels)",
                static_cast<long long>(header->width), static_cast<long long>(header->height));
  }
  return true;
}

// ---- MIDI ----

struct MidiReader {
  // The start of the whole file, not of the chunk: position and end are both offsets from here.
  const uint8_t* bytes;
  // The next byte to read. Each step compares it with end before reading or skipping, so it never
  // passes end.
  int64_t position;
  int64_t end;  // of the chunk being read
};

// A variable-length number: at most 4 bytes of 7 bits, inside the chunk.
bool ReadVariableLength(MidiReader& r, int64_t* value) {
  *value = 0;
  // The high bit of a byte says that another follows. 0x81 0x48 gives 1, then 1 << 7 | 0x48 = 200.
  // Four bytes reach at most 268435455; a fourth byte that still asks for more is a failure.
  for (int i = 0; i < 4; i++) {
    if (r.position >= r.end) return false;
    uint8_t byte = r.bytes[r.position++];
    *value = *value << 7 | (byte & 0x7F);
    if (!(byte & 0x80)) return true;
  }
  return false;
}

// The meta events whose data the synthesizer reads at a fixed length.
int FixedMetaLength(uint8_t type) {
  // -1 means that the length is free, and CheckTrack then only requires the data to fit in the
  // chunk.
  switch (type) {
    case 0x2F: return 0;  // end of track
    case 0x51: return 3;  // tempo
    case 0x54: return 5;  // SMPTE offset
    case 0x58: return 4;  // time signature
    case 0x59: return 2;  // key signature
    default: return -1;
  }
}

// Walks one track's events; sets `ticks` to the time of its end-of-track.
bool CheckTrack(MidiReader& r, int track, int64_t* ticks, char* reason, int reasonSize) {
  // Zero can stand for none because only channel statuses, 0x80 to 0xEF, are ever stored here.
  uint8_t runningStatus = 0;  // none
  *ticks = 0;
  while (r.position < r.end) {
    int64_t delta;
    if (!ReadVariableLength(r, &delta)) {
      return Fail(reason, reasonSize, "track %d: a bad time or one past the track's end", track);
    }
    *ticks += delta;
    // Tested after each addition, so the sum stays far below what 64 bits hold, however many
    // events there are.
    if (*ticks > INT32_MAX) return Fail(reason, reasonSize, "track %d lasts too long", track);
    if (r.position >= r.end) {
      return Fail(reason, reasonSize, "track %d: an event past the track's end", track);
    }
    // Looked at without moving on, since the byte may turn out to be data.
    uint8_t status = r.bytes[r.position];
    if (status < 0x80) {
      // Running status: the data of another message like the last one.
      if (!runningStatus) {
        return Fail(reason, reasonSize, "track %d: data without a status byte", track);
      }
      // The position stays on the data byte, so the loop below reads it as the first one. After 90
      // 3C 40, the bytes 00 3E 40 are a time of 0 and another 0x90 message.
      status = runningStatus;
    } else {
      r.position++;
    }
    if (status == 0xFF) {
      // Cancels running status, so a data byte straight after a meta event is refused.
      runningStatus = 0;
      if (r.position >= r.end) {
        return Fail(reason, reasonSize, "track %d: a meta event past the track's end", track);
      }
      uint8_t type = r.bytes[r.position++];
      int64_t length;
      // The length is compared with what is left in the chunk before anything is skipped by it.
      if (!ReadVariableLength(r, &length) || length > r.end - r.position) {
        return Fail(reason, reasonSize, "track %d: a meta event past the track's end", track);
      }
      int fixed = FixedMetaLength(type);
      if (fixed >= 0 && length != fixed) {
        return Fail(reason, reasonSize, "track %d: meta event 0x%02X of %lld bytes, not %d", track,
                    type, static_cast<long long>(length), fixed);
      }
      r.position += length;
      // Reached only after the length was found to be 0. ticks now holds the sum of all the times
      // up to this event.
      if (type == 0x2F) return true;  // whatever follows in the chunk is never read
    } else if (status == 0xF0) {
      runningStatus = 0;
      int64_t length;
      if (!ReadVariableLength(r, &length) || length > r.end - r.position) {
        return Fail(reason, reasonSize, "track %d: a system exclusive message past the track's end",
                    track);
      }
      // The content is skipped unread; only its extent matters here.
      r.position += length;
    } else if (status > 0xF0) {
      // 0xF1 to 0xFE end up here, as 0xF0 and 0xFF were taken above.
      return Fail(reason, reasonSize, "track %d: a message the synthesizer cannot read (0x%02X)",
                  track, status);
    } else {
      runningStatus = status;
      // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
      // messages two. The low four bits are the channel, so they are masked off: 0xC3 counts as
      // 0xC0.
      int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
      if (dataBytes > r.end - r.position) {
        return Fail(reason, reasonSize, "track %d: a message past the track's end", track);
      }
      for (int i = 0; i < dataBytes; i++) {
        if (r.bytes[r.position++] & 0x80) {
          return Fail(reason, reasonSize, "track %d: a data byte above 127", track);
        }
      }
    }
  }
  // The loop ran out of bytes between two events, so no end-of-track was met.
  return Fail(reason, reasonSize, "track %d does not end with an end-of-track event", track);
}

}  // namespace

bool CheckImageHeader(const uint8_t* bytes, int64_t size, ImageHeader* header, char* reason,
                      int reasonSize) {
  ImageHeader unused;
  // A caller that wants only the verdict may pass null; the readers below always have somewhere to
  // write.
  if (!header) header = &unused;
  *header = ImageHeader{ImageUnknown, 0, 0};
  // Null bytes count as an empty file, so the size tests below stop before anything is read.
  if (!bytes || size < 0) size = 0;
  bool ok;
  if (size >= 8 && memcmp(bytes, PngSignature, 8) == 0) {
    // Set before the reader runs, so a damaged or oversized picture still reports its format.
    header->format = ImagePng;
    ok = ReadPngHeader(bytes, size, header, reason, reasonSize);
  } else if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    header->format = ImageBmp;
    ok = ReadBmpHeader(bytes, size, header, reason, reasonSize);
  } else {
    return Fail(reason, reasonSize, size == 0 ? "empty file" : "not a PNG or BMP picture");
  }
  if (!ok) return false;
  // The sides are tested first, so the product is at most 8192 x 8192 and cannot overflow. 8192 x
  // 512 is exactly MaxImagePixels and passes; 8192 x 513 does not.
  if (header->width > MaxImageSide || header->height > MaxImageSide ||
      header->width * header->height > MaxImagePixels) {
    return Fail(reason, reasonSize,
                "a picture of %lld x %lld pixels (at most %lld a side and %lld in all)",
                static_cast<long long>(header->width), static_cast<long long>(header->height),
                static_cast<long long>(MaxImageSide), static_cast<long long>(MaxImagePixels));
  }
  return true;
}

bool CheckMidiFile(const uint8_t* bytes, int64_t size, char* reason, int reasonSize) {
  if (!bytes || size <= 0) return Fail(reason, reasonSize, "empty file");
  // 14 bytes are the chunk's type, its length and the 6 bytes of data read below.
  if (size < 14 || memcmp(bytes, "MThd", 4) != 0) {
    return Fail(reason, reasonSize, "not a Standard MIDI File");
  }
  if (BigEndian32(bytes + 4) != 6) {
    return Fail(reason, reasonSize, "a MIDI header of %u bytes, not 6", BigEndian32(bytes + 4));
  }
  uint32_t format = BigEndian16(bytes + 8);
  uint32_t tracks = BigEndian16(bytes + 10);
  uint32_t division = BigEndian16(bytes + 12);
  if (format > 2) return Fail(reason, reasonSize, "MIDI format %u (0, 1 or 2 are read)", format);
  if (tracks == 0 || tracks > 255 || (format == 0 && tracks != 1)) {
    return Fail(reason, reasonSize, "%u tracks in a format %u MIDI file", tracks, format);
  }
  // The top bit marks a division given in SMPTE frames; without it the value is ticks per quarter
  // note.
  if (division & 0x8000) {
    return Fail(reason, reasonSize, "time in SMPTE frames, which the synthesizer cannot play");
  }
  if (division == 0) return Fail(reason, reasonSize, "a time division of 0 ticks");

  int64_t position = 14;
  int64_t longest = 0;
  // Counted from 1 for the messages. Only the declared number of chunks is visited, so bytes after
  // the last one are not looked at.
  for (uint32_t track = 1; track <= tracks; track++) {
    if (size - position < 8) {
      return Fail(reason, reasonSize, "track %u of %u is missing", track, tracks);
    }
    if (memcmp(bytes + position, "MTrk", 4) != 0) {
      return Fail(reason, reasonSize, "something other than a track where track %u should be",
                  track);
    }
    int64_t length = BigEndian32(bytes + position + 4);
    position += 8;
    // The length is unsigned in the file and held in 64 bits, so it is never negative, and
    // comparing it with the remainder needs no sum.
    if (length > size - position) {
      return Fail(reason, reasonSize, "track %u runs past the end of the file", track);
    }
    MidiReader reader{bytes, position, position + length};
    int64_t ticks;
    if (!CheckTrack(reader, static_cast<int>(track), &ticks, reason, reasonSize)) return false;
    if (ticks > longest) longest = ticks;
    // Moves by the declared length, not to where the reader stopped, since CheckTrack returns at
    // the end-of-track event even when bytes follow it.
    position += length;
  }
  // The synthesizer restarts a looping piece at once when it ends; one that
  // lasts no time would restart without end.
  if (longest == 0) return Fail(reason, reasonSize, "the music lasts no time");
  return true;
}
