// Stages of one's own: the player's folder of them, the stages and sets it
// holds, and what the title starts when it is not the shipped seven.
//
// The folder is $XDG_DATA_HOME/spellrun/stages (~/.local/share/spellrun/
// stages). A stage is a pair there, stageNAME.txt and enemyposNAME.txt, in
// the stage files' format, its facts (title, author, look) among its tile
// file's comment lines (world/world.h). A set is a folder of such pairs with
// an order and a name: its set.txt says them
//   title: Two meadows
//   author: Ann
//   stage: first
//   stage: second
// (the stages it does not name follow in the order of their names; without
// set.txt the set is called as its folder and played in that order).
//
// The game plays a set, or a single stage, as it plays the shipped seven:
// from its first stage to the clear screen, each stage read from its files
// when it starts (after a defeat too), through StartStageFrom as the
// editor's F5 plays, with its look's scenery and tune. With no stage of
// one's own chosen the game is exactly as it always was.
#pragma once

#include <cstdint>

#include "core/player_file.h"
#include "world/world.h"

constexpr int OwnNameBytes = 49;    // a stage's or a set's name, with its NUL
constexpr int MaxSetStages = 32;    // the stages of a set that are played
constexpr int MaxOwnEntries = 64;   // the stages and sets My stages lists
constexpr int OwnFileBytes = 4096;  // read of a file's top for its facts; set.txt whole

extern const char* const OwnSetFile;  // "set.txt"

// The folder of one's own stages; false when there is no home to hold it.
bool OwnStagesFolder(char* out, int outSize);
// A name for a stage or a set: 1 to 48 letters, digits, '.', '_' or '-',
// not beginning with '.' or '-'. False, with the reason, otherwise.
bool OwnNameFit(const char* name, char* why, int whySize);
// The NAME of a tile file's name "stageNAME.txt" or a placement file's
// "enemyposNAME.txt", into out; false for other names or a NAME not fit.
bool PairNameOf(const char* fileName, char* out, int outSize);

// One stage of a set, or one on its own.
struct OwnStage {
  char name[OwnNameBytes];
  StageFacts facts;
  int32_t look;  // the look it is played with
};

// A set as read from its folder.
struct OwnSet {
  char title[StageFactBytes];  // set.txt's, else the folder's name
  char author[StageFactBytes];
  int32_t count;
  OwnStage stages[MaxSetStages];
  int32_t beyond;  // stages past MaxSetStages, not played
};
// Reads the set in `folder`: false, with the reason, when it holds no stage.
bool ReadOwnSet(const char* folder, OwnSet* set, char* why, int whySize);
// Reads one stage's facts from the top of its tile file (folder/stageNAME.txt).
bool ReadOwnStage(const char* folder, const char* name, OwnStage* stage);

// What My stages lists: every single stage and every set of the folder, by
// name, read at start-up.
struct OwnEntry {
  Flag isSet;
  char name[OwnNameBytes];
  char title[StageFactBytes];  // its facts' title; the name when it has none
  char author[StageFactBytes];
  int32_t look;    // a single stage's; a set's first stage's
  int32_t stages;  // 1 for a single stage
};
struct OwnStages {
  Flag scanned;
  char folder[PlayerPathLength];
  int32_t count;
  int32_t beyond;  // entries past MaxOwnEntries, not listed
  OwnEntry entries[MaxOwnEntries];
};
extern OwnStages ownStages;
void ScanOwnStages();
// A look's name, in the player's language: the scenery and tune of stage
// `look` ("the meadow" for 1).
const char* LookName(int32_t look);
// The title offers My stages: the folder holds a stage or a set, and no run
// is being recorded or played back.
bool OwnStagesOffered();

// My stages, over the title like the options screen: the list of the
// folder's stages and sets (title, author, look, how many stages), chosen
// with the arrows or the pad and played at once; Escape or the pad's Back
// goes back to the title. Like the options screen, a pass of it reads no
// pass input and changes nothing of the play.
struct MyStagesScreen {
  Flag shown;
  int32_t row, firstShown;
  char failure[PlayerPathLength];  // why the chosen entry could not be played
  Flag backFromPlay;               // opened by the Escape that left a play of its entry
};
extern MyStagesScreen myStages;
// M on the title, or the pad's Y, while the title offers My stages.
bool MyStagesAsked();
void OpenMyStages();
bool MyStagesShown();
// One pass of it: its input, then its picture over the title's. Choosing an
// entry closes it and starts the entry's first stage.
void RunMyStagesPass();
// Escape in the play of an entry chosen in My stages goes back to the list
// (where the player came from) instead of ending the game: the playlist is
// forgotten and the list is open again over the title. A stage or set named
// on the command line, like the shipped seven, ends the game with Escape.
bool EscapeLeavesOwnPlay();

// What the title starts: the shipped stages (count 0) or stages of one's own.
struct StagePlaylist {
  int32_t count;
  Flag kept;        // chosen on the command line: the title starts it again after the clear screen
  int32_t checked;  // bit s - 1: stage s was checked at its first start in the run
  char folder[PlayerPathLength];  // where its pairs lie
  char title[StageFactBytes];     // a set's title; empty for a single stage
  OwnStage stages[MaxSetStages];
};
extern StagePlaylist stagePlaylist;
// The stage being played from its files, as StartStageFrom takes it.
struct PlaylistGrids {
  int32_t tiles[StageCells];
  int32_t placement[StageCells];
};
extern PlaylistGrids playlistGrids;

// `target` as the player names a stage to play: a file of a pair (either),
// a set's folder, or NAME or SET or SET/NAME in the folder of one's own. The
// playlist is set for the title to start; false, with the reason, when no
// stage is there to play.
bool ChooseStagesToPlay(const char* target, bool kept, char* why, int whySize);
// Before a pair of one's own is read: a save of it that a kill cut short is
// finished (and said on stderr); false, with the reason, when it cannot be
// (a stage editor that is alive has it open, say).
bool FinishOwnPairSave(const char* folder, const char* name, char* why, int whySize);
// An entry of My stages (the playlist it starts); false when it is gone.
bool ChooseOwnEntry(int32_t entry, char* why, int whySize);
void ForgetPlaylist();

// For the scene machine: the last stage of the run (LastStage for the
// shipped ones), the look a stage is played with, and the start of one of
// one's own: its files read into playlistGrids (false when they cannot be
// read, and the grids are empty).
int32_t LastStageOfRun();
int32_t LookOfStage(int32_t stage);
bool LoadPlaylistStage(int32_t stage);
// A note over the first seconds of a stage's play, at the top of the
// screen: a stage of one's own's title and author, or where the editor's
// play from the cursor began. Drawn after the play, never while the shipped
// stages play (no note is set then).
constexpr int PlayNoteBytes = 192;
struct PlayNote {
  char lines[2][PlayNoteBytes];
  int32_t shownFromMs;
  Flag set, started;
};
extern PlayNote playNote;
void SetPlayNote(const char* first, const char* second);
void ForgetPlayNote();
void DrawPlayNote();

// Their export and import, --export and --import: app/app.h.
// Room for one file of an archive: as large as a stage file may be.
struct StageArchiveBuffers {
  char file[(1 << 20) + 1];
};
extern StageArchiveBuffers stageArchiveBuffers;
