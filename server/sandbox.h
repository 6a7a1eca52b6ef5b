// A child process with limits: CPU seconds, address space, the size of any
// file it writes, a handful of descriptors, no network, no files but its
// own folder and what it must read, and a wall-clock deadline after which
// its whole process group is killed. What it prints is read in bounded
// memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace exchange {

struct ChildLimits {
  int cpuSeconds = 60;
  int wallSeconds = 90;
  int64_t memoryBytes = int64_t{1} << 30;
  int64_t fileBytes = 4 << 20;
  size_t outputBytes = 1 << 20;
  std::vector<std::string> readable;  // folders it may read besides the system's own
};

struct ChildResult {
  bool started = false;
  int exitCode = -1;  // -1 when it did not exit by itself
  int signal = 0;
  bool timedOut = false;
  double seconds = 0;
  std::string out, err;
  // Why it did not end well, in words a maker can act on; "" when it did.
  std::string Trouble(const ChildLimits& limits) const;
};

// Runs argv[0] (a path) in workDir with `input` on its standard input.
ChildResult RunChild(const std::vector<std::string>& argv, const std::string& workDir,
                     const std::string& input, const ChildLimits& limits);

// Whether the kernel can keep a child to its files (Landlock); said once in
// the log at start-up.
bool FileLimitsAvailable();

}  // namespace exchange
