// Files and folders of the tests' own: read and written whole, and a
// scratch folder each.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// A whole file's bytes ("" when there is none), and a file written whole.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// An empty folder of the test's own, TempDir/NAME_PID; "" when it cannot be
// made. RemoveTestFolder takes it away with all it holds.
inline std::string FreshTestFolder(const std::string& name) {
  const std::string folder =
      std::string(testing::TempDir()) + name + "_" + std::to_string(getpid());
  return system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()) == 0 ? folder
                                                                                       : "";
}
inline bool RemoveTestFolder(const std::string& folder) {
  return system(("rm -rf '" + folder + "'").c_str()) == 0;
}
