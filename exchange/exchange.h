// The stage exchange inside the game: the overlay over the title that lists
// the exchange's stages, a stage's page with its leaderboard, play, ghosts
// and the submission of a finished run. It stands above the shell and talks
// to the exchange only through the platform's network operation, a request
// at a time, never waiting in a pass; what it downloads is checked before
// it is kept or played.
//
// Like the options screen it is an overlay, not a scene: a pass of it reads
// no pass input, counts no frame and changes no game table, so a replay
// never sees it. A stage played from it begins as a stage replay begins
// (the state the game had just after start-up), so the run it records is a
// stage replay the exchange can verify by playing it again.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "core/player_file.h"
#include "core/sha256.h"
#include "input/input.h"
#include "world/world.h"

// ---- JSON, read in place ----

enum JsonType : int8_t {
  JsonNone,
  JsonObject,
  JsonArray,
  JsonString,
  JsonNumber,
  JsonTrue,
  JsonFalse,
  JsonNull
};
struct JsonToken {
  int8_t type;
  int32_t start, end;  // bytes of the text; a string's without its quotes
  int32_t after;       // the token after this one's members or items
};
constexpr int32_t MaxJsonTokens = 16384;
constexpr int MaxJsonDepth = 32;
struct JsonDocument {
  const char* text;
  int32_t count;
  JsonToken tokens[MaxJsonTokens];
};
// False for anything but one JSON value (and space) in `size` bytes, deeper
// than MaxJsonDepth or of more than MaxJsonTokens tokens. Token 0 is the
// value; the text must outlive the document.
bool ReadJson(const char* text, int32_t size, JsonDocument* doc);
JsonType JsonTypeOf(const JsonDocument& doc, int32_t token);
int32_t JsonMember(const JsonDocument& doc, int32_t object, const char* key);  // value, or -1
int32_t JsonFirstItem(const JsonDocument& doc, int32_t array);                 // -1 for none
int32_t JsonNextItem(const JsonDocument& doc, int32_t array, int32_t item);
// A string as UTF-8; false (out empty or cut) when the token is no string,
// holds a NUL or a lone surrogate, or does not fit.
bool JsonText(const JsonDocument& doc, int32_t token, char* out, int32_t outSize);
bool JsonInteger(const JsonDocument& doc, int32_t token, int64_t* value);
bool JsonDecimal(const JsonDocument& doc, int32_t token, double* value);
// Writes text as a JSON string's contents (no quotes); false when it does
// not fit. Control characters are escaped.
bool JsonEscape(const char* text, int32_t size, char* out, int32_t outSize, int32_t* used);

// ---- the exchange's stages, as the game keeps them ----

constexpr int MaxListedStages = 64;
constexpr int MaxBoardEntries = 10;
constexpr int MaxExchangeText = 96;

struct ListedStage {
  char id[StageIdLength + 1];
  char title[MaxExchangeText];
  char maker[MaxExchangeText];
  int32_t shipped;     // 1..LastStage for a stage of the game's own, else 0
  double difficulty;   // the human model's success rate, 0..1; -1 unknown
  int64_t plays;       // -1 unknown
  int64_t bestPasses;  // -1: nobody has a time yet
  double rating;       // 1..5; -1 unrated
};
struct BoardEntry {
  char run[MaxExchangeText];  // the run's id
  char player[MaxExchangeText];
  int64_t passes;
  int32_t health;
  int32_t mine;  // the player's own run
};

// Reads the stage list, a stage's leaderboard, a run's state; false for an
// answer of another shape (each field is checked; what is missing is
// unknown). A list holds at most MaxListedStages, a board MaxBoardEntries.
int32_t ReadStageList(const char* text, int32_t size, ListedStage* stages, int32_t capacity);
int32_t ReadLeaderboard(const char* text, int32_t size, const char* playerName, BoardEntry* entries,
                        int32_t capacity);

// m:ss.cc of a count of passes at 60 a second.
void FormatPasses(int64_t passes, char* out, int outSize);

// ---- the overlay ----

enum ExchangeView : int32_t {
  ViewClosed,
  ViewBusy,     // waiting for the exchange
  ViewOffline,  // no exchange set, or it does not answer: what to do
  ViewList,
  ViewPage,
  ViewPlaying,  // a stage of it is being played
};
enum ListSort : int32_t { SortNewest, SortDifficulty, SortPlays, SortRating, SortCount };
enum ListFilter : int32_t { FilterAll, FilterShared, FilterShipped, FilterCount };

// The one job under way: a chain of requests, one at a time.
enum ExchangeJob : int32_t {
  JobNone,
  JobList,
  JobBoard,
  JobStageFile,
  JobPlacementFile,
  JobGhostReplay,
  JobNewPlayer,
  JobSubmit,
  JobRunState,
};

constexpr int MaxServerAddress = 256;
constexpr int MaxPlayerKey = 128;
constexpr int MaxStageFileBytes = 64 * 1024;

// The overlay's texts as drawn this pass, kept until the next one (the
// platform may keep a text's pointer until the frame is shown).
constexpr int MaxOverlayLines = 32;
struct OverlayLine {
  char text[2 * MaxExchangeText + 80];
};

struct ExchangeClient {
  char address[MaxServerAddress];  // "" when no exchange is set
  char folder[PlayerPathLength];   // the player's files of the exchange
  char key[MaxPlayerKey + 1];      // the player's, "" until the first submission
  char playerName[MaxExchangeText];
  ExchangeView view;
  char message[2 * MaxExchangeText];  // the offline reason, or what a job ended with
  // the list
  ListedStage stages[MaxListedStages];
  int32_t stageCount;
  int32_t sort, filter, row, top;
  // the page of stages[chosen]
  int32_t chosen;
  BoardEntry board[MaxBoardEntries];
  int32_t boardCount;
  int32_t pageRow;
  // the job
  ExchangeJob job;
  int32_t request;
  int32_t waitPasses;  // before the next look at a run's state
  char runId[MaxExchangeText];
  // a stage's files as downloaded
  char tileText[MaxStageFileBytes];
  int32_t tileSize;
  int32_t tiles[StageCells], placement[StageCells];
  // the run just played, to submit
  int32_t finishedRun;  // 1: a run reached the end and is kept in runPath
  char runPath[PlayerPathLength];
  int64_t runPasses;
  int32_t runHealth;
  int32_t playedStage;  // the stage number it plays as
  int32_t ghostEntry;   // the board entry to race, -1 none
  OverlayLine lines[MaxOverlayLines];
  int32_t lineCount;
  char ghostLine[64];
};
extern ExchangeClient exchange;

// The client's big buffers: the game's state just after start-up (a stage
// played from the exchange begins from it, as a stage replay does), a
// request's body, a replay read for it, a file being written.
constexpr int MaxSavedGameState = 4 << 20;
struct ExchangeBuffers {
  int32_t startTaken;
  char startState[MaxSavedGameState];
  char savedState[MaxSavedGameState];  // the game's, while a ghost's path is worked out
  char requestBody[MaxNetRequestBody];
  char replayText[MaxNetRequestBody / 2];
  char placementText[MaxStageFileBytes];
  PlayerFileWriter file;
};
extern ExchangeBuffers exchangeBuffers;
extern JsonDocument exchangeAnswer;

// The exchange's address (http://host:port, no slash at the end; "" for
// none) and the folder of the player's files (the key, downloaded stages,
// finished runs).
void SetExchangeAddress(const char* address);
void SetExchangeFolder(const char* folder);

// The key on the title that opens the overlay; no action may be bound to it.
constexpr int32_t ExchangeKey = KeyTab;

// Once a pass, before the shell's pass: the overlay's pass when it is up or
// the title asks for it (the exchange's key), and the watch over a stage
// played from it. True when it took the pass (drew it; the shell presents).
bool ExchangePass();
bool ExchangeShown();
void OpenExchange();
void CloseExchange();

// Between the room's files: the jobs and the play (client.cpp) that the
// overlay's keys start (overlay.cpp).
void ExchangeOpenStage(int32_t index);
void ExchangePlay(int32_t ghostEntry);  // -1: without a ghost
bool ExchangeSubmit();                  // the run just finished
void PollExchangeJob();
bool WatchExchangePlay();  // true when it took the pass

// The client's globals, by name (exchange_state.cpp): they belong to the
// run, beside the game's (RunTableName, shell/game.h).
int ExchangeRunTableCount();
const char* ExchangeRunTableName(int index);

// ---- ghosts ----

// The path of a ghost: where a run's wizard was on each pass of a stage,
// simulated from its replay before the race.
constexpr int32_t MaxGhostPasses = 60 * 60 * 10;  // ten minutes
struct GhostPoint {
  float x, y;
  int8_t animFrame, facingRight, visible;
};
struct GhostPath {
  int32_t length;      // passes with a point; 0: no ghost
  int32_t firstFrame;  // frameCount at the race's first pass, the stage's start
  int32_t finishedAt;  // the pass the ghost passed the stage's end, -1 never
  GhostPoint points[MaxGhostPasses];
  float reach[MaxGhostPasses];  // the furthest x by each pass
};
extern GhostPath ghost;

// Plays the replay's stage on the game's own tables, quietly, and keeps the
// wizard's path; the game's state is saved before and put back after, so
// nothing of the run to come changes. False, with the reason, when the
// replay cannot be read or starts no stage.
bool SimulateGhost(const char* replayPath, char* error, int errorSize);
void ForgetGhost();
// During the race, once a pass of play: the ghost's place for the pass.
void AdvanceGhost();
void DrawGhost();
// Passes ahead of the ghost (negative: behind) at the wizard's place.
int32_t GhostLead();
