// Every mutable global of the game in one list, grouped by the folder that
// owns it. Plain global tables make a reset or a save state a handful of
// memcpy calls. A test holds the list against the game library's writable
// symbols, so a global missing here fails the tests, not a replay.
#include <cstring>

#include "choices/choices.h"
#include "combat/combat.h"
#include "core/core.h"
#include "core/language.h"
#include "input/input.h"
#include "player/player.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/own_stages.h"
#include "world/world.h"

// clang-format off
// Each table is marked by what play does to it, for the play states below:
//   C  changed by play;
//   P  a pool of records, which play fills from the lowest free slot up;
//   S  the stage's records: play changes the first StageEnemyCount(), and
//      the others stay as the stage's start left them;
//   F  fixed while a stage is played: written at start-up, at a stage's
//      start or by the player's choices, never by the rules of play.
// A table that play may write is never an F (a checked restore would fail).
#define GAME_STATE_TABLES(C, P, S, F)                                                       \
  /* core */                                                                                \
  C(player) S(enemies) F(enemyCount) P(enemyShots) P(playerShots) P(explosions)             \
  C(scene) C(stageNumber) C(frameCount) C(nowMs) C(sceneTimer) C(health) F(maxHealth)       \
  F(titleMusic) F(stageMusic) F(clearMusic) F(gameOverMusic)                                \
  F(damageSound) F(deathSound) F(fireSound) F(windSound) F(iceSound)                        \
  F(backdropImage) F(cloudImage) F(decorationImage) F(sunImage) F(healthFrameImage)         \
  F(tileImages) F(stageThemes) F(enemyElementShots) F(themeStage)                          \
  /* shell */                                                                               \
  F(titleImage) F(promptFont) F(bannerFont) F(menuFont) C(paused) F(screenTexts)           \
  F(firstStage) F(padButtonImages)                                                          \
  /* input */                                                                               \
  C(keyHold) C(padHold) F(keyConfig) C(passInput)                                           \
  /* world */                                                                               \
  F(enemyKinds) F(magicKinds) F(tileGrid) F(placementGrid) F(mapColumns) F(mapRows)         \
  C(cameraX) C(cloudX) F(cloudY) F(decorationX) F(stageFilesChecked)                       \
  /* player */                                                                              \
  C(magicCooldown)                                                                          \
  /* combat */                                                                              \
  C(explosionCursor) C(explosionRandom)
#define ALL_GAME_STATE_TABLES(X) GAME_STATE_TABLES(X, X, X, X)

// The game's globals that belong to the run, not to the play: they follow
// files the player named (the replay being played or recorded, the settings
// file, where stages are taken from, the stages of one's own), how a headless run goes (without
// drawing), the live devices (the pass's record of them), what the player
// chose (the language and its catalog, the keys and pad buttons, the
// volumes, the options screen) or what was read once
// and never changes in play (the names of the tiles), so a reset or a save
// state leaves them alone (a reset closes the options screen). The stage
// editor's own are listed in editor/editor_state.cpp.
#define RUN_TABLES(X)                                                                       \
  X(liveClock) X(gameSpeed) X(playbackSpeed) X(devices) X(promptPad)                       \
  X(replayFeed) X(settingsFile) X(catalog) X(languageChoice) X(textLanguage) X(playerKeys)  \
  X(playerPadButtons) X(optionsScreen) X(volumes) X(startChoices) X(stageSource)           \
  X(undrawnPasses) X(tileNames) X(tileFamilies) X(loopAbove) X(stageRecording) X(ownStages) X(stagePlaylist)   \
  X(playlistGrids) X(playNote) X(stageArchiveBuffers) X(myStages) X(exchangeServer) X(timerShown) X(textEntry)

// What steers the play, for PlayDigest: the pools come on top, without their
// picture handles. Asset handles and the bindings never change in play, and
// the keys reach the rules only through the pad counters.
#define PLAY_TABLES(X)                                                                      \
  X(enemyCount) X(scene) X(stageNumber) X(frameCount) X(nowMs) X(sceneTimer) X(health)      \
  X(maxHealth) X(padHold) X(tileGrid) X(placementGrid) X(mapColumns) X(mapRows) X(cameraX)  \
  X(cloudX) X(cloudY) X(decorationX) X(magicCooldown) X(explosionCursor) X(explosionRandom)
// clang-format on

void ResetGameState() {
  StopReplay();
  RestartLiveClock();
  ForgetOptionsScreen();
#define ZERO(table) memset(&(table), 0, sizeof(table));
  ALL_GAME_STATE_TABLES(ZERO)
#undef ZERO
}

int GameStateSize() {
  int size = 0;
#define SIZE(table) size += static_cast<int>(sizeof(table));
  ALL_GAME_STATE_TABLES(SIZE)
#undef SIZE
  return size;
}

void SaveGameState(void* buffer) {
  char* out = static_cast<char*>(buffer);
#define SAVE(table) memcpy(out, &(table), sizeof(table)), out += sizeof(table);
  ALL_GAME_STATE_TABLES(SAVE)
#undef SAVE
}

void LoadGameState(const void* buffer) {
  const char* in = static_cast<const char*>(buffer);
#define LOAD(table) memcpy(&(table), in, sizeof(table)), in += sizeof(table);
  ALL_GAME_STATE_TABLES(LOAD)
#undef LOAD
}

// ---- play states ----
//
// A play state holds what play changes and nothing else: the C tables whole,
// the stage's enemy records, and each pool's slots up to the last one that is
// not all zero (play takes the lowest free slot, so those are few and low);
// when checked, also a digest of what it leaves out (the F tables and the
// enemy records past the stage's), which are still there when it is restored
// over the stage it was saved in.

namespace {

constexpr uint32_t PlayStateMark = 0x53504c59;  // "YLPS"

struct PlayStateHeader {
  uint32_t mark;
  uint32_t size;
  uint64_t fixedDigest;  // 0: saved unchecked
};

uint64_t AddToDigest(uint64_t digest, const void* bytes, size_t size) {
  const unsigned char* b = static_cast<const unsigned char*>(bytes);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    memcpy(&word, b + i, 8);
    digest = (digest ^ word) * 0x100000001b3ull;
  }
  for (; i < size; i++) digest = (digest ^ b[i]) * 0x100000001b3ull;
  return digest;
}

template <int N>
uint64_t AddUnplayedRecords(uint64_t digest, const GameObject (&pool)[N]) {
  const int played = StageEnemyCount();
  return AddToDigest(digest, pool + played, (N - played) * sizeof(GameObject));
}

uint64_t FixedTablesDigest() {
  uint64_t digest = 0xcbf29ce484222325ull;
#define SKIP(table)
#define ADD(table) digest = AddToDigest(digest, &(table), sizeof(table));
#define ADD_UNPLAYED(table) digest = AddUnplayedRecords(digest, table);
  GAME_STATE_TABLES(SKIP, SKIP, ADD_UNPLAYED, ADD)
#undef ADD_UNPLAYED
#undef ADD
#undef SKIP
  return digest | 1;  // never 0, which means unchecked
}

// One past the last slot of the pool that is not all zero, found from the
// top in blocks compared with zeros.
constexpr int ZeroBlockSlots = 8;
constexpr GameObject zeroBlock[ZeroBlockSlots] = {};

template <int N>
int SlotsInUse(const GameObject (&pool)[N]) {
  int used = N;
  while (used >= ZeroBlockSlots &&
         memcmp(pool + used - ZeroBlockSlots, zeroBlock, sizeof zeroBlock) == 0)
    used -= ZeroBlockSlots;
  while (used > 0 && memcmp(pool + used - 1, zeroBlock, sizeof(GameObject)) == 0) used--;
  return used;
}

// A pool is saved as its slots in use, in runs of equal records (the free
// slots of a pool often hold the same record: the player's carry the aim):
// the count of slots, then per run its length and its record.
struct RunHeader {
  uint32_t length;
};

template <int N>
constexpr int PoolCapacity(const GameObject (&)[N]) {
  return static_cast<int>(sizeof(uint32_t) + N * (sizeof(RunHeader) + sizeof(GameObject)));
}

template <int N>
void SavePool(const GameObject (&pool)[N], char*& out) {
  const uint32_t used = static_cast<uint32_t>(SlotsInUse(pool));
  memcpy(out, &used, sizeof used);
  out += sizeof used;
  for (uint32_t first = 0; first < used;) {
    RunHeader run = {1};
    while (first + run.length < used &&
           memcmp(pool + first + run.length, pool + first, sizeof(GameObject)) == 0)
      run.length++;
    memcpy(out, &run, sizeof run);
    memcpy(out + sizeof run, pool + first, sizeof(GameObject));
    out += sizeof run + sizeof(GameObject);
    first += run.length;
  }
}

void SaveStageRecords(const GameObject* records, char*& out) {
  const uint32_t count = static_cast<uint32_t>(StageEnemyCount());
  memcpy(out, &count, sizeof count);
  memcpy(out + sizeof count, records, count * sizeof(GameObject));
  out += sizeof count + count * sizeof(GameObject);
}

// The saved slots, then zeros over the slots the live pool uses past them:
// only slots that may differ from zero are written.
template <int N>
void LoadPool(GameObject (&pool)[N], const char*& in) {
  const int live = SlotsInUse(pool);
  uint32_t used;
  memcpy(&used, in, sizeof used);
  in += sizeof used;
  for (uint32_t first = 0; first < used;) {
    RunHeader run;
    memcpy(&run, in, sizeof run);
    for (uint32_t k = 0; k < run.length; k++)
      memcpy(pool + first + k, in + sizeof run, sizeof(GameObject));
    in += sizeof run + sizeof(GameObject);
    first += run.length;
  }
  if (live > static_cast<int>(used)) memset(pool + used, 0, (live - used) * sizeof(GameObject));
}

void LoadStageRecords(GameObject* records, const char*& in) {
  uint32_t count;
  memcpy(&count, in, sizeof count);
  memcpy(records, in + sizeof count, count * sizeof(GameObject));
  in += sizeof count + count * sizeof(GameObject);
}

// Walking a play state before restoring it: false where it ends too soon, a
// pool's runs do not add up to its count within the pool, or the stage's
// records are not the stage's count.
bool SkipBytes(const char*& in, const char* end, size_t size) {
  if (static_cast<size_t>(end - in) < size) return false;
  in += size;
  return true;
}

bool ReadCount(const char*& in, const char* end, uint32_t& count) {
  if (static_cast<size_t>(end - in) < sizeof count) return false;
  memcpy(&count, in, sizeof count);
  in += sizeof count;
  return true;
}

template <int N>
bool SkipPool(const GameObject (&)[N], const char*& in, const char* end) {
  uint32_t used;
  if (!ReadCount(in, end, used) || used > static_cast<uint32_t>(N)) return false;
  for (uint32_t first = 0; first < used;) {
    RunHeader run;
    if (!ReadCount(in, end, run.length) || run.length == 0 || run.length > used - first ||
        !SkipBytes(in, end, sizeof(GameObject)))
      return false;
    first += run.length;
  }
  return true;
}

bool SkipStageRecords(const char*& in, const char* end) {
  uint32_t count;
  return ReadCount(in, end, count) && count == static_cast<uint32_t>(StageEnemyCount()) &&
         SkipBytes(in, end, count * sizeof(GameObject));
}

}  // namespace

int PlayStateCapacity() {
  int size = sizeof(PlayStateHeader);
#define POOL(table) size += PoolCapacity(table);
#define COPY(table) size += static_cast<int>(sizeof(table));
#define SKIP(table)
  GAME_STATE_TABLES(COPY, POOL, POOL, SKIP)
#undef SKIP
#undef COPY
#undef POOL
  return size;
}

int SavePlayState(void* buffer, bool checked) {
  char* out = static_cast<char*>(buffer) + sizeof(PlayStateHeader);
#define COPY(table) memcpy(out, &(table), sizeof(table)), out += sizeof(table);
#define POOL(table) SavePool(table, out);
#define STAGE(table) SaveStageRecords(table, out);
#define SKIP(table)
  GAME_STATE_TABLES(COPY, POOL, STAGE, SKIP)
#undef SKIP
#undef STAGE
#undef POOL
#undef COPY
  PlayStateHeader header = {PlayStateMark, 0, checked ? FixedTablesDigest() : 0};
  header.size = static_cast<uint32_t>(out - static_cast<char*>(buffer));
  memcpy(buffer, &header, sizeof header);
  return static_cast<int>(header.size);
}

bool LoadPlayState(const void* buffer, int size) {
  PlayStateHeader header;
  if (size < static_cast<int>(sizeof header)) return false;
  memcpy(&header, buffer, sizeof header);
  if (header.mark != PlayStateMark || header.size != static_cast<uint32_t>(size)) return false;
  const char* start = static_cast<const char*>(buffer);
  const char* end = start + size;
  const char* in = start + sizeof header;
  bool whole = true;
#define COPY(table) whole = whole && SkipBytes(in, end, sizeof(table));
#define POOL(table) whole = whole && SkipPool(table, in, end);
#define STAGE(table) whole = whole && SkipStageRecords(in, end);
#define SKIP(table)
  GAME_STATE_TABLES(COPY, POOL, STAGE, SKIP)
#undef STAGE
#undef POOL
#undef COPY
  if (!whole || in != end) return false;
  if (header.fixedDigest != 0 && header.fixedDigest != FixedTablesDigest()) return false;
  in = start + sizeof header;
#define COPY(table) memcpy(&(table), in, sizeof(table)), in += sizeof(table);
#define POOL(table) LoadPool(table, in);
#define STAGE(table) LoadStageRecords(table, in);
  GAME_STATE_TABLES(COPY, POOL, STAGE, SKIP)
#undef SKIP
#undef STAGE
#undef POOL
#undef COPY
  return true;
}

namespace {
#define NAME(table) #table,
const char* const stateTableNames[] = {ALL_GAME_STATE_TABLES(NAME)};
const char* const runTableNames[] = {RUN_TABLES(NAME)};
#undef NAME
}  // namespace

int RunTableCount() { return static_cast<int>(sizeof runTableNames / sizeof runTableNames[0]); }

const char* RunTableName(int index) {
  return index >= 0 && index < RunTableCount() ? runTableNames[index] : "";
}

int GameStateTableCount() {
  return static_cast<int>(sizeof stateTableNames / sizeof stateTableNames[0]);
}

const char* GameStateTableName(int index) {
  return index >= 0 && index < GameStateTableCount() ? stateTableNames[index] : "";
}

namespace {

struct Digest {
  uint32_t value = 2166136261u;
  void Add(const void* bytes, size_t size) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < size; i++) value = (value ^ b[i]) * 16777619u;
  }
  // A record without its picture handles, which each platform numbers its own way.
  void AddObjects(const GameObject* pool, int count) {
    for (int i = 0; i < count; i++) {
      GameObject object = pool[i];
      memset(object.cellImages, 0, sizeof object.cellImages);
      Add(&object, sizeof object);
    }
  }
};

}  // namespace

uint32_t PlayDigest() {
  Digest d;
  d.AddObjects(&player, 1);
  d.AddObjects(enemies, MaxEnemies);
  d.AddObjects(enemyShots, MaxEnemyShots);
  d.AddObjects(playerShots, MaxPlayerShots);
  d.AddObjects(explosions, MaxExplosions);
#define ADD(table) d.Add(&(table), sizeof(table));
  PLAY_TABLES(ADD)
#undef ADD
  return d.value;
}
