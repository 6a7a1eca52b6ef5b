// The human model. A plan holds each set of keys for at least 8 frames. The
// search plays every candidate plan together with a few jittered copies of
// it, each its own game, and keeps the plans that the copies survive too, so
// what it finds does not hang on a single frame.
#include "tools/playtest/human.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <tuple>

#include "player/player.h"
#include "shell/game.h"
#include "world/world.h"

namespace {

uint64_t Mix(uint64_t z) {
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// The shift of the edge-th press or release of a key, the same on every
// machine. It depends on the edge's number, not on its frame: a search that
// moved an edge by a frame would otherwise draw its shift anew each time and
// could keep the plan whose draws happened to be kind.
int HashShift(uint64_t seed, int run, int bit, int edge) {
  uint64_t h = Mix(seed ^ Mix((static_cast<uint64_t>(run) << 40) ^
                              (static_cast<uint64_t>(bit) << 32) ^ static_cast<uint32_t>(edge)));
  return static_cast<int>(h % (2 * HumanJitter + 1)) - HumanJitter;
}

// Moves every press and release of every key by shift(bit, edge number). A press
// stays at least HumanMinPress frames long and a key is up for at least one
// frame between presses (so a cast sees a fresh press); the edges of a key
// keep their order. The plan's last keys are held for `tail` more frames.
template <typename Shift>
std::vector<uint8_t> JitterKeys(const std::vector<uint8_t>& plan, int tail, const Shift& shift) {
  const int length = static_cast<int>(plan.size()) + tail;
  std::vector<uint8_t> out(length, 0);
  for (int b = 0; b < 8; b++) {
    const uint8_t bit = static_cast<uint8_t>(1 << b);
    bool held = false;
    int lastEdge = 0, lastPress = -HumanMinPress, lastRelease = -1, edges = 0;
    auto hold = [&](int until) {
      if (held)
        for (int f = lastEdge; f < std::min(until, length); f++) out[f] |= bit;
    };
    for (int t = 0; t < static_cast<int>(plan.size()); t++) {
      bool down = (plan[t] & bit) != 0;
      if (down == held) continue;
      int at = std::max(0, t + shift(bit, edges++));
      at = down ? std::max(at, lastRelease + 1) : std::max(at, lastPress + HumanMinPress);
      at = std::max(at, lastEdge);
      hold(at);
      held = down;
      lastEdge = at;
      (down ? lastPress : lastRelease) = at;
    }
    hold(length);
  }
  return out;
}

// The moves of one playing: none for run -1, else HashShift's.
struct RunShift {
  uint64_t seed;
  int run;
  int operator()(int bit, int edge) const {
    return run < 0 ? 0 : HashShift(seed, run, bit, edge);
  }
};

// JitterKeys for the frames the cursor has not gone over, with the same
// steps: each edge held to its key's rules, each held stretch painted, the
// last one up to the plan's end. Stretches already painted past the frames
// gone over wait in `ahead`.
std::vector<uint8_t> CursorKeys(JitterCursor& cursor, const std::vector<uint8_t>& plan,
                                const RunShift& shift) {
  const int from = cursor.scanned, to = static_cast<int>(plan.size());
  const int span = to - from;
  if (span <= 0) return {};
  if (cursor.lost || span > JitterCursor::Ahead) {
    cursor.lost = true;
    cursor.scanned = to;
    std::vector<uint8_t> whole = JitterKeys(plan, 0, shift);
    return std::vector<uint8_t>(whole.begin() + from, whole.end());
  }
  uint8_t painted[2 * JitterCursor::Ahead] = {};
  std::copy(cursor.ahead, cursor.ahead + JitterCursor::Ahead, painted);
  const int reach = from + 2 * JitterCursor::Ahead;
  std::vector<uint8_t> out(span, 0);
  for (int b = 0; b < 8; b++) {
    const uint8_t bit = static_cast<uint8_t>(1 << b);
    JitterCursor::Key& k = cursor.keys[b];
    auto hold = [&](int until) {
      if (!k.held) return;
      if (until > reach) cursor.lost = true;
      for (int f = std::max(k.lastEdge, from); f < std::min(until, reach); f++)
        painted[f - from] |= bit;
    };
    for (int t = from; t < to; t++) {
      bool down = (plan[t] & bit) != 0;
      if (down == k.held) continue;
      int at = std::max(0, t + shift(bit, k.edges++));
      at = down ? std::max(at, k.lastRelease + 1) : std::max(at, k.lastPress + HumanMinPress);
      at = std::max(at, k.lastEdge);
      hold(at);
      k.held = down;
      k.lastEdge = at;
      (down ? k.lastPress : k.lastRelease) = at;
    }
    for (int f = from; f < to; f++) {
      if (painted[f - from] & bit || (k.held && f >= k.lastEdge)) out[f - from] |= bit;
    }
  }
  cursor.scanned = to;
  if (cursor.lost) return out;
  for (int i = 0; i < JitterCursor::Ahead; i++) {
    const int f = to + i;
    cursor.ahead[i] = f - from < 2 * JitterCursor::Ahead ? painted[f - from] : 0;
  }
  // A press painted past what `ahead` keeps would be lost on the next step.
  for (int f = to + JitterCursor::Ahead; f < reach; f++) cursor.lost = cursor.lost || painted[f - from];
  return out;
}

}  // namespace

std::string HumanPlanFault(const std::vector<uint8_t>& keys) {
  int lastChange = -HumanChangeGap;
  uint8_t before = 0;
  for (int t = 0; t < static_cast<int>(keys.size()); t++) {
    if (keys[t] == before) continue;
    if (t - lastChange < HumanChangeGap)
      return "the keys change at frame " + std::to_string(t) + ", only " +
             std::to_string(t - lastChange) + " frames after the change before";
    lastChange = t;
    before = keys[t];
  }
  return "";
}

std::vector<uint8_t> JitterPlan(const std::vector<uint8_t>& plan, uint64_t seed, int run) {
  return JitterKeys(plan, HumanTailFrames, RunShift{seed, run});
}

std::vector<uint8_t> JitterNext(JitterCursor& cursor, const std::vector<uint8_t>& plan,
                                uint64_t seed, int run) {
  return CursorKeys(cursor, plan, RunShift{seed, run});
}

HumanBar HumanBarFor(int stage) { return stage == 1 ? HumanBar{95, 30} : HumanBar{80, 0}; }

JitterStats JitterReplays(const Replay& plan, int runs, uint64_t seed, int healthyAt,
                          SearchProgress progress, void* progressContext) {
  JitterStats stats;
  stats.runs = runs;
  std::vector<int> healths;
  for (int run = 0; run < runs; run++) {
    Replay jittered;
    jittered.stage = plan.stage;
    jittered.keys = JitterPlan(plan.keys, seed, run);
    PlayResult got = PlayBack(jittered);
    if (progress) progress(StageEndX * static_cast<float>(run + 1) / runs, progressContext);
    if (!got.finished) {
      stats.losses.push_back({run, got.frames, player.x, player.y, got.health});
      continue;
    }
    stats.finished++;
    if (got.health >= healthyAt) stats.finishedHealthy++;
    healths.push_back(got.health);
  }
  if (!healths.empty()) {
    std::sort(healths.begin(), healths.end());
    stats.lowestHealth = healths.front();
    stats.medianHealth = healths[healths.size() / 2];
  }
  return stats;
}

bool MeetsBar(int stage, const JitterStats& stats) {
  return stats.runs > 0 && stats.finishedHealthy * 100 >= HumanBarFor(stage).percent * stats.runs;
}

namespace {

// The key sets the plans are made of: each is held for a while, and a cast
// happens where its key goes down.
const uint8_t keySets[] = {
    BitRight,                      // walk
    BitRight | BitJump,            // walk and jump (again on landing)
    BitRight | BitFire,            // walk and cast
    BitRight | BitIce,             //
    BitRight | BitWind,            //
    BitRight | BitJump | BitFire,  // jump and cast
    BitRight | BitJump | BitIce,   //
    BitRight | BitUp | BitFire,    // cast upwards
    0,                             // wait
    BitFire,                       // stand and cast
    BitIce,                        //
    BitLeft,                       // step back
    BitLeft | BitJump,             // jump back
    BitJump,                       // jump in place
};

// The search moves in chunks of 12 frames (a multiple of 3 for the save
// states) and changes the keys at most once a chunk, 0, 2 or 4 frames into
// it, so two changes are at least 8 frames apart. The plan's change comes
// HumanJitter frames later still, so that the jittered copies, which move it
// by up to HumanJitter either way, stay inside the chunk too.
constexpr int Chunk = 12;
const int changeOffsets[] = {0, 2, 4};

// A point of health, in the score's units (pixels of progress). Three times
// what the frame-perfect bot gives it: a plan played with jitter is hit more
// often than its own game is, so it needs health to spare.
constexpr double HealthWeight = 36;
// Per dead copy.
constexpr double DeadCost = 12000;
// A copy further from the end than the plan's own game was at any time in
// the last LagChunks chunks (with a little slack) has missed a jump or a
// ledge that the plan made. Its keys differ from the plan's by two frames at
// most, so played open loop it never catches up: it counts as dead.
constexpr int LagChunks = 4;
constexpr double LagSlack = 64;

struct Copy {
  Outcome outcome = Outcome::Running;  // Defeated also for a copy left behind
  int frames = 0;
  int health = 0;
  int kills = 0;
  double left = 0;      // distance to go; 0 once finished
  JitterCursor cursor;  // its keys so far, to go on from
};

double CopyValue(const Copy& copy) {
  if (copy.outcome == Outcome::Defeated) return -DeadCost - copy.left;
  return -copy.left + HealthWeight * copy.health + 24.0 * copy.kills;
}

struct Node {
  std::vector<uint8_t> plan;
  uint8_t held = 0;  // the plan's keys at its end
  std::vector<Copy> copies;
  std::vector<Snapshot> snapshots;  // one per copy still running
  std::vector<double> planLeft;     // the plan's distance left after each of the last chunks
  int dead = 0;
  double score = 0;
  float x = 0, y = 0, vy = 0;  // of the plan's own game
};

using DiversityKey = std::tuple<int, int, int, int, int, int>;
DiversityKey KeyOf(const Node& n) {
  return {static_cast<int>(n.x) / 6, static_cast<int>(n.y) / 12, static_cast<int>(n.vy) / 4,
          n.copies[0].health,        n.copies[0].kills,          n.dead};
}

struct Searcher {
  const HumanSearchOptions& options;
  int64_t simulated = 0;

  // Copy 0 is the plan itself; the others move every edge at random.
  RunShift Shift(int copy) const { return {options.seed, copy == 0 ? -1 : copy}; }

  // Plays frames [from, from + count) of copy c of `plan` (past the plan's
  // end: its last keys, for `tail` frames) from the state `start`. The frames
  // of a chunk just added to the plan come from the copy's cursor.
  void PlayCopy(const std::vector<uint8_t>& plan, int c, int from, int count, int tail,
                const Snapshot& start, Copy& copy, Snapshot* keep) {
    if (copy.outcome != Outcome::Running) return;
    RestoreSnapshot(start);
    std::vector<uint8_t> keys;
    int first = 0;  // the frame keys[0] is for
    if (tail == 0 && copy.cursor.scanned == from && from + count == static_cast<int>(plan.size())) {
      keys = CursorKeys(copy.cursor, plan, Shift(c));
      first = from;
    } else {
      keys = JitterKeys(plan, tail, Shift(c));
    }
    const int end = first + static_cast<int>(keys.size());
    for (int f = from; f < from + count && f < end; f++) {
      int before = 0;
      for (int i = 0; i < enemyCount; i++) before += enemies[i].defeated;
      copy.outcome = StepFrame(keys[f - first]);
      simulated++;
      copy.frames = f + 1;
      int after = 0;
      for (int i = 0; i < enemyCount; i++) after += enemies[i].defeated;
      copy.kills += std::max(0, after - before);
      if (copy.outcome != Outcome::Running) break;
    }
    copy.health = health;
    copy.left = copy.outcome == Outcome::Finished ? 0 : DistanceLeft();
    if (keep && copy.outcome == Outcome::Running) TakeSnapshot(*keep);
  }

  // The child of `from` that changes to `keys` `offset` frames into the next
  // chunk, with only the plan's own game played. False when that is lost.
  bool PlayPlan(const Node& from, uint8_t keys, int offset, bool keepSnapshots, Node& to) {
    const int start = static_cast<int>(from.plan.size());
    to.plan = from.plan;
    const int change = offset + HumanJitter;
    for (int f = 0; f < Chunk; f++) to.plan.push_back(f < change ? from.held : keys);
    to.held = keys;
    to.copies = from.copies;
    to.snapshots.clear();
    if (keepSnapshots) to.snapshots.resize(from.snapshots.size());
    PlayCopy(to.plan, 0, start, Chunk, 0, from.snapshots[0], to.copies[0],
             keepSnapshots ? &to.snapshots[0] : nullptr);
    if (to.copies[0].outcome == Outcome::Defeated) return false;
    to.x = player.x;
    to.y = player.y;
    to.vy = player.vy;
    to.dead = 0;
    to.score = CopyValue(to.copies[0]);
    return true;
  }

  // Plays the jittered copies of a child made by PlayPlan; its score becomes
  // the mean over all copies.
  void PlayCopies(const Node& from, bool keepSnapshots, Node& to) {
    const int start = static_cast<int>(from.plan.size());
    double total = CopyValue(to.copies[0]);
    to.planLeft = from.planLeft;
    to.planLeft.push_back(to.copies[0].left);
    if (static_cast<int>(to.planLeft.size()) > LagChunks) to.planLeft.erase(to.planLeft.begin());
    const double behind = *std::max_element(to.planLeft.begin(), to.planLeft.end()) + LagSlack;
    for (int c = 1; c < static_cast<int>(to.copies.size()); c++) {
      Copy& copy = to.copies[c];
      PlayCopy(to.plan, c, start, Chunk, 0, from.snapshots[c], copy,
               keepSnapshots ? &to.snapshots[c] : nullptr);
      if (copy.outcome == Outcome::Running && copy.left > behind) copy.outcome = Outcome::Defeated;
      to.dead += copy.outcome == Outcome::Defeated;
      total += CopyValue(copy);
    }
    to.score = total / static_cast<double>(to.copies.size());
  }

  // Whether the plan's own game, in the air at the end of `node`, falls to
  // its defeat whichever way it steers: a node that has just walked off a
  // ledge looks better than its parent for a chunk, and would crowd the beam.
  bool Doomed(const Node& node) {
    if (node.snapshots.empty()) return false;
    RestoreSnapshot(node.snapshots[0]);
    if (!player.airborne) return false;
    for (uint8_t steer : {uint8_t{0}, uint8_t{BitLeft}, uint8_t{BitRight}}) {
      RestoreSnapshot(node.snapshots[0]);
      Outcome outcome = Outcome::Running;
      for (int f = 0; f < 60 && outcome == Outcome::Running && player.airborne; f++) {
        outcome = StepFrame(steer);
        simulated++;
      }
      if (outcome != Outcome::Defeated) return false;
    }
    return true;
  }

  // The plan ends where its own game finished; every copy is played again
  // from the parent with the plan's last keys held on, as a jittered replay
  // would be. Returns how many copies finished.
  int FinishCopies(const Node& from, Node& to) {
    to.plan.resize(to.copies[0].frames);
    to.copies = from.copies;
    const int start = static_cast<int>(from.plan.size());
    int finished = 0;
    for (int c = 0; c < static_cast<int>(to.copies.size()); c++) {
      PlayCopy(to.plan, c, start, 1 << 20, HumanTailFrames, from.snapshots[c], to.copies[c],
               nullptr);
      finished += to.copies[c].outcome == Outcome::Finished;
    }
    return finished;
  }
};

// The search's progress on stderr, so a minute of searching is not a minute
// of silence: on a terminal one line that is rewritten each generation,
// otherwise a line every ten generations; and when the stage is done, how
// long it took and the memory the process has needed so far.
class Progress {
 public:
  Progress(int stage, const HumanSearchOptions& options)
      : stage_(stage),
        terminal_(isatty(STDERR_FILENO) != 0),
        quiet_(options.quiet),
        start_(Clock::now()) {}

  void Generation(int generation, const Node& best, int copiesFinished, int copies) {
    if (quiet_ || (!terminal_ && generation % 10 != 0)) return;
    char finish[96] = "";
    if (copiesFinished >= 0)
      std::snprintf(finish, sizeof finish, "; a plan finishes, with %d of %d copies",
                    copiesFinished, copies);
    std::fprintf(stderr,
                 "%sstage %d, generation %d: best plan so far at x %.0f (column %d), health %d, "
                 "%d of %d copies lost%s%s",
                 terminal_ ? "\r" : "", stage_, generation, best.x,
                 static_cast<int>(best.x) / TileSize, best.copies[0].health, best.dead, copies,
                 finish, terminal_ ? "   " : "\n");
    std::fflush(stderr);
  }

  void Done(int copiesFinished, int copies) {
    if (quiet_) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    std::fprintf(stderr, "%sstage %d searched in %.0f s: %s; peak memory so far %s\n",
                 terminal_ ? "\n" : "", stage_, seconds,
                 copiesFinished >= 0 ? ("a plan that " + std::to_string(copiesFinished) + " of " +
                                        std::to_string(copies) + " copies finish")
                                           .c_str()
                                     : "no plan finishes",
                 PeakMemory().c_str());
  }

 private:
  using Clock = std::chrono::steady_clock;

  // The process's peak resident memory (VmHWM), as the kernel counts it.
  static std::string PeakMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) != 0) continue;
      const double kilobytes = std::atof(line.c_str() + 6);
      char text[32];
      std::snprintf(text, sizeof text, "%.0f MB", kilobytes * 1024 / 1e6);
      return text;
    }
    return "unknown";
  }

  int stage_;
  bool terminal_;
  bool quiet_;
  Clock::time_point start_;
};

}  // namespace

HumanSearchResult SearchHumanStage(int stage, const HumanSearchOptions& options) {
  Progress progress(stage, options);
  Searcher searcher{options};
  HumanSearchResult found;
  BeginStage(stage);
  BuildNavigation();
  Node root;
  const int copies = std::max(1, options.copies);
  root.copies.resize(copies);
  root.snapshots.resize(copies);
  for (int c = 0; c < copies; c++) {
    TakeSnapshot(root.snapshots[c]);
    root.copies[c].health = health;
    root.copies[c].left = DistanceLeft();
  }

  constexpr int Kept = 12;  // beams kept for backing up
  std::map<int, int> retriesAt;
  int retries = 0;
  constexpr int MaxRetries = 24;
  std::vector<std::vector<Node>> history;
  history.push_back({root});
  int widenUntil = 0, failures = 0, depth = 0, improvedAt = 0;
  double bestProgress = -1e18;
  constexpr int StuckDepths = 50;
  constexpr int StuckBackUp = 5;
  int stuckBackUps = 0;
  // Plans that finished, as (copies finished, health, -frames, plan); the
  // search goes on a few chunks after the first, which may not be the safest.
  std::tuple<int, int, int, std::vector<uint8_t>> best{-1, 0, 0, {}};
  int firstFinishDepth = -1;
  constexpr int ExtraDepths = 3;

  struct Candidate {
    int parent;
    uint8_t keys;
    int offset;
    double score;
    DiversityKey key;
  };
  while (depth * Chunk < options.maxFrames) {
    if (firstFinishDepth >= 0 && depth > firstFinishDepth + ExtraDepths) break;
    const std::vector<Node>& beam = history.back();
    // First every child with the plan's own game alone; then the copies of
    // the most promising ones.
    std::vector<Candidate> candidates;
    for (int p = 0; p < static_cast<int>(beam.size()); p++) {
      const Node& from = beam[p];
      for (uint8_t keys : keySets) {
        for (int offset : changeOffsets) {
          if (keys == from.held && offset != 0) continue;  // no change: one way to do it
          Node to;
          if (!searcher.PlayPlan(from, keys, offset, false, to)) continue;
          if (to.copies[0].outcome == Outcome::Finished) {
            int finished = searcher.FinishCopies(from, to);
            auto entry = std::make_tuple(finished, to.copies[0].health,
                                         -static_cast<int>(to.plan.size()), to.plan);
            if (entry > best) best = entry;
            if (firstFinishDepth < 0) firstFinishDepth = depth;
            continue;
          }
          candidates.push_back({p, keys, offset, to.score, KeyOf(to)});
        }
      }
    }
    auto byScore = [](const auto& a, const auto& b) { return a.score > b.score; };
    std::stable_sort(candidates.begin(), candidates.end(), byScore);
    const int width = depth < widenUntil ? options.beamWidth * 3 : options.beamWidth;
    std::vector<Node> shortlist;
    std::set<DiversityKey> seen;
    for (const Candidate& c : candidates) {
      if (static_cast<int>(shortlist.size()) >= 4 * width) break;
      if (!seen.insert(c.key).second) continue;
      Node to;
      searcher.PlayPlan(beam[c.parent], c.keys, c.offset, true, to);
      if (searcher.Doomed(to)) continue;
      searcher.PlayCopies(beam[c.parent], true, to);
      shortlist.push_back(std::move(to));
    }
    std::stable_sort(shortlist.begin(), shortlist.end(), byScore);
    std::vector<Node> next;
    seen.clear();
    for (Node& n : shortlist) {
      if (static_cast<int>(next.size()) >= width) break;
      if (!seen.insert(KeyOf(n)).second) continue;
      next.push_back(std::move(n));
    }
    if (options.verbose && !next.empty())
      std::fprintf(
          stderr,
          "stage %d depth %d: x %.0f y %.0f left %.0f health %d dead copies %d (%zu kept)\n", stage,
          depth, next[0].x, next[0].y, next[0].copies[0].left, next[0].copies[0].health,
          next[0].dead, next.size());
    else if (!next.empty())
      progress.Generation(depth, next[0], std::get<0>(best), copies);
    if (options.progress && !next.empty()) options.progress(next[0].x, options.progressContext);
    if (next.empty()) {
      if (firstFinishDepth >= 0) break;
      // Every branch lost: back up a few chunks and search wider.
      failures++;
      int back = std::min(static_cast<int>(history.size()) - 1, 2 * failures);
      if (failures > 8 || back <= 0) break;
      history.resize(history.size() - back);
      depth -= back;
      widenUntil = depth + back + 4;
      if (options.verbose)
        std::fprintf(stderr, "stage %d: all lost, back to depth %d\n", stage, depth);
      continue;
    }
    // A jittered copy died in every branch kept, though one lived before: the
    // fatal choice may lie a few chunks back, before the copies could show it.
    // Back up and search wider there, twice at most for each place.
    int deadBefore = 1 << 20, deadNow = 1 << 20;
    for (const Node& n : beam) deadBefore = std::min(deadBefore, n.dead);
    for (const Node& n : next) deadNow = std::min(deadNow, n.dead);
    if (deadNow > deadBefore && firstFinishDepth < 0 && retries < MaxRetries) {
      int& tries = retriesAt[depth];
      int back = std::min(static_cast<int>(history.size()) - 1, 3 * (tries + 1));
      if (tries < 2 && back > 0) {
        tries++;
        retries++;
        history.resize(history.size() - back);
        depth -= back;
        widenUntil = depth + back + 2;
        if (options.verbose)
          std::fprintf(stderr, "stage %d: a copy died, back to depth %d\n", stage, depth);
        continue;
      }
    }
    double furthest = -1e18;
    for (const Node& n : next) furthest = std::max(furthest, -n.copies[0].left);
    if (furthest > bestProgress + 1) {
      bestProgress = furthest;
      improvedAt = depth;
    } else if (depth - improvedAt == StuckBackUp && stuckBackUps < 3) {
      // Standing where every way on loses a copy: go back to before the
      // approach and look wider.
      stuckBackUps++;
      int back = std::min(static_cast<int>(history.size()) - 1, StuckBackUp + 4);
      history.resize(history.size() - back);
      depth -= back;
      improvedAt = depth;
      widenUntil = depth + back + 4;
      if (options.verbose)
        std::fprintf(stderr, "stage %d: stuck, back to depth %d\n", stage, depth);
      continue;
    } else if (depth - improvedAt > StuckDepths) {
      history.push_back(std::move(next));
      break;
    }
    history.push_back(std::move(next));
    if (static_cast<int>(history.size()) > Kept) history.erase(history.begin());
    depth++;
  }
  found.plan.simulatedFrames = searcher.simulated;
  progress.Done(std::get<0>(best), copies);
  if (std::get<0>(best) >= 0) {
    found.copiesFinished = std::get<0>(best);
    found.plan.keys = std::get<3>(best);
    found.plan.result = {true, static_cast<int>(found.plan.keys.size()), std::get<1>(best)};
    return found;
  }
  const Node& furthest = history.back().front();
  found.plan.keys = furthest.plan;
  found.plan.result = {false, static_cast<int>(furthest.plan.size()), furthest.copies[0].health};
  if (!furthest.snapshots.empty()) {
    RestoreSnapshot(furthest.snapshots[0]);
    found.plan.stopped = "the best plan got no further than " + DescribePlace(player.x, player.y) +
                         ": stopped by " + DescribeObstacle();
  }
  return found;
}
