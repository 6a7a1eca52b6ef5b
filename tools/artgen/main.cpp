// artgen: draws all of the game's pictures from the scripts in defs/.
//
//   artgen DEFS_DIR OUT_DIR
//
// Every DEFS_DIR/*.txt with an "out" line (except palette.txt) becomes one
// PNG or BMP file in OUT_DIR. The output depends only on the scripts.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "image.h"
#include "script.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: artgen DEFS_DIR OUT_DIR\n");
    return 2;
  }
  std::string defsDir = argv[1], outDir = argv[2];
  LoadPalette(defsDir);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(defsDir)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && entry.path().extension() == ".txt" && name != "palette.txt")
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::filesystem::create_directories(outDir);
  int written = 0;
  for (const std::string& name : names) {
    if (ScriptOutput(defsDir, name).empty()) continue;
    std::string outName;
    Image image = RenderScript(defsDir, name, outName);
    std::string path = outDir + "/" + outName;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    bool bmp = outName.size() > 4 && outName.substr(outName.size() - 4) == ".bmp";
    if (!(bmp ? WriteBmp(path, image) : WritePng(path, image))) {
      std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
      return 1;
    }
    ++written;
  }
  std::printf("artgen: %d pictures written to %s\n", written, outDir.c_str());
  return 0;
}
