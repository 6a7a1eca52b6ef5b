// The bot's search: a beam search over short macro-actions (walk, jump, cast,
// wait, step back), each a chunk of frames played through the real main-loop
// pass, with save states so every branch starts from the same frame.
#include "tools/playtest/search.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <tuple>

#include "input/input.h"
#include "platform/headless/headless.h"
#include "platform/shared/platform_rules.h"
#include "player/player.h"
#include "shell/game.h"
#include "tools/playtest/human.h"
#include "world/world.h"

namespace {

std::string dataRoot = ".";
int64_t passesPlayed = 0;
std::vector<int32_t> stageInMemory;  // tiles then enemies; empty: the stage's files
// A macro-action: `hold` for the whole chunk, `press` in its first frame only
// (casting needs a fresh press), and `later` added from the middle of the
// chunk on (a jump taken half a chunk later than the plain one).
struct Macro {
  uint8_t hold, press, later;
};
const Macro macros[] = {
    {BitRight, 0, 0},                  // walk
    {BitRight | BitJump, 0, 0},        // walk and jump (again on landing)
    {BitRight, 0, BitJump},            // walk, jump half a chunk later
    {BitRight, BitFire, 0},            // walk and cast fire
    {BitRight, BitIce, 0},             // walk and cast ice
    {BitRight, BitWind, 0},            // walk and cast wind
    {BitRight | BitJump, BitFire, 0},  // jump and cast
    {BitRight, BitUp | BitFire, 0},    // cast upwards
    {0, 0, 0},                         // wait
    {0, BitFire, 0},                   // stand and cast
    {BitLeft, 0, 0},                   // step back
    {BitLeft | BitJump, 0, 0},         // jump back
    {BitJump, BitIce, 0},              // jump in place and cast
};
constexpr int MacroCount = sizeof macros / sizeof macros[0];

uint8_t MacroKeys(const Macro& m, int frame, int chunk) {
  return m.hold | (frame == 0 ? m.press : 0) | (frame >= chunk / 2 ? m.later : 0);
}

struct Node {
  Snapshot snapshot;
  std::vector<uint8_t> keys;
  int kills = 0;
  double score = 0;
  float x = 0, y = 0, vy = 0;
  double progress = 0;  // minus the distance left
  int health = 0;
};

// How far the player still has to go, in pixels of walking, by a coarse map
// of the stage: a node is a column with a floor the player can stand on (two
// free cells above a solid one); edges are walks, falls and jumps the rules
// allow (5 tiles up, 6 with a jump taken on landing; a reach that grows with
// the drop). It ignores enemies and most ceilings: a guide, not a plan. Distances are
// counted backwards from the stage's end, so walls that must be climbed by a
// detour and pits that must be jumped are scored by the way round them.
namespace nav {

constexpr int Unreached = 1 << 28;
int dist[StageRows][GridColumns];
int nextStep[StageRows][GridColumns];  // -1, 0 or +1: the way onwards

bool Solid(int row, int column) {
  if (column < 0 || column >= GridColumns || row < 0) return true;
  if (row >= StageRows) return false;
  return tileGrid[row * GridColumns + column] != 0;
}

bool Standable(int row, int column) {
  return row >= 2 && row < StageRows && column >= 0 && column < GridColumns && Solid(row, column) &&
         !Solid(row - 1, column) && !Solid(row - 2, column);
}

// Columns a jump from ground row g to ground row g2 can cross. A jump rises
// 190 pixels; one taken in the frame of a landing starts a little higher, so
// a ledge six tiles up is just within reach.
int Reach(int g, int g2) {
  int up = g - g2;  // tiles up; negative when the landing is lower
  if (up > 6) return 0;
  int fall = std::max(0, 200 - 32 * up);  // from the top of the jump down to the landing
  int t = 0;
  while (t * (t + 1) / 2 < fall) t++;
  int pixels = 4 * (20 + t) + 20;  // the corners of the box catch edges too
  return pixels / 32 + 1;
}

bool JumpClear(int g, int c, int g2, int c2) {
  int up = g - g2;
  int rise = up > 0 ? up : 1;
  for (int k = 1; k <= rise; k++)
    if (Solid(g - 2 - k, c)) return false;  // a ceiling over the take-off
  int top = std::min(g, g2);
  int step = c2 > c ? 1 : -1;
  for (int cm = c + step; cm != c2; cm += step)
    if (Solid(top - 1, cm) || Solid(top - 2, cm)) return false;
  return true;
}

void Build() {
  struct Item {
    int d, row, column;
    bool operator>(const Item& o) const { return d > o.d; }
  };
  std::vector<Item> heap;
  for (auto& row : dist)
    for (int& d : row) d = Unreached;
  const int goal = static_cast<int>(StageEndX) / TileSize;
  for (int r = 0; r < StageRows; r++)
    for (int c = goal; c < GridColumns; c++)
      if (Standable(r, c)) {
        dist[r][c] = 0;
        nextStep[r][c] = 1;
        heap.push_back({0, r, c});
      }
  std::make_heap(heap.begin(), heap.end(), std::greater<Item>());
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), std::greater<Item>());
    Item it = heap.back();
    heap.pop_back();
    if (it.d != dist[it.row][it.column]) continue;
    // Which nodes u reach this node v in one move?
    int g2 = it.row, c2 = it.column;
    for (int c = c2 - 7; c <= c2 + 7; c++) {
      if (c == c2 || c < 0 || c >= GridColumns) continue;
      for (int g = 2; g < StageRows; g++) {
        if (!Standable(g, c)) continue;
        int span = std::abs(c2 - c);
        // A walk or a drop first moves the body sideways at the old level.
        bool sideways = !Solid(g - 1, c2) && !Solid(g - 2, c2);
        bool walk = span == 1 && g == g2 && sideways;
        bool drop = span == 1 && g2 > g && sideways;
        if (!walk && !drop && (span > Reach(g, g2) || !JumpClear(g, c, g2, c2))) continue;
        int cost = 32 * span + (walk || drop ? 0 : g - g2 == 6 ? 64 : 8);
        if (!walk && !drop && g > g2 && Solid(g2 - 3, c2)) cost += 64;  // a low roof over it
        if (it.d + cost < dist[g][c]) {
          dist[g][c] = it.d + cost;
          nextStep[g][c] = c2 > c ? 1 : -1;
          heap.push_back({dist[g][c], g, c});
          std::push_heap(heap.begin(), heap.end(), std::greater<Item>());
        }
      }
    }
  }
}

// Distance left from the player's position.
double PlayerDistance() {
  const int column = std::clamp(static_cast<int>(player.x) / TileSize, 0, GridColumns - 1);
  const int footRow = static_cast<int>(player.y + 24) / TileSize;
  const float within = player.x - static_cast<float>(column * TileSize);
  int best = Unreached;
  double bestValue = 1e9;
  int lowest = player.vy < 0 ? footRow - 3 : footRow;
  for (int c = std::max(0, column - 4); c <= std::min(GridColumns - 1, column + 4); c++) {
    for (int g = std::max(2, lowest); g < StageRows; g++) {
      if (!Standable(g, c) || dist[g][c] >= Unreached) continue;
      double value = dist[g][c] + 32.0 * std::abs(c - column);
      if (c == column) value -= nextStep[g][c] > 0 ? within : 32 - within;
      if (g > footRow + 1) value += 8.0 * (g - footRow);  // a lower floor: mostly a fall
      if (value < bestValue) {
        bestValue = value;
        best = dist[g][c];
      }
      break;  // only the first floor under the player in this column
    }
  }
  if (best >= Unreached) return 4000.0 + (StageEndX - player.x);  // over a pit
  return bestValue;
}

}  // namespace nav

double Score(const Node& n) { return n.progress + 12.0 * n.health + 24.0 * n.kills; }

// Plays one chunk from `from`; returns the outcome and fills `to` (its keys
// are `from`'s plus the chunk's; a snapshot only when the game runs on).
Outcome PlayChunk(const Node& from, const Macro& m, int chunk, Node& to, int& playedFrames) {
  RestoreSnapshot(from.snapshot);
  to.keys = from.keys;
  to.kills = from.kills;
  Outcome outcome = Outcome::Running;
  playedFrames = 0;
  uint8_t wasDefeated[MaxEnemies];
  for (int f = 0; f < chunk && outcome == Outcome::Running; f++) {
    for (int i = 0; i < enemyCount; i++) wasDefeated[i] = enemies[i].defeated;
    uint8_t keys = MacroKeys(m, f, chunk);
    outcome = StepFrame(keys);
    to.keys.push_back(keys);
    playedFrames++;
    for (int i = 0; i < enemyCount; i++) to.kills += enemies[i].defeated && !wasDefeated[i];
  }
  to.x = player.x;
  to.y = player.y;
  to.vy = player.vy;
  to.progress = -nav::PlayerDistance();
  to.health = health;
  to.score = Score(to);
  return outcome;
}

using DiversityKey = std::tuple<int, int, int, int, int>;
DiversityKey KeyOf(const Node& n) {
  return {static_cast<int>(n.x) / 6, static_cast<int>(n.y) / 12, static_cast<int>(n.vy) / 4,
          n.health, n.kills};
}

}  // namespace

std::string StageFilePath(int stage) {
  char name[64], path[4096];
  std::snprintf(name, sizeof name, "mapdata\\stage%d.txt", stage);
  SetDataRoot(dataRoot.c_str());
  return ResolveDataPath(name, path, sizeof path) ? path : name;
}

namespace {

// The line of the stage file on which each row begins.
void NoteRowLine(const GridToken& token, void* context) {
  int* rowLines = static_cast<int*>(context);
  if (token.cell >= 0 && token.cell % GridColumns == 0 && token.cell / GridColumns < StageRows)
    rowLines[token.cell / GridColumns] = token.line;
}

// Column numbers, as on the stage drawings: tens above, units below.
void PrintRuler(const char* indent) {
  std::string tens(GridColumns, ' '), units;
  for (int c = 0; c < GridColumns; c++) {
    units += static_cast<char>('0' + c % 10);
    if (c % 10 == 0) {
      const std::string number = std::to_string(c / 10);
      tens.replace(c, std::min(number.size(), tens.size() - c), number);
    }
  }
  while (!tens.empty() && tens.back() == ' ') tens.pop_back();
  std::printf("%s%s\n%s%s\n", indent, tens.c_str(), indent, units.c_str());
}

}  // namespace

void PrintNavigationMap(int stage) {
  BeginStage(stage);
  nav::Build();
  int rowLines[StageRows] = {};
  std::vector<int32_t> scratch(GridCells);
  char name[64];
  std::snprintf(name, sizeof name, "mapdata\\stage%d.txt", stage);
  ReadGridFile(name, scratch.data(), GridCells, NoteRowLine, rowLines);
  std::vector<std::string> rows(StageRows);
  for (int r = 0; r < StageRows; r++) {
    for (int c = 0; c < GridColumns; c++) {
      char mark = nav::Solid(r, c) ? '#' : '.';
      if (nav::Standable(r, c)) {
        int d = nav::dist[r][c];
        mark = d >= nav::Unreached ? 'X' : nav::nextStep[r][c] > 0 ? '>' : '<';
      }
      rows[r] += mark;
    }
  }
  for (int i = 0; i < enemyCount; i++) {
    const int column =
        static_cast<int>(enemies[i].spawnX - enemyKinds[enemies[i].enemyKind].cellWidth / 2) /
        TileSize;
    const int row =
        static_cast<int>(enemies[i].spawnY - enemyKinds[enemies[i].enemyKind].cellHeight / 2) /
        TileSize;
    if (row >= 0 && row < StageRows && column >= 0 && column < GridColumns &&
        rows[row][column] == '.')
      rows[row][column] = 'e';
  }
  const int startRow = static_cast<int>(PlayerStartY) / TileSize;
  const int startColumn = static_cast<int>(PlayerStartX) / TileSize;
  if (rows[startRow][startColumn] == '.') rows[startRow][startColumn] = 'S';
  const int endColumn = static_cast<int>(StageEndX) / TileSize;

  std::printf("stage %d, %s, as the bot finds its way on:\n", stage, StageFilePath(stage).c_str());
  std::printf("row line\n");
  PrintRuler("         ");
  for (int r = 0; r < StageRows; r++) std::printf("%3d %4d %s\n", r, rowLines[r], rows[r].c_str());
  PrintRuler("         ");
  std::printf(
      "key: > a floor from which the way on goes right; < one from which it first goes back\n"
      "     left (a detour); X a floor from which the end cannot be reached; # other ground;\n"
      "     . empty; e an enemy (its picture's top-left cell); S the wizard's start (column %d).\n"
      "     The stage ends past column %d (x %.0f). Rows and columns count from 0 as the\n"
      "     stage checker's messages do; 'line' is the row's line in the stage file. A floor\n"
      "     is ground with two empty cells above it; the bot jumps 5 tiles up (6 from a\n"
      "     landing) and clears pits of 4 tiles, and ignores enemies and most ceilings.\n",
      startColumn, endColumn, StageEndX);
}

std::string DescribePlace(float x, float y) {
  char text[96];
  std::snprintf(text, sizeof text, "x %.0f, y %.0f (column %d, row %d)", x, y,
                static_cast<int>(x) / TileSize, static_cast<int>(y) / TileSize);
  return text;
}

std::string DescribeDefeat() {
  const int column = std::clamp(static_cast<int>(player.x) / TileSize, 0, GridColumns - 1);
  if (player.y > FallOutY) {
    // The pit: the columns around the fall with no ground in the bottom row.
    int from = column, to = column;
    while (from > 0 && !nav::Solid(StageRows - 1, from - 1)) from--;
    while (to + 1 < GridColumns && !nav::Solid(StageRows - 1, to + 1)) to++;
    char text[128];
    std::snprintf(text, sizeof text,
                  "a pit: fell out of the stage where columns %d-%d have no ground", from, to);
    return text;
  }
  std::string what;
  for (int i = 0; i < enemyCount; i++) {
    const GameObject& e = enemies[i];
    if (e.active && std::fabs(e.x - player.x) < 48 && std::fabs(e.y - player.y) < 64)
      what += (what.empty() ? "" : ", ") + std::string("enemy kind ") +
              std::to_string(e.enemyKind) + " at " + DescribePlace(e.x, e.y);
  }
  for (const GameObject& shot : enemyShots) {
    if (shot.active && std::fabs(shot.x - player.x) < 40 && std::fabs(shot.y - player.y) < 48)
      what += (what.empty() ? "" : ", ") + std::string("an enemy shot of magic ") +
              std::to_string(shot.magicKind);
  }
  return "an enemy: health ran out" + (what.empty() ? std::string() : " beside " + what);
}

std::string DescribeObstacle() {
  const int column = std::clamp(static_cast<int>(player.x) / TileSize, 0, GridColumns - 1);
  // The row of the ground under the feet (a body at rest stands a hair above it).
  int floor = std::clamp(static_cast<int>(player.y + PlayerHitBottom) / TileSize, 0, StageRows);
  if (!nav::Solid(floor, column) && nav::Solid(floor + 1, column)) floor++;
  char text[200];
  auto noGround = [&](int c) {
    for (int r = std::max(0, floor - 5); r < StageRows; r++)
      if (nav::Solid(r, c)) return false;
    return true;
  };
  // Walk on from the player along its floor to the first place it cannot
  // simply walk through: a wall higher than a jump, or a pit wider than one.
  int c = column;
  if (!noGround(column)) {
    while (c + 1 < GridColumns && !nav::Solid(floor - 1, c + 1) && !nav::Solid(floor - 2, c + 1) &&
           nav::Solid(floor, c + 1))
      c++;
    c++;
  }
  if (c < GridColumns && !noGround(c)) {
    int rise = 0;
    while (floor - 1 - rise >= 0 && nav::Solid(floor - 1 - rise, c)) rise++;
    if (rise > 5) {
      std::snprintf(text, sizeof text,
                    "a wall: column %d rises %d tiles above the floor in row %d, higher than a "
                    "jump (5 tiles)",
                    c, rise, floor);
      return text;
    }
  }
  if (c < GridColumns && noGround(c)) {
    int from = c, to = c;
    while (from > 0 && noGround(from - 1)) from--;
    while (to + 1 < GridColumns && noGround(to + 1)) to++;
    if (to - from + 1 > 4) {
      std::snprintf(text, sizeof text,
                    "a pit: columns %d-%d have no ground a jump can reach, wider than the 4 "
                    "tiles a jump clears",
                    from, to);
      return text;
    }
  }
  std::snprintf(text, sizeof text,
                "no way on was found from column %d (a ceiling, a ledge out of reach, or an "
                "enemy in the way; see its map with --map)",
                column);
  return text;
}

void BuildNavigation() { nav::Build(); }
double DistanceLeft() { return nav::PlayerDistance(); }

// The workers are copies of this process: they play what it was set to play.
void SetPlaytestDataRoot(const std::string& folder) {
  StopPlaytestWorkers();
  dataRoot = folder;
}

void SetPlaytestStage(const std::vector<int32_t>& tilesThenPlacement) {
  StopPlaytestWorkers();
  stageInMemory = tilesThenPlacement;
  if (!stageInMemory.empty()) stageInMemory.resize(2 * StageCells, 0);
}

// The clock keeps the steady 60 Hz rhythm of a replay from the stage-start
// pass on, so a replay written from these keys plays the same frames.
void BeginStage(int stage) {
  ResetGameState();
  HeadlessReset();
  SetDataRoot(dataRoot.c_str());
  HeadlessSetRecording(false);
  HeadlessSetRealTimeClock(true);
  GameStartUp();
  undrawnPasses = 1;  // nobody looks: the rules alone
  stageSource = StageSource{};
  if (!stageInMemory.empty()) {
    stageSource = {stageInMemory.data(), stageInMemory.data() + StageCells, -1, 0};
  }
  BeginAtStage(stage);
  RunMainLoopPass();
  passesPlayed++;
}

int64_t PlaytestPassesPlayed() { return passesPlayed; }

Outcome StepFrame(uint8_t keys) {
  for (const ActionKey& k : actionKeys) HeadlessSetKey(k.key, (keys & k.action) != 0);
  RunMainLoopPass();
  passesPlayed++;
  if (scene == SceneGameOver) return Outcome::Defeated;
  if (scene != ScenePlaying) return Outcome::Finished;
  return Outcome::Running;
}

// Play states: what play changes, a few kilobytes, where the whole game
// state is 144.
#ifdef NDEBUG
bool checkedSnapshots = false;
#else
bool checkedSnapshots = true;
#endif

void SetSnapshotChecks(bool on) { checkedSnapshots = on; }

void TakeSnapshot(Snapshot& snapshot) {
  static std::vector<uint8_t> scratch(PlayStateCapacity());
  const int size = SavePlayState(scratch.data(), checkedSnapshots);
  snapshot.game.assign(scratch.begin(), scratch.begin() + size);
  snapshot.platform = HeadlessSaveMoment();
}

void RestoreSnapshot(const Snapshot& snapshot) {
  if (!LoadPlayState(snapshot.game.data(), static_cast<int>(snapshot.game.size()))) {
    std::fprintf(stderr,
                 "a save state of the play does not fit the game it is restored over (a table "
                 "fixed in play has changed)\n");
    std::abort();
  }
  HeadlessRestoreMoment(snapshot.platform);
}

SearchResult SearchStage(int stage, const SearchOptions& options) {
  SearchResult found;
  const int chunk = std::max(1, options.chunkFrames);
  BeginStage(stage);
  nav::Build();
  Node root;
  TakeSnapshot(root.snapshot);
  root.x = player.x;
  root.health = health;

  // The last few beams, for backing up when every branch is lost.
  constexpr int Kept = 24;
  std::vector<std::vector<Node>> history;
  history.push_back({root});
  int width = options.beamWidth;
  int widenUntil = 0;  // depth up to which the beam stays widened
  int failures = 0;
  int depth = 0;
  double bestProgress = -1e18;
  int improvedAt = 0;
  constexpr int StuckDepths = 50;  // chunks without getting any further: give up
  std::vector<Node> candidates;
  // Why the search may end without finishing: the furthest defeat, kept.
  float furthestDefeatX = -1, furthestDefeatY = 0;
  std::string furthestDefeat;
  enum class Stop { Time, AllLost, Stuck } stop = Stop::Time;

  while (depth * chunk < options.maxFrames) {
    const std::vector<Node>& beam = history.back();
    candidates.clear();
    candidates.reserve(beam.size() * MacroCount);
    bool anyFinished = false;
    for (const Node& from : beam) {
      for (const Macro& m : macros) {
        Node to;
        int played = 0;
        Outcome outcome = PlayChunk(from, m, chunk, to, played);
        found.simulatedFrames += played;
        if (outcome == Outcome::Defeated) {
          if (player.x > furthestDefeatX) {
            furthestDefeatX = player.x;
            furthestDefeatY = player.y;
            furthestDefeat = "at " + DescribePlace(player.x, player.y) + ", by " + DescribeDefeat();
          }
          continue;
        }
        if (outcome == Outcome::Finished) {
          int frames = static_cast<int>(to.keys.size());
          if (!anyFinished || frames < found.result.frames ||
              (frames == found.result.frames && to.health > found.result.health)) {
            found.result = {true, frames, to.health};
            found.keys = to.keys;
          }
          anyFinished = true;
          continue;
        }
        TakeSnapshot(to.snapshot);
        candidates.push_back(std::move(to));
      }
    }
    if (anyFinished) return found;

    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Node& a, const Node& b) { return a.score > b.score; });
    int w = depth < widenUntil ? width * 4 : width;
    std::vector<Node> next;
    std::set<DiversityKey> seen;
    for (Node& c : candidates) {
      if (static_cast<int>(next.size()) >= w) break;
      if (!seen.insert(KeyOf(c)).second) continue;
      next.push_back(std::move(c));
    }
    if (options.verbose && !next.empty())
      std::fprintf(
          stderr, "stage %d depth %d: best x %.0f left %.0f health %d kills %d (%zu kept)\n", stage,
          depth, next[0].x, -next[0].progress, next[0].health, next[0].kills, next.size());
    if (options.progress && !next.empty()) {
      // The search ends at the stage's end, when stuck too long, or out of
      // time: whichever it is nearest to.
      const double stuck = static_cast<double>(depth - improvedAt) / StuckDepths;
      const double time = static_cast<double>((depth + 1) * chunk) / options.maxFrames;
      const double reached = std::max<double>(next[0].x / StageEndX, std::max(stuck, time));
      options.progress(static_cast<float>(StageEndX * std::min(reached, 1.0)),
                       options.progressContext);
    }

    if (next.empty()) {
      // Every branch was defeated: back up a few chunks and search wider.
      failures++;
      int back = std::min(static_cast<int>(history.size()) - 1, 2 * failures);
      if (failures > 8 || back <= 0) {
        stop = Stop::AllLost;
        break;
      }
      history.resize(history.size() - back);
      depth -= back;
      widenUntil = depth + back + 4;
      if (options.verbose)
        std::fprintf(stderr, "stage %d: all lost, back to depth %d\n", stage, depth);
      continue;
    }
    double furthest = next[0].progress;
    for (const Node& n : next) furthest = std::max(furthest, n.progress);
    if (furthest > bestProgress + 1) {
      bestProgress = furthest;
      improvedAt = depth;
    } else if (depth - improvedAt > StuckDepths) {
      history.push_back(std::move(next));
      stop = Stop::Stuck;
      break;
    }
    history.push_back(std::move(next));
    if (static_cast<int>(history.size()) > Kept) history.erase(history.begin());
    depth++;
  }
  // Not finished: report the branch kept that got furthest, and what stopped it.
  const std::vector<Node>& last = history.back();
  const Node& best = *std::max_element(last.begin(), last.end(), [](const Node& a, const Node& b) {
    return a.progress != b.progress ? a.progress < b.progress : a.x < b.x;
  });
  found.result = {false, static_cast<int>(best.keys.size()), best.health};
  found.keys = best.keys;
  RestoreSnapshot(best.snapshot);
  const std::string place = DescribePlace(player.x, player.y);
  found.stopX = player.x;
  found.stopY = player.y;
  if (stop == Stop::AllLost && !furthestDefeat.empty()) {
    found.stopX = furthestDefeatX;
    found.stopY = furthestDefeatY;
  }
  if (stop == Stop::AllLost) {
    found.stopped = "every attempt was lost; the furthest " +
                    (furthestDefeat.empty() ? "at " + place : furthestDefeat);
  } else if (stop == Stop::Stuck) {
    found.stopped =
        "the best attempt got no further than " + place + ": stopped by " + DescribeObstacle();
  } else {
    found.stopped = "the best attempt was at " + place + " when the time ran out (" +
                    std::to_string(options.maxFrames / 60) + " s of play)";
  }
  return found;
}

bool WriteReplay(const std::string& path, const Replay& replay) {
  static ReplayWriter writer;
  char why[200];
  if (!OpenReplayWriter(&writer, path.c_str(), why, sizeof why)) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), why);
    return false;
  }
  ReplayHeader header = NewReplayHeader(replay.stage);
  header.finished = replay.result.finished;
  header.frames = replay.result.frames;
  header.health = replay.result.health;
  WriteReplayHeader(&writer, header);
  for (uint8_t keys : replay.keys) WriteReplayPass(&writer, keys, 0, SteadyClock);
  return CloseReplayWriter(&writer);
}

namespace {

struct Collected {
  std::vector<uint8_t>* keys;
  bool botKeysOnly;
};

void CollectKeys(const ReplayRun& run, void* context) {
  Collected& collected = *static_cast<Collected*>(context);
  if (run.actions > 0xFF || run.padBits != 0 || run.clockStep != SteadyClock)
    collected.botKeysOnly = false;
  collected.keys->insert(collected.keys->end(), run.count, static_cast<uint8_t>(run.actions));
}

}  // namespace

bool ReadReplay(const std::string& path, Replay& replay, std::string& error) {
  replay = Replay{};
  ReplayHeader header;
  Collected collected = {&replay.keys, true};
  char reason[256];
  if (!ReadReplayFile(path.c_str(), &header, CollectKeys, &collected, reason, sizeof reason)) {
    error = reason;
    return false;
  }
  if (header.startStage < 1 || header.startStage > LastStage || header.finished < 0 ||
      header.frames < 0 || header.health == ReplayUnknown) {
    error = "needs a stage start and the finished, frames and health lines";
    return false;
  }
  if (!collected.botKeysOnly || header.firstClock != 0 || header.hasRandomSeed) {
    error = "holds pad buttons, clock steps or a seed, which a stage replay of the bot never has";
    return false;
  }
  replay.stage = header.startStage;
  replay.result = {header.finished == 1, header.frames, header.health};
  return true;
}

namespace {

void PrintTrace(int frame, uint8_t keys) {
  int inPlay = 0, defeated = 0, shots = 0, ownShots = 0;
  for (int i = 0; i < enemyCount; i++) {
    inPlay += enemies[i].active;
    defeated += enemies[i].defeated;
  }
  for (const GameObject& s : enemyShots) shots += s.active;
  for (const GameObject& s : playerShots) ownShots += s.active;
  std::string letters;
  for (const ActionKey& k : actionKeys)
    if (keys & k.action) letters += k.letter;
  std::printf(
      "frame %5d  keys %-4s  x %7.1f  y %6.1f  health %2d  enemies in play %2d"
      "  defeated %2d  enemy shots %3d  own shots %2d\n",
      frame, letters.empty() ? "-" : letters.c_str(), player.x, player.y, health, inPlay, defeated,
      shots, ownShots);
}

}  // namespace

// What was near the player when it lost health: enemies by kind, shots by
// magic kind.
void PrintHit(int frame, int lost) {
  std::printf("frame %5d  x %7.1f  y %6.1f  lost %2d  near:", frame, player.x, player.y, lost);
  for (int i = 0; i < enemyCount; i++) {
    const GameObject& e = enemies[i];
    if (e.active && std::fabs(e.x - player.x) < 48 && std::fabs(e.y - player.y) < 64)
      std::printf(" enemy kind %d", e.enemyKind);
  }
  std::printf("\n");
}

ReplayEnd PlayRecording(const std::string& path, std::string& error) {
  ResetGameState();
  HeadlessReset();
  SetDataRoot(dataRoot.c_str());
  HeadlessSetRecording(false);
  undrawnPasses = 1;
  char reason[256];
  if (!StartPlayback(path.c_str(), reason, sizeof reason)) {
    error = reason;
    return ReplayUnchecked;
  }
  ReplayEnd end = ReplayUnchecked;
  RunGame(&end);
  return end;
}

bool IsBotReplay(const ReplayHeader& header) {
  return header.startStage > 0 && !header.hasEnd && header.finished != ReplayUnknown &&
         header.frames != ReplayUnknown && header.health != ReplayUnknown;
}

PlayResult PlayBack(const Replay& replay, int trace) {
  BeginStage(replay.stage);
  PlayResult result;
  for (uint8_t keys : replay.keys) {
    int before = health;
    Outcome outcome = StepFrame(keys);
    result.frames++;
    if (trace > 0 && result.frames % trace == 0) PrintTrace(result.frames, keys);
    if (trace > 0 && health < before) PrintHit(result.frames, before - health);
    if (outcome != Outcome::Running) {
      result.finished = outcome == Outcome::Finished;
      break;
    }
  }
  result.health = health;
  return result;
}
