// Fuzzes the magic kind table reader.
#include <cstring>

#include "fuzz_input.h"
#include "world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare("magic");
  fuzz::WriteInput("magic/magic.csv", data, size);
  // The table is global and the process runs many inputs, so zeroing it makes the result depend on
  // this input alone.
  memset(magicKinds, 0, sizeof magicKinds);
  ReadMagicKinds();
  for (const ObjectDef& kind : magicKinds) {
    if (strnlen(kind.imagePath, sizeof kind.imagePath) >= sizeof kind.imagePath) abort();
  }
  return 0;
}
