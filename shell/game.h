// The game shell: start-up, the main loop and the scene machine, the three
// fixed sequences of a stage, the loading of every asset, and the list of all
// game state. It stands on every game folder below it; the stage editor
// (editor/), the exchange's client (exchange/) and the program's entry (app/)
// stand on it. Its screens have headers of their own: shell/options.h (the
// screens' texts, the title's foot and the options screen) and
// shell/own_stages.h (stages of one's own, My stages, export and import).
#pragma once

#include <cstdint>

#include "core/core.h"

constexpr float StageEndX = 4032.0f;
constexpr int EndScreenMs = 5000;

extern ImageHandle titleImage;
extern int32_t promptFont, bannerFont;
extern int32_t paused;  // 1 while play is paused
// The stage the title starts (spellrun --stage N); 0 or anything outside
// 1..LastStage starts stage 1, as the game always has.
extern int32_t firstStage;

// The file names of the optional scenery, tunes and enemy shot pictures
// (see core/core.h). The shared file of a piece; a stage's own file and an
// enemy element shot's picture are written into out (false when they do not
// fit).
const char* SharedThemeFile(ThemePiece piece);
bool OwnThemeFile(int32_t stage, ThemePiece piece, char* out, int outSize);
bool EnemyShotFile(int32_t element, char* out, int outSize);
// Loads every optional file that exists; once, after every other load, so
// the handles of the shared files stay what they were.
void LoadStageThemes();

// The program: start-up, main loop, shut-down. -1 when the platform cannot
// start, otherwise 0.
int GameMain();
// GameMain, telling how a replay the platform played or recorded ended.
enum ReplayEnd : int32_t {
  ReplayUnchecked,     // no replay, or one without an end line
  ReplayRecorded,      // a recording was written with its end line
  ReplayNotWritten,    // a recording could not be written whole
  ReplayAsRecorded,    // a playback reached the recorded end, digest and all
  ReplayStoppedEarly,  // a playback was left before its end
  ReplayDiffered,      // a playback reached its end in another state
};
int RunGame(ReplayEnd* replayEnd);
ReplayEnd FinishReplay();  // before PlatformEnd; one line on stderr

// Start-up alone: the window, the fonts, every asset, the title picture and
// the title music. -1 when the platform cannot start. Tools that run the game
// their own way begin here too.
int GameStartUp();
// The same without starting the title music (the stage editor's start).
int LoadGame();

// Where a stage's start takes the stage from: its files (tiles null, as
// always), or grids in memory with a start column (-1: the usual start; see
// StartStageFrom), for the stage editor's play and its fairness check. It
// belongs to the run, not the play: no reset or save state touches it.
struct StageSource {
  const int32_t* tiles;
  const int32_t* placement;
  int32_t startColumn, startRow;
};
extern StageSource stageSource;
// 1: passes of play run their rules without drawing them, for headless runs
// that take no picture (drawing changes no state, so the play is the same).
// It belongs to the run, like stageSource; 0, drawn, as the game always is.
extern int32_t undrawnPasses;
// What a room above the shell adds to the main loop (the exchange's
// overlay): a pass of its own, run after the options screen's turn, which
// draws the pass when it takes it (true); a drawing over the play, after the
// rest of it (a ghost); one over whatever scene a pass drew (a timer); and
// whether the title's foot names its key (an exchange is set). Null for
// none, as without that room.
struct LoopAbove {
  bool (*pass)();
  void (*drawOverPlay)();
  void (*drawOverScene)();
  bool (*offeredOnTitle)();
};
extern LoopAbove loopAbove;

// Makes the next pass the start of `stage`, as if the stages before it had
// been played (replays of one stage begin here).
void BeginAtStage(int32_t stage);
// One pass of the main loop: Escape, clear, clock, input, scene, present.
// False when the loop must end.
bool RunMainLoopPass();
void RunScene();
// The rules' part of a pass: its input, the clock and frameCount, the hold
// counters and the scene (which draws the play unless undrawnPasses).
void RunPass();

void LoadAssets();
void StartStage();
// A stage from grids in memory (StageCells cells each) instead of its files,
// begun in every other way as StartStage begins one: the stage editor's
// play and its fairness check. With startColumn -1 the wizard starts where
// every stage starts him; otherwise he stands on the first floor of that
// column at or below startRow (else the first from the top; with none, he
// drops from startRow), and the view shows him there.
void StartStageFrom(const int32_t* tiles, const int32_t* placement, int32_t startColumn,
                    int32_t startRow);
void UpdatePlaying();
void DrawPlaying();

// Every mutable global of the game, as one list, so the whole game can be
// reset to its start-up state or copied for a save state.
void ResetGameState();
int GameStateSize();
void SaveGameState(void* buffer);  // buffer of GameStateSize() bytes
void LoadGameState(const void* buffer);
// A play state: what play changes and nothing more, for tools that go back
// to a moment of a stage again and again (the play-test bot's save states).
// It leaves out the tables fixed while a stage is played (the grids, the kind
// tables, the pictures, the bindings) and keeps each pool's slots up to the
// last in use, so it takes a few kilobytes; it is restored over the stage it
// was saved in. A checked one also notes a digest of the tables it leaves
// out, and its restore over other ones fails.
int PlayStateCapacity();  // the most bytes a play state takes
// Into a buffer of PlayStateCapacity() bytes; the bytes used.
int SavePlayState(void* buffer, bool checked);
// False, and nothing restored, when the bytes are not a whole play state or
// it is checked and the fixed tables are not those it was saved over.
bool LoadPlayState(const void* buffer, int size);
// A digest of the play: the same after the same run on either platform, so a
// replay can check that it went where the recording went.
uint32_t PlayDigest();
// The names of the list's tables, in order.
int GameStateTableCount();
const char* GameStateTableName(int index);
// The names of the globals that belong to the run, not the play (the replay
// feed, the settings file): no reset or save state touches them. The stage
// editor's are listed apart (EditorRunTableName, editor/editor.h).
int RunTableCount();
const char* RunTableName(int index);
