// spellrun-server, the stage exchange: a room of its own above the game. It
// serves the exchange's API over HTTP, keeps its players, stages, runs and
// jobs in a database (SQLite or PostgreSQL), and verifies stages and runs in
// worker threads that run the game's code in child processes with limits
// (spellrun-verify and spellrun-fairness), never in a request's thread and
// never in this process's own memory. It uses the game's pure functions
// (the grid reader, the stage writer's text, SHA-256) and nothing else of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "server/http.h"

namespace exchange {

constexpr int DefaultPort = 8417;

// The program's choices: the command line, and the operator's settings file
// of `name value` lines.
struct Config {
  std::string listen = "127.0.0.1:" + std::to_string(DefaultPort);
  std::string database;  // sqlite:PATH or postgresql://...
  int workers = 1;
  bool http = true;
  std::string web;                    // the browser build to serve at /
  std::string data;                   // the game's data folder (key/, magic/, enemydata/, mapdata/)
  std::string programs;               // where spellrun-verify and spellrun-fairness are
  std::vector<std::string> readable;  // what a verification may read: the data, through its links
  std::string scratch;                // the jobs' folders
  std::string writeIndex;             // write the static index there and stop
  HttpOptions http_;
  // Settings.
  std::set<std::string> moderatorKeyHashes;
  int flagsToHide = 3;
  int uploadsPerHour = 10, uploadsPerHourPerAddress = 30;
  int runsPerHour = 120, runsPerHourPerAddress = 240;
  int ratingsPerHour = 120, flagsPerHour = 30;
  int playersPerHourPerAddress = 10;
  int leaseSeconds = 30;
  int stageCpuSeconds = 900, stageWallSeconds = 1200, stageMemoryMb = 4096;
  int runCpuSeconds = 60, runWallSeconds = 90, runMemoryMb = 1024;
  int maxAttempts = 5;
  std::vector<std::string> fairnessArguments;  // more words for spellrun-fairness
  bool measureShipped = true;                  // the shipped stages' difficulty, by the same check
  std::string workerName;
};

// Reads the settings file; false with the line's fault.
bool ReadSettings(const std::string& path, Config& config, std::string& error);

// Counts for /metrics, shared by the request threads and the workers.
struct Metrics {
  std::atomic<int64_t> requests[6] = {};  // by status class: 1xx..5xx, [0] unused
  static constexpr int Buckets = 12;
  static constexpr double Bounds[Buckets] = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                             0.1,   0.25,   0.5,   1,    2.5,   10};
  std::atomic<int64_t> latency[Buckets + 1] = {};
  std::atomic<int64_t> latencyMicros{0};
  std::atomic<int64_t> jobs[4] = {};  // listed or verified, refused, lost lease, failed
  std::atomic<int64_t> jobMillis{0};
  std::atomic<int64_t> databaseDown{0};
  void Answered(int status, double seconds);
};

class Exchange;
// Runs the exchange until SIGTERM or SIGINT; the exit status.
int RunServer(const Config& config);
// The verification workers of this process: each claims a job, verifies it
// in child processes and records the result once, under its lease.
void RunWorker(const Config& config, Metrics& metrics, std::atomic<bool>& stop, int number);
// The static index of every listed stage, for a mirror: index.json,
// index.html and the files by id.
int WriteStaticIndex(const Config& config);

}  // namespace exchange
