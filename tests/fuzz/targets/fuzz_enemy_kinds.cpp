// Fuzzes the enemy kind table reader.
#include <cstring>

#include "fuzz_input.h"
#include "world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare("enemydata");
  fuzz::WriteInput("enemydata/enemydata1.csv", data, size);
  memset(enemyKinds, 0, sizeof enemyKinds);
  ReadEnemyKinds();
  for (const ObjectDef& kind : enemyKinds) {
    // strnlen stops at the array's size, so a result equal to that size means the path has no
    // terminating zero inside it.
    if (strnlen(kind.imagePath, sizeof kind.imagePath) >= sizeof kind.imagePath) abort();
  }
  return 0;
}
