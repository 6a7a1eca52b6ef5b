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
#include "tools/playtest/crew.h"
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
  int operator()(int bit, int edge) const { return run < 0 ? 0 : HashShift(seed, run, bit, edge); }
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
  for (int f = to + JitterCursor::Ahead; f < reach; f++)
    cursor.lost = cursor.lost || painted[f - from];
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

// How a jittered copy of a plan stands after the plan's last chunk.
struct Copy {
  Outcome outcome = Outcome::Running;  // Defeated also for a copy left behind
  int frames = 0;
  int health = 0;
  int kills = 0;
  double left = 0;  // distance to go; 0 once finished
};

double CopyValue(const Copy& copy) {
  if (copy.outcome == Outcome::Defeated) return -DeadCost - copy.left;
  return -copy.left + HealthWeight * copy.health + 24.0 * copy.kills;
}

// A plan the search keeps. Its copies' games are kept by the crew's workers
// (see below) under the node's id.
struct Node {
  int64_t id = 0;
  std::vector<uint8_t> plan;
  uint8_t held = 0;  // the plan's keys at its end
  std::vector<Copy> copies;
  std::vector<double> planLeft;  // the plan's distance left after each of the last chunks
  int dead = 0;
  double score = 0;
  float x = 0, y = 0, vy = 0;  // of the plan's own game
};

using DiversityKey = std::tuple<int, int, int, int, int, int>;
DiversityKey KeyOf(const Node& n) {
  return {static_cast<int>(n.x) / 6, static_cast<int>(n.y) / 12, static_cast<int>(n.vy) / 4,
          n.copies[0].health,        n.copies[0].kills,          n.dead};
}

// A child of a kept plan: its keys change to `keys` `offset` frames into the
// next chunk.
struct Step {
  int64_t parent;
  uint8_t keys;
  int32_t offset;
};

// The plan of the child a step makes.
std::vector<uint8_t> StepPlan(const Node& from, uint8_t keys, int offset) {
  std::vector<uint8_t> plan = from.plan;
  const int change = offset + HumanJitter;
  for (int f = 0; f < Chunk; f++) plan.push_back(f < change ? from.held : keys);
  return plan;
}

// ---- the workers' side ----
//
// Every worker keeps, for every node the search still holds, the games of
// the copies it owns (copy c is worker c % workers') and of copy 0, the
// plan's own game, which every worker keeps so any of them can try a child
// of any node. A game is a save state, the copy's standing and the cursor
// its jittered keys go on from.
struct Game {
  Copy copy;
  JitterCursor cursor;
  Snapshot snapshot;
};

struct WorkerSearch {
  uint64_t seed = 0;
  int copies = 0;
  int worker = 0, workers = 1;
  std::map<int64_t, std::map<int, Game>> nodes;
  int64_t simulated = 0;
} here;

bool Owns(int copy) { return copy % here.workers == here.worker; }
bool Keeps(int copy) { return copy == 0 || Owns(copy); }

// Copy 0 is the plan itself; the others move every edge at random.
RunShift ShiftOf(int copy) { return {here.seed, copy == 0 ? -1 : copy}; }

// The game of copy c after frames [from, from + count) of `plan` (past the
// plan's end: its last keys, for `tail` frames), played on from `start`; its
// save state only with `keep`, and only while it runs. The frames of a chunk
// just added to the plan come from the copy's cursor.
Game Advance(const std::vector<uint8_t>& plan, int c, int from, int count, int tail,
             const Game& start, bool keep) {
  Game game;
  game.copy = start.copy;
  game.cursor = start.cursor;
  Copy& copy = game.copy;
  if (copy.outcome != Outcome::Running) return game;
  RestoreSnapshot(start.snapshot);
  std::vector<uint8_t> keys;
  int first = 0;  // the frame keys[0] is for
  if (tail == 0 && game.cursor.scanned == from && from + count == static_cast<int>(plan.size())) {
    keys = CursorKeys(game.cursor, plan, ShiftOf(c));
    first = from;
  } else {
    keys = JitterKeys(plan, tail, ShiftOf(c));
  }
  const int end = first + static_cast<int>(keys.size());
  for (int f = from; f < from + count && f < end; f++) {
    int before = 0;
    for (int i = 0; i < enemyCount; i++) before += enemies[i].defeated;
    copy.outcome = StepFrame(keys[f - first]);
    here.simulated++;
    copy.frames = f + 1;
    int after = 0;
    for (int i = 0; i < enemyCount; i++) after += enemies[i].defeated;
    copy.kills += std::max(0, after - before);
    if (copy.outcome != Outcome::Running) break;
  }
  copy.health = health;
  copy.left = copy.outcome == Outcome::Finished ? 0 : DistanceLeft();
  if (keep && copy.outcome == Outcome::Running) TakeSnapshot(game.snapshot);
  return game;
}

const Game& GameOf(int64_t node, int copy) {
  auto n = here.nodes.find(node);
  auto c = n == here.nodes.end() ? decltype(n->second.end()){} : n->second.find(copy);
  if (n == here.nodes.end() || c == n->second.end()) {
    std::fprintf(stderr, "the human model's search lost the game of copy %d of node %lld\n", copy,
                 static_cast<long long>(node));
    std::abort();
  }
  return c->second;
}

// The plan's own game one chunk on from node `from`, as a step makes it.
Game PlayStep(const std::vector<uint8_t>& plan, int64_t from, bool keep) {
  return Advance(plan, 0, static_cast<int>(plan.size()) - Chunk, Chunk, 0, GameOf(from, 0), keep);
}

// Whether the plan's own game, in the air at the end of a chunk (saved in
// `child`), falls to its defeat whichever way it steers: a node that has just
// walked off a ledge looks better than its parent for a chunk, and would
// crowd the beam.
bool Doomed(const Game& child) {
  RestoreSnapshot(child.snapshot);
  if (!player.airborne) return false;
  for (uint8_t steer : {uint8_t{0}, uint8_t{BitLeft}, uint8_t{BitRight}}) {
    RestoreSnapshot(child.snapshot);
    Outcome outcome = Outcome::Running;
    for (int f = 0; f < 60 && outcome == Outcome::Running && player.airborne; f++) {
      outcome = StepFrame(steer);
      here.simulated++;
    }
    if (outcome != Outcome::Defeated) return false;
  }
  return true;
}

enum Op : uint8_t {
  OpBegin,     // stage, copies, seed: the stage's start, node 0
  OpTry,       // steps: each child's own game, played and forgotten
  OpDoomed,    // steps: whether each child is doomed
  OpGrow,      // steps with their ids and lag limits: the children's copies, kept
  OpFinish,    // finished children: every copy played on to the stage's end
  OpKeep,      // ids: every other node forgotten
  OpPlace,     // id: where its own game stands and what stops it
  OpPlayings,  // a plan and runs: jittered playings from the stage's start
  OpPasses,    // the main-loop passes the worker ran
};

void PutCopy(Message& m, const Copy& c) {
  m.Put(static_cast<uint8_t>(c.outcome)), m.Put(c.frames), m.Put(c.health), m.Put(c.kills);
  m.Put(c.left);
}

Copy GetCopy(Message& m) {
  Copy c;
  c.outcome = static_cast<Outcome>(m.Get<uint8_t>());
  c.frames = m.Get<int>(), c.health = m.Get<int>(), c.kills = m.Get<int>();
  c.left = m.Get<double>();
  return c;
}

Message Serve(int worker, int workers, Message& request) {
  here.worker = worker;
  here.workers = workers;
  here.simulated = 0;
  Message answer;
  const Op op = static_cast<Op>(request.Get<uint8_t>());
  switch (op) {
    case OpBegin: {
      const int stage = request.Get<int>();
      here.copies = request.Get<int>();
      here.seed = request.Get<uint64_t>();
      here.nodes.clear();
      BeginStage(stage);
      BuildNavigation();
      Game start;
      start.copy.health = health;
      start.copy.left = DistanceLeft();
      TakeSnapshot(start.snapshot);
      for (int c = 0; c < here.copies; c++)
        if (Keeps(c)) here.nodes[0][c] = start;
      PutCopy(answer, start.copy);
      break;
    }
    case OpTry: {
      const int count = request.Get<int>();
      for (int i = 0; i < count; i++) {
        const int64_t from = request.Get<int64_t>();
        const std::vector<uint8_t> plan = request.GetVector<uint8_t>();
        const Game child = PlayStep(plan, from, false);
        PutCopy(answer, child.copy);
        answer.Put(player.x), answer.Put(player.y), answer.Put(player.vy);
      }
      break;
    }
    case OpDoomed: {
      const int count = request.Get<int>();
      for (int i = 0; i < count; i++) {
        const int64_t from = request.Get<int64_t>();
        const std::vector<uint8_t> plan = request.GetVector<uint8_t>();
        const Game child = PlayStep(plan, from, true);
        answer.Put(static_cast<uint8_t>(Doomed(child)));
      }
      break;
    }
    case OpGrow: {
      const int count = request.Get<int>();
      for (int i = 0; i < count; i++) {
        const int64_t from = request.Get<int64_t>(), id = request.Get<int64_t>();
        const std::vector<uint8_t> plan = request.GetVector<uint8_t>();
        const double behind = request.Get<double>();
        std::map<int, Game>& kept = here.nodes[id];
        const int64_t told = here.simulated;  // the plan's own game was told by OpDoomed
        kept[0] = PlayStep(plan, from, true);
        here.simulated = told;
        const int start = static_cast<int>(plan.size()) - Chunk;
        for (int c = 1; c < here.copies; c++) {
          if (!Owns(c)) continue;
          Game game = Advance(plan, c, start, Chunk, 0, GameOf(from, c), true);
          // A copy left behind by the plan never catches up: it counts as dead.
          if (game.copy.outcome == Outcome::Running && game.copy.left > behind) {
            game.copy.outcome = Outcome::Defeated;
            game.snapshot = {};
          }
          PutCopy(answer, game.copy);
          kept[c] = std::move(game);
        }
      }
      break;
    }
    case OpFinish: {
      const int count = request.Get<int>();
      for (int i = 0; i < count; i++) {
        const int64_t from = request.Get<int64_t>();
        const std::vector<uint8_t> plan = request.GetVector<uint8_t>();
        const int start = request.Get<int>();
        for (int c = 0; c < here.copies; c++) {
          if (!Owns(c)) continue;
          const Game game =
              Advance(plan, c, start, 1 << 20, HumanTailFrames, GameOf(from, c), false);
          PutCopy(answer, game.copy);
        }
      }
      break;
    }
    case OpKeep: {
      const std::vector<int64_t> ids = request.GetVector<int64_t>();
      for (auto n = here.nodes.begin(); n != here.nodes.end();)
        n = std::find(ids.begin(), ids.end(), n->first) == ids.end() ? here.nodes.erase(n)
                                                                     : std::next(n);
      break;
    }
    case OpPlace: {
      const Game& game = GameOf(request.Get<int64_t>(), 0);
      if (game.snapshot.game.empty()) {
        answer.PutText("");
        break;
      }
      RestoreSnapshot(game.snapshot);
      answer.PutText("the best plan got no further than " + DescribePlace(player.x, player.y) +
                     ": stopped by " + DescribeObstacle());
      break;
    }
    case OpPasses: answer.Put(PlaytestPassesPlayed()); break;
    case OpPlayings: {
      Replay jittered;
      jittered.stage = request.Get<int>();
      const std::vector<uint8_t> plan = request.GetVector<uint8_t>();
      const uint64_t seed = request.Get<uint64_t>();
      for (int run : request.GetVector<int>()) {
        jittered.keys = JitterPlan(plan, seed, run);
        const PlayResult got = PlayBack(jittered);
        answer.Put(static_cast<uint8_t>(got.finished)), answer.Put(got.frames);
        answer.Put(got.health), answer.Put(player.x), answer.Put(player.y);
      }
      break;
    }
  }
  answer.Put(here.simulated);
  return answer;
}

// ---- the search's side ----

int playtestJobs = 0;  // 0: the machine's cores

int Jobs() { return playtestJobs > 0 ? playtestJobs : MachineCores(); }

// The crew the searches and judgings play on: started when first needed, or
// by StartPlaytestWorkers, and again when the number of jobs changes.
class Crew {
 public:
  static Crew& Get() {
    Crew& crew = Instance();
    if (crew.jobs_ != Jobs()) {
      crew.jobs_ = Jobs();
      StartCrew(crew.jobs_, Serve);
    }
    return crew;
  }

  int Size() const { return CrewSize(); }
  // One request for each worker, made by `fill`; the answers in their order.
  template <typename Fill>
  std::vector<Message> Ask(Op op, Fill fill) {
    std::vector<Message> requests(Size());
    for (int w = 0; w < Size(); w++) {
      requests[w].Put(static_cast<uint8_t>(op));
      fill(w, requests[w]);
    }
    return AskCrew(requests);
  }
  // The same request to every worker.
  template <typename Fill>
  std::vector<Message> AskAll(Op op, Fill fill) {
    return Ask(op, [&](int, Message& m) { fill(m); });
  }

  static void Forget() { Instance().jobs_ = 0; }

 private:
  static Crew& Instance() {
    static Crew crew;
    return crew;
  }
  int jobs_ = 0;
};

// The frames the workers played, told at the end of each answer.
int64_t FramesOf(const std::vector<Message>& answers) {
  int64_t frames = 0;
  for (const Message& a : answers) {
    int64_t told;
    std::memcpy(&told, a.Bytes().data() + a.Bytes().size() - sizeof told, sizeof told);
    frames += told;
  }
  return frames;
}

// Items spread over the workers in turn: item i goes to worker i % workers.
template <typename Item, typename Put>
std::vector<Message> Spread(Crew& crew, Op op, const std::vector<Item>& items, Put put) {
  return crew.Ask(op, [&](int w, Message& m) {
    int count = 0;
    for (size_t i = w; i < items.size(); i += crew.Size()) count++;
    m.Put(count);
    for (size_t i = w; i < items.size(); i += crew.Size()) put(items[i], m);
  });
}

struct Searcher {
  const HumanSearchOptions& options;
  Crew& crew;
  int64_t simulated = 0;
  int64_t nextId = 1;

  // Each child's own game after its chunk, in the steps' order; its node
  // has the plan, the copies of its parent and copy 0 played.
  std::vector<Node> Try(const std::vector<Node>& beam, const std::vector<int>& parents,
                        const std::vector<Step>& steps) {
    std::vector<std::vector<uint8_t>> plans;
    for (size_t i = 0; i < steps.size(); i++)
      plans.push_back(StepPlan(beam[parents[i]], steps[i].keys, steps[i].offset));
    std::vector<size_t> order(steps.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::vector<Message> answers = Spread(crew, OpTry, order, [&](size_t i, Message& m) {
      m.Put(steps[i].parent);
      m.PutVector(plans[i]);
    });
    simulated += FramesOf(answers);
    std::vector<Node> children(steps.size());
    for (size_t i = 0; i < steps.size(); i++) {
      Message& a = answers[i % crew.Size()];
      const Node& from = beam[parents[i]];
      Node& to = children[i];
      to.plan = std::move(plans[i]);
      to.held = steps[i].keys;
      to.copies = from.copies;
      to.copies[0] = GetCopy(a);
      to.x = a.Get<float>(), to.y = a.Get<float>(), to.vy = a.Get<float>();
      to.dead = 0;
      to.score = CopyValue(to.copies[0]);
    }
    return children;
  }

  // Which of the children are doomed, in their order.
  std::vector<bool> Doomed(const std::vector<const Node*>& children,
                           const std::vector<int64_t>& parents) {
    std::vector<size_t> order(children.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::vector<Message> answers = Spread(crew, OpDoomed, order, [&](size_t i, Message& m) {
      m.Put(parents[i]);
      m.PutVector(children[i]->plan);
    });
    simulated += FramesOf(answers);
    std::vector<bool> doomed(children.size());
    for (size_t i = 0; i < children.size(); i++)
      doomed[i] = answers[i % crew.Size()].Get<uint8_t>();
    return doomed;
  }

  // Plays the jittered copies of the children, whose games the workers keep
  // from now on; each child's score becomes the mean over all its copies.
  void Grow(std::vector<Node>& children, const std::vector<const Node*>& parents) {
    std::vector<double> behind(children.size());
    for (size_t i = 0; i < children.size(); i++) {
      Node& to = children[i];
      to.id = nextId++;
      to.planLeft = parents[i]->planLeft;
      to.planLeft.push_back(to.copies[0].left);
      if (static_cast<int>(to.planLeft.size()) > LagChunks) to.planLeft.erase(to.planLeft.begin());
      behind[i] = *std::max_element(to.planLeft.begin(), to.planLeft.end()) + LagSlack;
    }
    std::vector<Message> answers = crew.AskAll(OpGrow, [&](Message& m) {
      m.Put(static_cast<int>(children.size()));
      for (size_t i = 0; i < children.size(); i++) {
        m.Put(parents[i]->id), m.Put(children[i].id);
        m.PutVector(children[i].plan);
        m.Put(behind[i]);
      }
    });
    simulated += FramesOf(answers);
    for (size_t i = 0; i < children.size(); i++) {
      Node& to = children[i];
      double total = CopyValue(to.copies[0]);
      for (int c = 1; c < static_cast<int>(to.copies.size()); c++) {
        to.copies[c] = GetCopy(answers[c % crew.Size()]);
        to.dead += to.copies[c].outcome == Outcome::Defeated;
        total += CopyValue(to.copies[c]);
      }
      to.score = total / static_cast<double>(to.copies.size());
    }
  }

  // Every copy of each finished child played again from its parent with the
  // plan's last keys held on, as a jittered replay would be; the plan ends
  // where its own game finished. How many copies finished, for each.
  std::vector<int> Finish(std::vector<Node>& children, const std::vector<const Node*>& parents) {
    std::vector<Message> answers = crew.AskAll(OpFinish, [&](Message& m) {
      m.Put(static_cast<int>(children.size()));
      for (size_t i = 0; i < children.size(); i++) {
        children[i].plan.resize(children[i].copies[0].frames);
        m.Put(parents[i]->id);
        m.PutVector(children[i].plan);
        m.Put(static_cast<int>(parents[i]->plan.size()));
      }
    });
    simulated += FramesOf(answers);
    std::vector<int> finished(children.size());
    for (size_t i = 0; i < children.size(); i++) {
      Node& to = children[i];
      for (int c = 0; c < static_cast<int>(to.copies.size()); c++) {
        to.copies[c] = GetCopy(answers[c % crew.Size()]);
        finished[i] += to.copies[c].outcome == Outcome::Finished;
      }
    }
    return finished;
  }

  // The workers forget every node but these.
  void Keep(const std::vector<std::vector<Node>>& history) {
    std::vector<int64_t> ids;
    for (const std::vector<Node>& beam : history)
      for (const Node& n : beam) ids.push_back(n.id);
    crew.AskAll(OpKeep, [&](Message& m) { m.PutVector(ids); });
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

void SetPlaytestJobs(int jobs) { playtestJobs = jobs; }

void StartPlaytestWorkers() { Crew::Get(); }

int64_t PassesPlayedEverywhere() {
  int64_t passes = PlaytestPassesPlayed();
  Crew& crew = Crew::Get();
  if (crew.Size() > 1)
    for (Message& a : crew.AskAll(OpPasses, [](Message&) {})) passes += a.Get<int64_t>();
  return passes;
}

void StopPlaytestWorkers() {
  StopCrew();
  Crew::Forget();
}

JitterStats JitterReplays(const Replay& plan, int runs, uint64_t seed, int healthyAt,
                          SearchProgress progress, void* progressContext) {
  JitterStats stats;
  stats.runs = runs;
  std::vector<int> healths;
  Crew& crew = Crew::Get();
  // A round of playings at a time, one a worker, told in the runs' order.
  for (int first = 0; first < runs; first += crew.Size()) {
    std::vector<Message> answers = crew.Ask(OpPlayings, [&](int w, Message& m) {
      m.Put(plan.stage);
      m.PutVector(plan.keys);
      m.Put(seed);
      m.PutVector(first + w < runs ? std::vector<int>{first + w} : std::vector<int>{});
    });
    for (int run = first; run < std::min(runs, first + crew.Size()); run++) {
      Message& a = answers[run - first];
      PlayResult got;
      got.finished = a.Get<uint8_t>() != 0;
      got.frames = a.Get<int>(), got.health = a.Get<int>();
      stats.frames += got.frames;
      const float x = a.Get<float>(), y = a.Get<float>();
      if (progress) progress(StageEndX * static_cast<float>(run + 1) / runs, progressContext);
      if (!got.finished) {
        stats.losses.push_back({run, got.frames, x, y, got.health});
        continue;
      }
      stats.finished++;
      if (got.health >= healthyAt) stats.finishedHealthy++;
      healths.push_back(got.health);
    }
  }
  if (!healths.empty()) {
    std::sort(healths.begin(), healths.end());
    stats.lowestHealth = healths.front();
    stats.medianHealth = healths[healths.size() / 2];
  }
  return stats;
}

HumanSearchResult SearchHumanStage(int stage, const HumanSearchOptions& options) {
  Progress progress(stage, options);
  Crew& crew = Crew::Get();
  Searcher searcher{options, crew};
  HumanSearchResult found;
  const int copies = std::max(1, options.copies);
  Node root;
  root.id = 0;
  {
    std::vector<Message> answers =
        crew.AskAll(OpBegin, [&](Message& m) { m.Put(stage), m.Put(copies), m.Put(options.seed); });
    root.copies.assign(copies, GetCopy(answers[0]));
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
    int tried;  // its node in `tried`
    int parent;
    double score;
    DiversityKey key;
  };
  while (depth * Chunk < options.maxFrames) {
    if (firstFinishDepth >= 0 && depth > firstFinishDepth + ExtraDepths) break;
    searcher.Keep(history);
    const std::vector<Node>& beam = history.back();
    // First every child with the plan's own game alone; then the copies of
    // the most promising ones.
    std::vector<Step> steps;
    std::vector<int> parents;
    for (int p = 0; p < static_cast<int>(beam.size()); p++) {
      for (uint8_t keys : keySets) {
        for (int offset : changeOffsets) {
          if (keys == beam[p].held && offset != 0) continue;  // no change: one way to do it
          steps.push_back({beam[p].id, keys, offset});
          parents.push_back(p);
        }
      }
    }
    std::vector<Node> tried = searcher.Try(beam, parents, steps);
    std::vector<Candidate> candidates;
    std::vector<Node> finishers;
    std::vector<const Node*> finisherParents;
    for (size_t i = 0; i < steps.size(); i++) {
      const Node& to = tried[i];
      if (to.copies[0].outcome == Outcome::Defeated) continue;
      if (to.copies[0].outcome == Outcome::Finished) {
        finishers.push_back(to);
        finisherParents.push_back(&beam[parents[i]]);
        continue;
      }
      candidates.push_back({static_cast<int>(i), parents[i], to.score, KeyOf(to)});
    }
    if (!finishers.empty()) {
      const std::vector<int> finished = searcher.Finish(finishers, finisherParents);
      for (size_t i = 0; i < finishers.size(); i++) {
        auto entry =
            std::make_tuple(finished[i], finishers[i].copies[0].health,
                            -static_cast<int>(finishers[i].plan.size()), finishers[i].plan);
        if (entry > best) best = entry;
      }
      if (firstFinishDepth < 0) firstFinishDepth = depth;
    }
    auto byScore = [](const auto& a, const auto& b) { return a.score > b.score; };
    std::stable_sort(candidates.begin(), candidates.end(), byScore);
    const int width = depth < widenUntil ? options.beamWidth * 3 : options.beamWidth;
    // The shortlist: the best candidate of each key, in order, that is not
    // doomed, until 4 * width. Whether a candidate is doomed depends on it
    // alone, so the workers judge as many at once as the shortlist still
    // lacks.
    std::vector<Node> shortlist;
    std::vector<const Node*> shortlistParents;
    std::set<DiversityKey> seen;
    size_t nextCandidate = 0;
    while (static_cast<int>(shortlist.size()) < 4 * width && nextCandidate < candidates.size()) {
      std::vector<Node> batch;
      std::vector<const Node*> batchParents;
      std::vector<int64_t> batchParentIds;
      while (static_cast<int>(shortlist.size() + batch.size()) < 4 * width &&
             nextCandidate < candidates.size()) {
        const Candidate& c = candidates[nextCandidate++];
        if (!seen.insert(c.key).second) continue;
        batch.push_back(tried[c.tried]);
        batchParents.push_back(&beam[c.parent]);
        batchParentIds.push_back(beam[c.parent].id);
      }
      std::vector<const Node*> asked;
      for (const Node& n : batch) asked.push_back(&n);
      const std::vector<bool> doomed = searcher.Doomed(asked, batchParentIds);
      for (size_t i = 0; i < batch.size(); i++) {
        if (doomed[i]) continue;
        shortlist.push_back(std::move(batch[i]));
        shortlistParents.push_back(batchParents[i]);
      }
    }
    searcher.Grow(shortlist, shortlistParents);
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
  std::vector<Message> answers = crew.Ask(OpPlace, [&](int, Message& m) { m.Put(furthest.id); });
  found.plan.stopped = answers[0].GetText();
  return found;
}
