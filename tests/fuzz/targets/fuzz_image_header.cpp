// Fuzzes the picture header check, alone and through the headless
// platform's loaders, which must agree with it.
#include "fuzz_input.h"
#include "platform/shared/media_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare("graph");
  ImageHeader header;
  char reason[160];
  bool accepted =
      CheckImageHeader(data, static_cast<int64_t>(size), &header, reason, sizeof reason);
  if (accepted) {
    if (header.format != ImagePng && header.format != ImageBmp) abort();
    if (header.width < 1 || header.height < 1 || header.width > MaxImageSide ||
        header.height > MaxImageSide || header.width * header.height > MaxImagePixels) {
      abort();
    }
  } else if (reason[0] == '\0') {
    abort();
  }

  HeadlessReset();  // fresh handles every time
  HeadlessSetRecording(false);
  fuzz::WriteInput("graph/picture.png", data, size);
  ImageHandle cells[4];
  bool loaded = LoadImageFile("graph\\picture.png", 0) >= 0;
  bool cut = LoadImageCells("graph\\picture.png", 4, 4, 1, 8, 8, cells, 0) == 0;
  if (loaded != accepted || cut != accepted) abort();
  return 0;
}
