// The drawing scripts in defs/: each one describes one picture or sheet of
// cells as a list of plain drawing commands (see defs/README.md).
#pragma once

#include <string>

#include "image.h"

// Loads defs/palette.txt; call once before rendering anything.
void LoadPalette(const std::string& defsDir);
// The file name that the script at defsDir/name writes to, or "" for a part
// that only other scripts use.
std::string ScriptOutput(const std::string& defsDir, const std::string& name);
// Renders the script at defsDir/name. outName receives the script's "out"
// file name, or stays empty when the script is not a picture of its own
// (a part used by other scripts). Stops the program on a script error.
Image RenderScript(const std::string& defsDir, const std::string& name, std::string& outName);
