// The play-test bot's pieces: driving one stage frame by frame through the
// real main-loop pass on the headless platform, save states, the search for a
// winning input, and replay files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/input.h"
#include "platform/headless/headless.h"
#include "shell/game.h"

// The keys held in one frame, one bit each: the replay's action bits that
// the bot presses.
enum KeyBit : uint8_t {
  BitLeft = ActLeft,
  BitRight = ActRight,
  BitUp = ActUp,
  BitDown = ActDown,
  BitJump = ActJump,
  BitFire = ActFire,
  BitWind = ActWind,
  BitIce = ActIce,
};

enum class Outcome { Running, Finished, Defeated };

struct PlayResult {
  bool finished = false;
  int frames = 0;  // frames of play, the one that passed the stage end included
  int health = 0;  // health left when the stage ended
};

// The folder holding key/, magic/, enemydata/ and mapdata/.
void SetPlaytestDataRoot(const std::string& folder);
// Plays a stage given in memory (StageCells cells of tiles, then as many of
// enemies) instead of the stage's files; empty: the files again.
void SetPlaytestStage(const std::vector<int32_t>& tilesThenPlacement);

// Told how far a search has got, as an x from 0 to StageEndX: the furthest x
// of its best attempt so far, or more, when the search is nearer to giving
// up (stuck, or out of time) than to the stage's end.
using SearchProgress = void (*)(float bestX, void* context);

// Fresh game (as at program start, assets loaded) and one stage-start pass of
// the given stage. Every run of a stage begins from exactly this state.
void BeginStage(int stage);
// Holds `keys` and runs one pass of the main loop.
Outcome StepFrame(uint8_t keys);
// The main-loop passes BeginStage and StepFrame ran in this process.
int64_t PlaytestPassesPlayed();

// Everything a frame depends on: what play changes of the game's tables (a play
// state, restored over the stage it was saved in) and the headless clock.
struct Snapshot {
  std::vector<uint8_t> game;
  HeadlessMoment platform = {};
};
void TakeSnapshot(Snapshot& snapshot);
// A snapshot restored over tables fixed in play that have changed since it
// was taken ends the tool, when it was taken checked: by default in a debug
// build, and after SetSnapshotChecks(true), at the cost of a digest of those
// tables each time.
void RestoreSnapshot(const Snapshot& snapshot);
void SetSnapshotChecks(bool on);

struct SearchOptions {
  int beamWidth = 12;
  int chunkFrames = 12;
  int maxFrames = 60 * 120;
  bool verbose = false;
  SearchProgress progress = nullptr;
  void* progressContext = nullptr;
};

struct SearchResult {
  PlayResult result;
  std::vector<uint8_t> keys;  // one entry per frame of play
  int64_t simulatedFrames = 0;
  // A stage not finished: where the best attempt ended and what stopped it
  // (a pit, a wall, an enemy or its shot, or the time). The place is the
  // player's centre, below the stage for a fall.
  std::string stopped;
  float stopX = 0, stopY = 0;
};

SearchResult SearchStage(int stage, const SearchOptions& options);
// The bot's guide: BuildNavigation maps the stage begun last; DistanceLeft is
// how far the player still has to go from where it is, in pixels of walking.
void BuildNavigation();
double DistanceLeft();
// The bot's map of the stage, with its key: '>' and '<' floors and the way
// onwards from them, 'X' floors from which the end cannot be reached, '#'
// other tiles, rows and columns numbered, and each row's line in the file.
void PrintNavigationMap(int stage);
// The stage file a stage is read from, as a path under the data folder.
std::string StageFilePath(int stage);
// What stopped an attempt: the player's place in the stage, and why.
std::string DescribeDefeat();                 // just defeated: a pit, or what hit it
std::string DescribeObstacle();               // stuck where it stands: a wall or a pit ahead
std::string DescribePlace(float x, float y);  // "x 2310, y 400 (column 72, row 12)"

struct Replay {
  int stage = 0;
  PlayResult result;
  std::vector<uint8_t> keys;
};

bool WriteReplay(const std::string& path, const Replay& replay);
bool ReadReplay(const std::string& path, Replay& replay, std::string& error);
// A player's recording (or any replay with an end line), played from start-up
// through the platform's replay feed exactly as `spellrun --replay` plays it
// in the window. ReplayUnchecked with `error` set when it cannot be read.
ReplayEnd PlayRecording(const std::string& path, std::string& error);
// A stage replay with the bot's result lines and no end line: checked by its
// frames and health. Every other replay plays as the game plays it.
bool IsBotReplay(const ReplayHeader& header);

// Plays the keys from the stage's start until the stage ends or the keys run
// out.
// With `trace`, prints the player, the enemies in play and the shots in
// flight every `trace` frames.
PlayResult PlayBack(const Replay& replay, int trace = 0);
