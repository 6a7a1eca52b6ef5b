// Shared by the fuzz targets: each input is written to a data file in a
// private temporary data folder, which the game then reads on the headless
// platform exactly as it reads its shipped files.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless/headless.h"

namespace fuzz {

inline std::string& Root() {
  static std::string root;
  return root;
}

inline void RemoveRoot() {
  std::string command = "rm -rf '" + Root() + "'";
  if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", Root().c_str());
}

// Makes spellrun-fuzz-<pid>/<folder> in memory-backed /dev/shm (a file write
// per input on a disk-backed /tmp costs more than the reading it feeds), or in
// /tmp, and points the data root at it.
inline void Prepare(const char* folder) {
  if (!Root().empty()) return;
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  Root() = std::string(base) + "/spellrun-fuzz-" + std::to_string(getpid());
  mkdir(Root().c_str(), 0700);
  mkdir((Root() + "/" + folder).c_str(), 0700);
  atexit(RemoveRoot);
  HeadlessReset();
  HeadlessSetRecording(false);
  SetDataRoot(Root().c_str());
}

// Writes the input as the data file at relative path (slashes).
inline void WriteInput(const char* relative, const uint8_t* data, size_t size) {
  std::string path = Root() + "/" + relative;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) abort();
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written <= 0) abort();
    data += written;
    size -= static_cast<size_t>(written);
  }
  close(fd);
}

}  // namespace fuzz
