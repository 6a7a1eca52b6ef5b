/*
 * Filters UTF-8 text into one fixed buffer while gathering is on, and hands it out in order as
 * zero-terminated pieces. Switching gathering on or off empties the buffer, so take the text
 * first. AddTypedText appends at the end; TakeGatheredText removes what it returns from the front
 * and keeps the rest.
 */
#include "platform/shared/typed_text.h"

#include <cstring>

namespace {

struct TypedText {
  bool on;
  int used;
  char bytes[MaxTypedBytes];
};
TypedText typed;

// The length of the whole character at `p` (1..4), or 0 for a broken one.
int CharacterLength(const unsigned char* p) {
  const int length = p[0] < 0x80             ? 1
                     : (p[0] & 0xE0) == 0xC0 ? 2
                     : (p[0] & 0xF0) == 0xE0 ? 3
                     : (p[0] & 0xF8) == 0xF0 ? 4
                                             : 0;
  // The zero ending the text is no continuation byte, so a character cut short there gives 0 and
  // nothing beyond it is read.
  for (int i = 1; i < length; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

void SetTypedTextGathered(bool on) {
  typed.on = on;
  typed.used = 0;
}

bool TypedTextGathered() { return typed.on; }

void AddTypedText(const char* text) {
  if (!typed.on || !text) return;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    const int length = CharacterLength(p);
    if (length == 0) {
      p++;
      continue;
    }
    const bool control = p[0] < 0x20 || p[0] == 0x7F || (p[0] == 0xC2 && p[1] < 0xA0);
    // At 255 bytes used, a 2-byte character is dropped, yet an 'a' after it still fits.
    if (!control && typed.used + length <= MaxTypedBytes) {
      memcpy(typed.bytes + typed.used, p, length);
      typed.used += length;
    }
    p += length;
  }
}

int TakeGatheredText(char* out, int size) {
  if (!out || size <= 0) return 0;
  int length = typed.used < size - 1 ? typed.used : size - 1;
  // Whole characters only: back off a cut one.
  while (length > 0 && length < typed.used &&
         (static_cast<unsigned char>(typed.bytes[length]) & 0xC0) == 0x80)
    length--;
  memcpy(out, typed.bytes, length);
  out[length] = '\0';
  memmove(typed.bytes, typed.bytes + length, typed.used - length);
  typed.used -= length;
  return length;
}
