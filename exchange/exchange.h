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
#include "shell/options.h"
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
// Texts as the exchange bounds them, in UTF-8 (up to 4 bytes a character).
constexpr int MaxTitleBytes = 4 * 80 + 1;
constexpr int MaxNameBytes = 4 * 32 + 1;
constexpr int MaxShownDescription = 4 * 120 + 1;  // a page shows its beginning
constexpr int MaxReasonBytes = 640;
constexpr int MaxExchangeText = MaxReasonBytes;

struct ListedStage {
  char id[StageIdLength + 1];
  char title[MaxTitleBytes];
  char maker[MaxNameBytes];  // "" for a stage of the game's own
  char description[MaxShownDescription];
  int32_t shipped;     // 1..LastStage for a stage of the game's own, else 0
  int32_t difficulty;  // percent of the human model's playings that finish; -1 unknown
  int64_t plays;       // -1 unknown
  int64_t bestPasses;  // the main board's best; -1: nobody has a time yet
  double rating;       // 1..5; -1 unrated
  int32_t ratings;     // how many rated it
  int32_t clearedByMaker;
};
struct BoardEntry {
  char run[StageIdLength + 1];  // the run's id
  char player[MaxNameBytes];
  int32_t rank;
  int64_t passes;
  int32_t health, speed;  // -1 unknown
  int32_t mine;           // the player's own run
};
enum RunVerdict : int32_t { RunUnknown, RunPending, RunVerified, RunRefused };
struct RunState {
  int32_t state;
  int64_t passes;
  int32_t health, assisted;
  char reason[MaxReasonBytes];
};
enum StageVerdictState : int32_t {
  VerdictUnknown,
  VerdictPending,
  VerdictListed,
  VerdictRefused,
  VerdictWithdrawn
};
enum FindingFile : int32_t { FindingNone, FindingTiles, FindingPlacement };
struct StageVerdict {
  char id[StageIdLength + 1];
  int32_t state;
  int32_t difficulty;  // listed: percent; -1 unknown
  int32_t clearedByMaker;
  char reason[MaxReasonBytes];
  int32_t findingFile;  // FindingFile: the cell the refusal names, if it names one
  int32_t findingLine, findingRow, findingColumn;  // -1 unknown
};

// The readers of the exchange's answers (docs/API.md): false, or -1, for an
// answer of another shape. Each member is checked; one that is missing or of
// another kind is unknown (-1, or ""), and texts are cut to fit at a whole
// character and made showable. A list holds at most `capacity` stages.
int32_t ReadStageList(const char* text, int32_t size, ListedStage* stages, int32_t capacity);
int32_t ReadLeaderboard(const char* text, int32_t size, const char* playerName, BoardEntry* entries,
                        int32_t capacity);
bool ReadRunState(const char* text, int32_t size, RunState* run);
bool ReadStageVerdict(const char* text, int32_t size, StageVerdict* verdict);
// An error answer's reason (its "error" when it has none); false for none.
bool ReadReason(const char* text, int32_t size, char* out, int32_t outSize);
// Control characters become spaces, so a text draws on one line.
void ShowableText(char* text);
// Appends "name":"value" to a JSON object being written (`first` opens it);
// false when it does not fit.
bool JsonMemberText(const char* name, const char* value, int32_t size, bool first, char* out,
                    int32_t outSize, int32_t* used);

// m:ss.cc of a count of passes at 60 a second.
void FormatPasses(int64_t passes, char* out, int outSize);

// ---- the overlay ----

enum ExchangeView : int32_t {
  ViewClosed,
  ViewBusy,     // waiting for the exchange
  ViewOffline,  // no exchange set, or it does not answer: what to do, and the stages kept here
  ViewList,
  ViewPage,
  ViewPlaying,  // a stage of it is being played
  ViewName,     // the player names themself before their first run is sent
  ViewAddress,  // the player types the exchange's address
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
  JobWatchReplay,
  JobNewPlayer,
  JobSubmit,
  JobRunState,
  JobRank,
  JobUpload,
  JobUploadState,
};
// What waits for the player's name (and key).
enum AfterName : int32_t { AfterNothing, AfterSubmit, AfterUpload };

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
  char address[MaxServerAddress];         // "" when no exchange is set
  char folder[PlayerPathLength];          // the player's files of it: stages kept by id, runs
  char keyFolder[PlayerPathLength];       // the player's keys, one for each exchange (0600)
  char key[MaxPlayerKey + 1];             // the player's on this exchange, "" until the first
  char playerName[MaxNameBytes];          // what the exchange knows them by
  char keyAddress[MaxServerAddress];      // the exchange the key and the name are for
  char chosenAddress[MaxServerAddress];   // the player's choice of exchange, as last taken
  int32_t originAsked, servedByExchange;  // the program came from an exchange (a page)
  ExchangeView view;
  char message[2 * MaxExchangeText];  // the offline reason, or what a job ended with
  // the list
  ListedStage stages[MaxListedStages];
  int32_t stageCount;
  int32_t listKept;  // the list is of the stages kept here (offline)
  int32_t sort, filter, row, top;
  // the page of stages[chosen]
  int32_t chosen;
  BoardEntry board[MaxBoardEntries];
  int32_t boardCount;
  int32_t pageRow;
  int32_t entryAction;  // an entry's: 0 race it as a ghost, 1 watch it
  // the job
  ExchangeJob job;
  int32_t request;
  int32_t waitPasses;  // before the next look at a run's or an upload's state
  char runId[StageIdLength + 1];
  AfterName afterName;
  ExchangeView nameFrom;  // where naming was asked from
  // a stage's files as downloaded
  char tileText[MaxStageFileBytes];
  int32_t tileSize;
  int32_t tiles[StageCells], placement[StageCells];
  // the run just played, to submit
  int32_t finishedRun;  // 1: a run reached the end and is kept in runPath
  char runPath[PlayerPathLength];
  char runStage[StageIdLength + 1];  // the stage it was played on
  int64_t runPasses;
  int32_t runHealth;
  int32_t runRank;  // its rank once verified, 0 before
  int64_t verifiedPasses;
  int32_t playedStage;  // the stage number it plays as
  int32_t ghostEntry;   // the board entry to race, -1 none
  int32_t watchDue;     // the run downloaded is watched once the stage's files are here
  int32_t watching;     // a run is being watched
  // A game's own stage reached from the title (or after the stage before
  // it) while an exchange is set: begun from the state just after start-up,
  // as the exchange plays a run again, and recorded, so its run can be sent
  // from the stage's page.
  int32_t titleRunStage;                  // the stage being recorded, 0 for none
  int64_t titleRunPasses[LastStage + 1];  // a finished run kept for each, 0 for none
  int32_t runOfTitle;                     // the run on the page is that stage's, 0: the overlay's
  int32_t noticePasses;                   // passes its notice still shows
  char notice[2 * MaxExchangeText];
  OverlayLine lines[MaxOverlayLines];
  int32_t lineCount;
  char ghostLine[64];
};
extern ExchangeClient exchange;

// A stage sent from the stage editor, and what the exchange made of it.
enum UploadState : int32_t {
  UploadNone,
  UploadNaming,  // the player must name themself first (no key yet)
  UploadSending,
  UploadVerifying,  // sent; the exchange verifies it
  UploadDone,       // verdict holds the exchange's word
  UploadFailed,     // message says why
};
struct StageUpload {
  UploadState state;
  char message[2 * MaxExchangeText];
  StageVerdict verdict;
  int32_t withClear;  // the maker's clear went with it
  int32_t startedMs;
};
extern StageUpload stageUpload;

constexpr int MaxTimedStagesFile = 256 * (64 + 24);
// The client's big buffers: the game's state just after start-up (a stage
// played from the exchange begins from it, as a stage replay does), a
// request's body, a replay read for it, a file being written.
constexpr int MaxSavedGameState = 4 << 20;
struct ExchangeBuffers {
  int32_t startTaken;
  char startState[MaxSavedGameState];
  char savedState[MaxSavedGameState];  // the game's, while a ghost's path is worked out
  char requestBody[MaxNetRequestBody];
  char uploadBody[MaxNetRequestBody];  // a stage being sent, kept while its maker is named
  int32_t uploadSize;
  char replayText[MaxNetRequestBody / 2];
  char placementText[MaxStageFileBytes];
  char keptFolder[PlayerPathLength];       // listed for the stages kept
  char timesText[MaxTimedStagesFile + 1];  // the timer's bests as read
  PlayerFileWriter file;
};
extern ExchangeBuffers exchangeBuffers;
extern JsonDocument exchangeAnswer;

// The exchange's address (http://host:port, no slash at the end; "" for
// none); the folder of the player's files of it (downloaded stages kept by
// their id, runs, the maker's clears) and that of the player's keys.
void SetExchangeAddress(const char* address);
// The address the player types: kept as their choice (the settings file).
void ChooseAddress(const char* address);
// An exchange is set, or served the program: the title names the overlay's key.
bool ExchangeConfigured();
void SetExchangeFolders(const char* dataFolder, const char* keyFolder);

// The title's key that opens the overlay (ExchangeKey, input.h), or its
// pad button (ExchangePadButton, shell/options.h).
bool ExchangeAsked();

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
void ExchangePlay(int32_t ghostEntry);   // -1: without a ghost
void ExchangeWatchEntry(int32_t entry);  // a board entry's run, watched
// Watches a stage replay of the chosen stage (the replay viewer).
void ExchangeWatch(const char* path);
bool ExchangeSubmit();  // the run just finished
void ExchangeChooseName(const char* name);
void PollExchangeJob();
bool WatchExchangePlay();  // true when it took the pass
// Once a pass: a game's own stage begun from the title, recorded as a run
// (exchange.titleRunStage), and its end.
void ObserveTitleRun();
void DrawTitleRunNotice();
// The stages kept here from before, as a list to play offline.
void ListKeptStages();

// ---- sending a stage (the stage editor) ----

// The game's state just after start-up, once: what a stage played from the
// exchange, a maker's clear and a ghost begin from.
void TakeStartState();
bool StartStateTaken();
void LoadStartState();
// Where the maker's clear of a stage (by its id) is kept; false when there
// is no folder for it.
bool MakersClearPath(const char* stageId, char* out, int outSize);
// Sends the stage (its two files' texts) with a title, a description and the
// maker's clear (a stage replay's path, null for none). Without a key the
// state becomes UploadNaming until ExchangeChooseName; then it waits for the
// exchange's verdict, which PollExchangeJob follows.
bool StartStageUpload(const char* title, const char* description, const char* tiles,
                      int32_t tilesSize, const char* placement, int32_t placementSize,
                      const char* clearPath);
void ForgetStageUpload();

// The client's globals, by name (exchange_state.cpp): they belong to the
// run, beside the game's (RunTableName, shell/game.h).
int ExchangeRunTableCount();
const char* ExchangeRunTableName(int index);

// ---- the replay viewer ----

constexpr int32_t MaxViewerSpeed = 4;
struct ReplayViewer {
  int32_t speed;      // passes a picture: 1, 2 or 4
  int32_t shown;      // its line is drawn (after one of its keys, or a run of the exchange)
  int32_t stepAsked;  // this pass, while paused
  char line[128];
};
extern ReplayViewer replayViewer;
// A replay begins to be watched: at 1x, its line shown from the start for
// a run of the exchange's.
void WatchReplays(bool fromExchange);
// Once a pass while a replay plays: its keys, the faster passes, the steps
// while paused. True when it took the pass.
bool ViewerPass();
void DrawViewer();

// What the room draws over the play (a ghost, the viewer's line) and over
// every scene (the title's line for the overlay, the timer).
void ExchangeDrawOverPlay();
void ExchangeDrawOverScene();

// ---- the timer ----

// An option, off unless the player turns it on: the time of the stage being
// played, counted in passes as the exchange counts a run (the stage's start
// is pass 0) and shown as m:ss.cc; at a stage's end its time, the best on
// this machine and the difference. The bests (by stage id) are kept in the
// player's data folder; a replay being watched keeps none.
constexpr int MaxTimedStages = 256;
struct StageTimes {
  int32_t count;
  char ids[MaxTimedStages][StageIdLength + 1];
  int64_t best[MaxTimedStages];
  char path[PlayerPathLength];
  int32_t loaded;
};
struct StageTimer {
  int32_t running;
  int32_t startFrame;  // frameCount of the stage's start pass
  int32_t stage;       // stageNumber it times
  char id[StageIdLength + 1];
  int32_t endShownUntil;       // frameCount until which the end's line shows
  int64_t endPasses, endBest;  // endBest -1: the first time
  char line[96], endLine[160];
};
extern StageTimes stageTimes;
extern StageTimer stageTimer;
void LoadStageTimes(const char* dataFolder);
// Once a pass before the shell's (and before each pass the viewer runs):
// notes a stage's start and end.
void ObserveTimer();
void DrawTimer();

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
