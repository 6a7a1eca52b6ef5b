// Fuzzes the key bindings reader, then asks for every binding once.
#include <cstring>

#include "fuzz_input.h"
#include "input/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare("key");
  fuzz::WriteInput("key/keyconfig.csv", data, size);
  // keyConfig outlives a run, so without this a binding from the previous input could remain where
  // this one sets none.
  memset(&keyConfig, 0, sizeof keyConfig);
  ReadKeyConfig();
  UpdatePadHold();
  const int32_t bindings[] = {keyConfig.down, keyConfig.left, keyConfig.right,
                              keyConfig.up,   keyConfig.ice,  keyConfig.wind,
                              keyConfig.fire, keyConfig.jump, keyConfig.spare};
  // Each button number is passed on just as the reader left it, with no range check in between.
  for (int32_t button : bindings) CheckStatePad(button);
  return 0;
}
