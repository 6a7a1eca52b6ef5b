// The play-test's human model: plans a person could play, a search for them,
// and how often such a plan still finishes the stage when it is played with a
// person's uneven timing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/playtest/search.h"

// A person changes the keys held at most once every 8 frames (133 ms) and
// holds every press at least 6 frames (100 ms). Played back, each key goes
// down and comes up as much as 2 frames early or late.
constexpr int HumanChangeGap = 8;
constexpr int HumanMinPress = 6;
constexpr int HumanJitter = 2;
// A jittered playing keeps holding the plan's last keys this long past the
// plan's end, as a person holds Right until the stage is over.
constexpr int HumanTailFrames = 300;

// The jittered playings every stored plan is judged by.
constexpr int JitterRuns = 50;
constexpr uint64_t JitterSeed = 20240611;

// Where a plan breaks the human rules: "" when it keeps them, otherwise what
// is wrong and at which frame.
std::string HumanPlanFault(const std::vector<uint8_t>& keys);

// The keys of playing number `run` of `plan` with jittered timing: each key's
// every press and release moved by a whole number of frames from -2 to +2,
// drawn from (seed, run, key, which edge of that key) alone, presses kept at least 6 frames
// long, and the plan's last keys held on for HumanTailFrames. Run -1 moves
// no edge (the rules of presses still hold).
std::vector<uint8_t> JitterPlan(const std::vector<uint8_t>& plan, uint64_t seed, int run);

// The jittered keys of a plan that grows a chunk at a time: each step goes
// over the plan's new frames only and gives their keys, the same as
// JitterPlan gives those frames of the plan so far. It keeps each key's last
// edges and the presses already moved past the frames gone over.
struct JitterCursor {
  static constexpr int Ahead = 64;  // frames past `scanned` a moved press may reach
  struct Key {
    bool held = false;
    int lastEdge = 0, lastPress = -HumanMinPress, lastRelease = -1, edges = 0;
  };
  int scanned = 0;  // frames of the plan gone over
  Key keys[8];
  uint8_t ahead[Ahead] = {};  // keys already pressed for frames scanned.. on
  bool lost = false;          // a press reached past `ahead`: the plan is gone over whole
};
// Frames [cursor.scanned, plan.size()) of playing `run` of `plan`; the cursor
// moves on to the plan's end.
std::vector<uint8_t> JitterNext(JitterCursor& cursor, const std::vector<uint8_t>& plan,
                                uint64_t seed, int run);

// Where a jittered playing ended without finishing the stage.
struct JitterLoss {
  int run = 0, frame = 0;
  float x = 0, y = 0;
  int health = 0;  // 0: defeated; above: ran out of keys
};

struct JitterStats {
  int runs = 0;
  int finished = 0;
  int finishedHealthy = 0;  // finished with at least the bar's health
  int lowestHealth = 0;     // among the finished playings
  int medianHealth = 0;
  int64_t frames = 0;  // played, in all the playings
  std::vector<JitterLoss> losses;
};

// What a stage's plan must achieve: the share of jittered playings that
// finish, in percent, and for the first stage, which teaches, the health they
// must finish with (0: any).
struct HumanBar {
  int percent;
  int health;
};
HumanBar HumanBarFor(int stage);

// Plays `runs` jittered playings of the plan; `healthyAt` is the health that
// counts as finishing healthy.
// `progress`, when given, hears after each playing how far the judging has
// got, as an x from 0 to the stage's end (the share of playings done).
JitterStats JitterReplays(const Replay& plan, int runs, uint64_t seed, int healthyAt,
                          SearchProgress progress = nullptr, void* progressContext = nullptr);
// Whether the stats meet the stage's bar.
bool MeetsBar(int stage, const JitterStats& stats);

struct HumanSearchOptions {
  int beamWidth = 10;
  // Jittered copies of the plan played alongside it while searching; the
  // search prefers plans that all of them survive.
  int copies = 24;
  int maxFrames = 60 * 120;
  uint64_t seed = 7;  // of the search's own jitter, not the judging one
  bool verbose = false;
  bool quiet = false;  // no progress lines on stderr
  SearchProgress progress = nullptr;
  void* progressContext = nullptr;
};

struct HumanSearchResult {
  SearchResult plan;
  int copiesFinished = 0;  // of options.copies
};

HumanSearchResult SearchHumanStage(int stage, const HumanSearchOptions& options);

// The worker processes the human model's search and its judging play on
// (0, the default: one for each core this process may run on). The result
// is the same for any number.
void SetPlaytestJobs(int jobs);
// Starts them now, while this process is small (they are copies of it, with
// its data folder and stage): otherwise the first search or judging does.
void StartPlaytestWorkers();
void StopPlaytestWorkers();
// The main-loop passes this process and its workers ran.
int64_t PassesPlayedEverywhere();
