// SHA-256 over bytes given in pieces, in a fixed record: no allocation, no
// library, the same on every platform (the browser build included). A
// stage's id is the digest of its files' text in the form the stage writer
// gives them (world/world.h, StageId).
#pragma once

#include <cstdint>

constexpr int Sha256Bytes = 32;
constexpr int Sha256HexLength = 2 * Sha256Bytes;  // lowercase hex, without the NUL

struct Sha256 {
  uint32_t state[8];
  uint64_t length;  // bytes added so far
  uint8_t block[64];
  int32_t used;  // bytes of block waiting for the rest of it
};

void Sha256Begin(Sha256* hash);
void Sha256Add(Sha256* hash, const void* bytes, int64_t size);
void Sha256End(Sha256* hash, uint8_t digest[Sha256Bytes]);
// The digest as 64 lowercase hex digits and a NUL.
void Sha256Hex(const uint8_t digest[Sha256Bytes], char hex[Sha256HexLength + 1]);
// The whole of `size` bytes, as hex.
void Sha256OfBytes(const void* bytes, int64_t size, char hex[Sha256HexLength + 1]);
// Whether text is 64 lowercase hex digits, as Sha256Hex writes them.
bool IsSha256Hex(const char* text);
