// The stage editor: `spellrun --edit N` opens stage N of the data folder,
// `spellrun --edit FILE` a stage's tile file and the placement file beside
// it (stageNAME.txt and enemyposNAME.txt). The stage is drawn as in play;
// the mouse paints tiles and places enemies, keys scroll, undo, save, play
// from the cursor (F5) and ask the play-test bot and the human model whether
// a person can finish it (F6, in a helper program beside the game).
//
// It edits the rows of the stage of the two grids and writes each file
// through the stage files' writer in world/ (world/world.h): a new file in
// the game's form (its comment lines, then 20 lines of 129 numbers, each
// followed by its comma or line feed), a file that was read with only the
// changed numbers changed (its comments, line ends and spaces kept), and
// one that departs from the form rewritten in it when the maker agrees.
// Saving keeps the previous version as FILE.bak, writes beside and renames
// over (core/player_file.h); unsaved edits go to FILE.autosave within
// EditAutosaveMs, offered again when the stage is next opened.
//
// Like the game, it is plain functions over fixed global tables, and every
// text it shows is in the player's language (Translated).
#pragma once

#include <cstdint>

#include "core/language.h"
#include "core/player_file.h"
#include "core/sha256.h"
#include "world/world.h"

// A stage as the editor holds it: the stage rows of its two grids.
struct EditGrids {
  int32_t tiles[StageCells];
  int32_t placement[StageCells];
};

constexpr int EditHistoryStates = 256;     // the state shown and 255 before it to undo
constexpr int EditHeaderBytes = 2048;      // comment lines kept from a file's top
constexpr int EditFileBytes = 1 << 20;     // the largest stage file read (as the game reads)
constexpr int EditTextBytes = 256 * 1024;  // a stage file as the editor writes it
constexpr int EditFindingsKept = 64;
constexpr int EditTextLength = 320;
constexpr int EditAutosaveMs = 30000;  // unsaved edits reach the autosave within this
constexpr int EditNameLength = 40;
constexpr int EditLossesKept = 64;
constexpr int EditOpenFindingsKept = 14;  // shown in the dialog at the open
// A stage is fair when the human model's plan finishes in at least this
// share of its jittered playings (spellrun-fairness decides it).
constexpr int EditFairPercent = 80;

enum EditFileKind : int32_t { EditTileFile = 0, EditPlacementFile = 1 };
enum EditLayer : int32_t { LayerTiles = 0, LayerEnemies = 1 };

enum EditDialog : int32_t {
  DialogNone,
  DialogQuit,      // unsaved changes: save, leave them, or go on editing
  DialogRestore,   // an autosave with unsaved changes: restore or discard it
  DialogKeys,      // the keys, until a key or a click
  DialogChanged,   // a file changed on disk since it was read: keep mine or take theirs
  DialogFindings,  // a file read departs from the format: what the checker finds in it
  DialogRewrite,   // saving rewrites such a file in the game's format: save, or go on editing
  DialogSaveAs,    // a name for the stage in the folder of one's own
  DialogFacts,     // the stage's title, author and look
  DialogUpload,    // sending the stage to the exchange (editor_upload.cpp)
};

// One of the stage's two files.
struct EditFile {
  char path[PlayerPathLength];
  char shown[96];  // its name on the screen
  char header[EditHeaderBytes];
  int32_t headerLength;
  // Values the file holds after the stage's 20 rows (solid ground below the
  // stage for the game): not edited, but written back as they were read.
  int32_t extraCount;
  int32_t extra[GridCells - StageCells];
  bool existed;    // read from disk, rather than begun new
  bool asWritten;  // the file is byte for byte what the editor writes for its grid
  // What followed the comment lines at its top when it was read (or last
  // saved), in editBuffers.kept: the save writes it back with only the
  // changed numbers changed. -1 when none is kept (a new file, or one too
  // large to keep: then it is written in the stage files' form).
  int32_t keptLength;
  bool keptByteOrderMark;
  int32_t formatFindings;  // the stage checker's findings about the file as read
  char firstFormatFinding[EditTextLength];
  char digest[Sha256HexLength + 1];  // SHA-256 of its bytes as last read or saved; "" for none
};

struct EditFinding {
  EditFileKind file;
  int32_t row, column;  // -1 when it names no cell
  char text[EditTextLength];
};

// The fairness check (F6): the play-test bot and then the human model on the
// stage as it stood, in a helper program (EditFairnessProgram) beside the game.
enum FairnessState : int32_t { FairnessNone, FairnessRunning, FairnessDone, FairnessFailed };
struct FairnessCheck {
  FairnessState state;
  int32_t helper;
  int64_t serial;  // of the stage state it checks
  int32_t startedMs;
  float progress;  // 0 to 1
  char pending[512];
  int32_t pendingLength;
  bool botFinished;
  int32_t botFrames, botHealth;
  bool humanFinished;  // the human model's own plan
  bool bestKnown;      // where the best attempt ended, when it was not finished
  float bestX, bestY;
  char stopped[EditTextLength];
  bool playingsKnown;
  int32_t playingsFinished, playings, medianHealth, lowestHealth;
  bool fair;
  float seconds;
  int32_t megabytes;
  // Where the jittered playings that did not finish ended.
  int32_t losses;
  float lossX[EditLossesKept], lossY[EditLossesKept];
  char failure[EditTextLength];
  bool reportClosed;  // Enter put the report away; its marks stay
};

struct EditorState {
  EditFile files[2];
  char autosavePath[PlayerPathLength + 16];
  // Beside the tile file: the lock that tells another editor the stage is
  // open here, and the note of a save under way (core/player_file.h).
  char lockPath[PlayerPathLength + 16];
  char notePath[PlayerPathLength + 16];
  bool locked;         // the lock is ours, to remove when the editor ends
  EditGrids onDisk;    // the stage as its files held it when last read or saved
  int32_t themeStage;  // whose scenery and tune the stage gets
  bool canSave;        // both files may be written where they are
  EditGrids stage;     // as shown now, a stroke in progress included

  // The view and the brush.
  int32_t viewX;
  bool showGrid, showPalette;
  bool showPlaceholders;  // the palette shows the sheet's cells without a picture too
  EditLayer layer;
  int32_t tile, kind;

  // The pointer this pass (the rest of the input is the devices' record,
  // input/input.h), and the stroke or drag in progress.
  int32_t mouseX, mouseY;
  bool mouseInside;
  int32_t dragButton;           // MouseButton that began it; 0 for none
  bool dragRectangle;           // begun with Shift: a rectangle, applied on release
  int32_t dragRow, dragColumn;  // where it began
  int32_t lastRow, lastColumn;  // the cell it last painted
  int32_t panMouseX, panViewX;  // a middle-button drag
  bool strokeChanged;

  // Saving, the autosave, the live checks.
  int64_t autosavedSerial;
  int32_t autosaveDueMs;
  bool autosaveDue;
  int64_t version, checkedVersion;  // bumped by every change of `stage`
  EditFinding findings[EditFindingsKept];
  int32_t findingCount;  // kept
  int32_t findingTotal;  // found
  int32_t findingShown;  // the one N last went to

  // The autosave: one from before that was neither restored nor discarded
  // (edits wait for the answer); a name that holds another stage's autosave
  // or something else, which is never written; a failure said on stderr.
  bool autosaveKept;
  bool autosaveBlocked;
  bool autosaveFailed;
  bool autosaveFromOtherFiles;  // the files changed since the autosave began
  // The files changed on disk since they were read: what changed, and
  // whether the next save goes over them all the same.
  char changedLines[2][EditTextLength];
  bool keepMine;

  // What the checker found in the files as they were read, when one departs
  // from the stage files' format (the editor shows and saves such a file as
  // the game reads it): said before any edit, and asked about before saving.
  char openFindings[EditOpenFindingsKept][EditTextLength];
  int32_t openFindingCount, openFindingTotal;
  bool departs[2];
  bool rewriteAgreed;
  bool findingsPending;  // said once the dialog before it is answered
  // The stage's facts (its tile file's comment lines), edited in F2's panel.
  StageFacts facts;
  bool factsChanged;
  int32_t factRow;  // the panel's line: title, author, look
  // What is being typed: a name for Save As, or a title or author.
  char typed[StageFactBytes];
  char saveAsReason[EditTextLength];  // why Save As was offered, when it was

  char message[EditTextLength];
  int32_t messageUntilMs;
  bool messageIsTrouble;
  EditDialog dialog;
  bool quit;

  bool playing;                    // F5: the stage is played until it ends or Escape
  char playStart[EditTextLength];  // where that play began, as it was said
  FairnessCheck fairness;

  // The bars' lines and the fairness report's, as drawn last.
  char topLine[1][EditTextLength];
  char bottomLines[2][EditTextLength];
  char reportLines[2][EditTextLength];
  char programFolder[PlayerPathLength];  // where the helper program lies: beside the game
  char kindNames[EnemyKindCount][EditNameLength];
  int32_t font, smallFont;
};
extern EditorState editor;

// Sending the stage to the stage exchange (U, once F6 calls it fair), and
// the maker's clear that goes with it (Shift+F5: a play from the stage's
// start, as the exchange plays it).
enum EditUploadStep : int32_t {
  UploadStepClosed,
  UploadStepTitle,
  UploadStepDescription,
  UploadStepConfirm,
  UploadStepWaiting,  // sent, or naming the player first: the exchange's verdict to come
};
constexpr int EditUploadLines = 12;
struct EditUpload {
  EditUploadStep step;
  char title[4 * 80 + 1];
  char description[4 * 500 + 1];
  int64_t sentSerial;  // the stage's state that was sent
  bool verdictShown;
  bool fromStart, recording;  // a Shift+F5 play, recorded as the maker's clear
  char clearLine[EditTextLength];
  char lines[EditUploadLines][EditTextLength];
  int32_t lineCount;
};
extern EditUpload editUpload;
void PlayFromStart();
void EndPlayFromStart(bool finished);  // when that play ends, before the editor is back
void OpenUpload();
void UploadPass();  // the dialog's input
void PollUpload();  // every pass: the exchange's answers, the verdict said once
void DrawUploadDialog();
void DrawVerdictMark();

// The undo history: a ring of whole stage states, each with a serial number.
struct EditHistory {
  EditGrids states[EditHistoryStates];
  int64_t serials[EditHistoryStates];
  int32_t current, oldest, newest;
  int64_t nextSerial;
  int64_t savedSerial;  // of the state the files hold; -1 when none does
};
extern EditHistory editHistory;

// Scratch room for reading and writing the files.
constexpr int EditKeptBytes = 192 * 1024;
struct EditBuffers {
  char file[EditFileBytes + 1];
  char kept[2][EditKeptBytes];
  char text[2][EditTextBytes];
  int32_t grid[GridCells * 2];
};
extern EditBuffers editBuffers;

// The names of the editor's globals (editor, editHistory, editBuffers): they
// belong to the run, beside the game's (RunTableName, shell/game.h).
int EditorRunTableCount();
const char* EditorRunTableName(int index);

// The helper program the fairness check runs: beside the game's executable.
extern const char* const EditFairnessProgram;

// Before any window opens: finds the stage's two files (a stage number of
// the data folder, or a tile or placement file's path) and reads them. A
// missing file begins a new stage. False, with the reason, when the name
// cannot be a stage's or a file cannot be read.
bool PrepareEditor(const char* target, char* error, int errorSize);
// The editor's run: start-up, its loop, shut-down. -1 when no window opens;
// EditExitEditsLost when it was closed (a signal) with edits that could not
// be kept in the autosave.
constexpr int EditExitEditsLost = 3;
int RunEditor();
// After the game's start-up: fonts, names, checks, and the offer of an
// autosave. The tests begin here.
void StartEditor();
// One pass: input, the edit, the view; false once the editor is left.
bool EditorPass();

// The edits, for the input and the tests.
void StartHistory();  // the stage as it is now is the history's first state
int64_t CurrentSerial();
bool Unsaved();
// Whether one file's grid differs from what the file holds (a file not yet
// written always does).
bool FileUnsaved(EditFileKind kind);
// What changed between two states, said in a line: how many tiles and
// enemies, and where.
void DescribeEdits(const EditGrids& from, const EditGrids& to, char* out, int outSize);
// Where play from the cursor starts: the nearest floor at or left of the
// cell (a solid cell with two free above it, in that column the one nearest
// the row, below it first); false when there is none.
bool FloorAtOrLeftOf(const EditGrids& grids, int32_t row, int32_t column, int32_t* floorRow,
                     int32_t* floorColumn);
// Where an enemy of `kind` placed on a cell comes to rest in play (its
// centre's y, as the game's gravity lets it fall onto the ground of
// tileGrid); its spawn height when nothing holds it.
float RestingY(int32_t kind, int32_t row, int32_t column);
void PaintCell(int32_t row, int32_t column, EditLayer layer, int32_t value);
void EraseCell(int32_t row, int32_t column);
void FillRectangle(int32_t row0, int32_t column0, int32_t row1, int32_t column1, EditLayer layer,
                   int32_t value);
void ClearRectangle(int32_t row0, int32_t column0, int32_t row1, int32_t column1);
void CommitStep();  // the changes since the last step become one step
bool UndoStep();
bool RedoStep();
void PickCell(int32_t row, int32_t column);  // the brush becomes what is there

// The files.
// The text the editor writes for one file of `grids`, with its header.
int32_t RenderStageFile(EditFileKind kind, const EditGrids& grids, char* out, int32_t outSize);
bool SaveStage();  // both files; the message says how it went
// Saves the stage as NAME (or SET/NAME) in the folder of one's own, new
// files beside nothing: the stage goes on being edited there. False, with
// the reason, when the name is not fit or taken, or the files cannot be
// written; the stage is then still the one it was.
bool SaveStageAs(const char* name, char* why, int whySize);
// The name Save As offers: the stage's own, or the first free one after it.
void SaveAsSuggestion(char* out, int outSize);
// What the checker finds in each file as it is on disk now (the open's
// findings), and the facts of the tile file.
void CheckFilesAsRead();
// The facts into the tile file's comment lines (saved with the stage), the
// look shown at once; false when they do not fit in the lines kept.
bool SetFacts(const StageFacts& facts);
bool WriteAutosave();  // now, whether due or not
void RemoveAutosave();
bool RestoreAutosave();
// The files as they are on disk now, in place of the stage shown (a step of
// the history: Ctrl+Z brings the stage shown back).
bool TakeFilesFromDisk();
// Removes the lock beside the stage when it is the editor's own.
void ReleaseStage();

// The checks.
void RunLiveChecks();
void StartFairnessCheck();
void CancelFairnessCheck();
void PollFairnessCheck();

// The enemy kinds' names, from enemydata/names.txt ("KIND NAME" lines).
void ReadEnemyNames();
// The autosave, when it holds changes the files lack, is offered at the open.
void OfferAutosave();

// The view.
void DrawEditor();
// The quit prompt's first line: the files that have changes not saved.
void QuitQuestion(char* out, int outSize);
// The palette's item at a point of the picture: a tile number or an enemy
// kind; false when there is none.
bool PaletteItemAt(int32_t x, int32_t y, EditLayer* layer, int32_t* value);
// The cell under a point of the picture, false when none is (the palette,
// outside the stage).
bool EditorCellAt(int32_t x, int32_t y, int32_t* row, int32_t* column);
void ShowMessage(bool trouble, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The message msgid in the player's language, its %s and %d filled in as
// text (FormatTranslated): a catalog never gives the editor a format.
void ShowTranslated(bool trouble, const char* msgid, ...) __attribute__((format(printf, 2, 3)));
