// The stage world: the definition tables, the stage and placement grids,
// the stage files' reader and their writer beside it, the stage checker, a
// stage's id and facts, the ground families, the tile probe, the camera and
// the background drawing.
#pragma once

#include <cstdint>

#include "core/core.h"

// One enemy kind or magic kind, as read from its table file.
struct ObjectDef {
  char imagePath[52];  // at most 51 characters; longer paths are cut
  int32_t firePattern;
  int32_t movePattern;
  int32_t shotMagic;
  ImageHandle cellImages[4];
  int32_t hitPoints;
  int32_t power;
  float speed;
  int32_t hitLeft, hitRight, hitTop, hitBottom;
  int32_t cellWidth, cellHeight;
};

constexpr int EnemyKindCount = 50;
constexpr int MagicKindCount = 8;

extern ObjectDef enemyKinds[EnemyKindCount];
extern ObjectDef magicKinds[MagicKindCount];

// 0, or -1 when the file cannot be opened. The stage checker reads the
// numbers alone, without the pictures.
int ReadEnemyKinds(bool loadPictures = true);
int ReadMagicKinds();

// The tiles that have a picture in the tile sheet, with their names
// (mapdata/tiles.txt: "TILE NAME" lines). Every other number from 1 to 255
// draws as a numbered placeholder, which the stage checker names once the
// list has been read. It belongs to the run: read once, never changed.
constexpr int TileCount = 256;
constexpr int TileNameLength = 64;
struct TileNames {
  Flag known;  // 1 once the list was read
  Flag pictured[TileCount];
  char names[TileCount][TileNameLength];
};
extern TileNames tileNames;
extern const char* const TileNamesPath;
// Reads the list from the data folder; a folder without one leaves it
// unknown, silently, as data from before the list.
bool ReadTileNames();
// A tile number with a picture (0, empty, has none); without the list, any
// number of the sheet.
bool TilePictured(int32_t tile);
// The tiles with a picture, as "1-27, 32-46" (see EnemyKindList).
void PicturedTileList(char* out, int32_t outSize);

// Ground is drawn in families of tiles (grass over dirt, snow, sand...): a
// cell of a family takes its top, its ends, its edges or its underside by
// which of its neighbours are of the family too, as the stage drawings and
// the stage editor's painting both pick them. mapdata/tiles.txt holds the
// families ("family C top=2 topLeft=3 ...", C the stage drawings' character
// for it); a key left out falls back to a plainer one (topLeft to top, left
// to inner, under to inner, underLeft to under...).
struct TileFamily {
  char symbol;
  int32_t top, topLeft, topRight, topBoth;
  int32_t inner, left, right, both;
  int32_t under, underLeft, underRight;
  int32_t sprinkle, topSprinkle;  // now and then instead of inner / top
};
constexpr int MaxTileFamilies = 32;
struct TileFamilies {
  int32_t count;
  TileFamily of[MaxTileFamilies];
};
extern TileFamilies tileFamilies;  // read with the tile names
// "C key=N ..." (after the word "family"); false, with the reason, for
// anything else. Falls back where keys are left out.
bool ParseTileFamily(const char* words, TileFamily* family, char* why, int32_t whySize);
// The tile of a family's cell, by whether the cells above, below, left and
// right are of the family too (a neighbour outside the stage's left and
// right ends counts as one of it, none above row 0 or below row 19 does).
int32_t PickFamilyTile(const TileFamily& family, bool sameAbove, bool sameBelow, bool sameLeft,
                       bool sameRight, int32_t row, int32_t column);
// The family a tile is one of; null for none.
const TileFamily* FamilyOfTile(int32_t tile);

// Guarded row lookups: null for a kind with no row in its table.
const ObjectDef* EnemyKindRow(int32_t kind);
const ObjectDef* MagicKindRow(int32_t kind);

// The stage grids: 50 rows of mapColumns cells, row-major. Rows 0..mapRows-1
// are the stage; the rest only keep the tile probe inside the grid.
constexpr int GridColumns = 129;
constexpr int GridRows = 50;
constexpr int GridCells = GridColumns * GridRows;
constexpr int StageRows = 20;
constexpr int StageCells = GridColumns * StageRows;  // the cells a stage file fills
constexpr int TileSize = 32;
constexpr int CloudCount = 8;
constexpr int DecorationCount = 80;

extern int32_t tileGrid[GridCells];
extern int32_t placementGrid[GridCells];
extern int32_t mapColumns;
extern int32_t mapRows;
// mapColumns and mapRows as far as the grid holds them: every loop over the
// grid uses these, whatever a stage file made of the two.
inline int32_t MapColumnsInGrid() {
  return mapColumns < 0 ? 0 : mapColumns > GridColumns ? GridColumns : mapColumns;
}
inline int32_t MapRowsInGrid() { return mapRows < 0 ? 0 : mapRows > GridRows ? GridRows : mapRows; }
extern float cameraX;  // world x of the view's left edge
extern int32_t cloudX[CloudCount], cloudY[CloudCount];
extern int32_t decorationX[DecorationCount];

// Reads every integer of a stage-format file into consecutive cells of grid
// (at most cellCount of them). False when the file cannot be opened.
// The optional observer sees every token as it is stored or dropped, so a
// checking tool reads exactly what the game reads.
constexpr int GridTokenLength = 63;  // longer tokens keep their first 63 characters
struct GridToken {
  int32_t value;
  int32_t cell;  // cell it went into; -1 when dropped (grid full, or not ended by ',' / '\n')
  int32_t line;  // 1-based line of the separator that ended it
  // ',' or '\n'; '/' when a comment dropped it; 0 for the token pending when the reading
  // ended (sent once, last, even when empty)
  char separator;
  bool empty;  // no characters at all
  bool hasDigits;
  bool cut;          // longer than GridTokenLength characters
  bool endedByFF;    // separator 0 only: a 0xFF byte ended the reading, not the file's end
  const char* text;  // the characters kept, NUL-terminated; valid during the call only
  // Where its bytes lie in the source: from offset, rawLength of them (all,
  // however long), its separator after them. Between one token's separator
  // and the next token lie only comments.
  int32_t offset, rawLength;
};
using GridTokenObserver = void (*)(const GridToken& token, void* context);
bool ReadGridFile(const char* path, int32_t* grid, int32_t cellCount,
                  GridTokenObserver observer = nullptr, void* context = nullptr);
// The same reading over text already in memory (size bytes).
void ReadGridText(const char* text, int32_t size, int32_t* grid, int32_t cellCount,
                  GridTokenObserver observer = nullptr, void* context = nullptr);

// The stage files' writer, beside their reader. A file in the stage files'
// form is the comment lines it begins with ('/' first, kept as they are),
// the stage's 20 rows of 129 numbers, each followed by a comma, a row's last
// by a line feed, and the values a file may hold after the rows (ground
// below the stage for the game), in lines of 129 likewise, the last ending
// its line. The reader reads back what the writer writes, and a file in this
// form read and written again is the same byte for byte. The editor writes a
// new stage, a file rewritten in the form and its autosave through it, the
// stage generator the shipped stages, and a stage's id is taken of its rows
// as it writes them.
struct StageFileParts {
  const char* header;  // the comment lines, each ending in a line feed
  int32_t headerLength;
  const int32_t* after;  // the values after the 20 rows
  int32_t afterCount;
};
// The length of the comment lines a file's text begins with.
int32_t StageFileHeaderLength(const char* text, int32_t size);
// The most bytes WriteStageFile writes for these parts.
int32_t StageFileTextMost(const StageFileParts& parts);
// The file's text for a grid (StageCells values): bytes written, or 0 when
// out has less room than StageFileTextMost.
int32_t WriteStageFile(const StageFileParts& parts, const int32_t* grid, char* out,
                       int32_t outSize);
// Values as the file's lines hold them: each followed by a comma, every
// 129th and the last by a line feed; at most 12 bytes a value.
int32_t WriteGridValues(const int32_t* values, int32_t count, char* out);
// The grid's 20 rows alone: WriteStageFile with no other parts. Bytes
// written, or 0 when out has less than StageRowsTextMost.
constexpr int32_t StageRowsTextMost = StageCells * 12;
int32_t WriteStageRows(const int32_t* grid, char* out, int32_t outSize);

// Writing a stage-format text back, as a stage editor saves it: `values`,
// the first cellCount cells (at most StageCells), into `text`, the file as it
// was read. Every byte but the numbers that changed stays where it stood:
// comment lines and comments after values, blank lines, line ends and their
// carriage returns, the spaces about a number, values past cellCount. A
// changed value's number takes the place of its token's (the spaces about
// it kept); cells the text lacks are added after it, 129 to a line, when one
// of them is not 0. Bytes written, or -1 when `out` has no room.
int32_t WriteGridKeeping(const char* text, int32_t size, const int32_t* values, int32_t cellCount,
                         char* out, int32_t outSize);
// The values written afresh in the stage files' form (rows of 129 numbers,
// each followed by a comma, a row's last by a line feed; then `extra` values
// below the stage the same way), with every comment of `text` written back
// as a line of its own before the row that follows where it stood. For a
// file that departs from the form, rewritten in it.
int32_t WriteGridRowsKeepingComments(const char* text, int32_t size, const int32_t* values,
                                     int32_t cellCount, const int32_t* extra, int32_t extraCount,
                                     char* out, int32_t outSize);

// The stage checker: every place where a tile or placement file departs from
// the form the game reads (20 rows of 129 whole numbers, each followed by a
// comma or a line feed, lines holding whole rows, tiles with a picture, kinds
// with a row in the enemy table), and what the game would otherwise show only
// by playing: the start inside ground or no floor under it, a stage with no
// ground at all, an enemy inside solid ground or buried in it. The game, the
// `spellrun --check-stages` command and the drawing tool share it.
//
// It reads nothing itself and allocates nothing. StageCheckWatch is the
// observer of ReadGridFile or ReadGridText; each finding goes to the sink as
// it is made, in the order of the file (and the first is kept). A placement
// file's enemies are checked against the tile grid given (the stage's, read
// first, as a stage start does) and the kinds in enemyKinds.
enum StageFileKind : int32_t { StageTileFile, StagePlacementFile };

struct StageFinding {
  int32_t line;         // of the file, from 1
  int32_t row, column;  // the grid cell, from 0 as the game counts them; -1: none
  const char* text;     // what is wrong and what to do; valid during the call only
};
using StageFindingSink = void (*)(const StageFinding& finding, void* context);

struct StageCheck {
  StageFileKind kind;
  const int32_t* tiles;  // placement files: the stage's tile grid, or null for no ground checks
  bool haveKindTable;    // enemyKinds holds a table read from its file
  StageFindingSink sink;
  void* context;
  int32_t findings;  // so far
  int32_t values;    // cells the file fills (tokens ended by ',' or a line feed)
  // Kept while watching.
  int32_t line, valuesOnLine, endLine;
  char separatorBefore;  // of the token before, on the same line; 0 at a line's start
  bool blankLine;        // the line holds one empty value and nothing else
  bool anyGround, startBlocked, floorFound;
  int32_t floorLine;  // of the cell under the start where its floor belongs
  int32_t enemies;    // placed so far, in the game's scan order
  char text[320];
  int32_t firstLine;  // the first finding, kept: 0 while there is none
  char first[320];
};
void BeginStageCheck(StageCheck* check, StageFileKind kind, const int32_t* tiles,
                     bool haveKindTable, StageFindingSink sink, void* context);
void StageCheckWatch(const GridToken& token, void* check);
// The findings about the whole file, once it has been read.
void EndStageCheck(StageCheck* check);
// Reads text in memory (what an editor is about to save) through a check
// begun with BeginStageCheck, and ends it.
void CheckStageText(StageCheck* check, const char* text, int32_t size);
// The enemy table's kinds that have a picture, as "1-16" or "1-3, 5, 9-12".
void EnemyKindList(char* out, int32_t outSize);
// The enemy table, as the game names it.
extern const char* const EnemyTablePath;

// The game checks each stage's two files at the stage's first start in a run
// and says what it found in one line per file on stderr (through the
// platform), never while playing. Bit 2 * stage + kind is set once a file of
// the stage was checked.
extern int32_t stageFilesChecked;
// The check for a file of the current stage at its first start in this run,
// begun on `check`; null when the file was checked already.
StageCheck* FirstStageCheck(StageCheck* check, StageFileKind kind, const int32_t* tiles);
// Once the file was read: its first finding and how many more, in one line.
void TellStageCheck(const char* path, StageCheck* check);

// A stage's id: the SHA-256, in lowercase hex, of its tiles' rows and then
// its placement's rows in that text. Allocates nothing.
constexpr int StageIdLength = 64;
void StageId(const int32_t* tiles, const int32_t* placement, char id[StageIdLength + 1]);

// A stage's facts: its title, its author and its look (the scenery and tune
// of one of the shipped stages), kept as comment lines among the lines at the
// top of its tile file, which the game's reader skips:
//   / title: The long meadow
//   / author: Ann
//   / look: 2
// So the pair stays two files, a stage from before reads as it always did,
// and a stage's id (of its rows alone) is the same whatever it is called.
constexpr int StageFactBytes = 96;  // a title or an author, UTF-8, with its NUL
struct StageFacts {
  char title[StageFactBytes];
  char author[StageFactBytes];
  int32_t look;  // 1..LastStage; 0 when the file does not say
};
// The facts among the comment lines at the top of `text` (a stage file, or
// its first bytes); each fact the file does not say is empty (look 0). A
// value that is not fit to show (see StageFactFit) is left out.
void ReadStageFacts(const char* text, int32_t size, StageFacts* facts);
// The comment lines `header` with the fact lines made to say `facts`: a fact
// line is rewritten where it stands, a fact newly said is added after the
// header's lines, and an empty fact (look 0) removes its line; every other
// byte stays as it was. The length written, or -1 when it does not fit.
int32_t SetStageFacts(const char* header, int32_t length, const StageFacts& facts, char* out,
                      int32_t outSize);
// Whether `text` can be a title or an author: UTF-8 of at most
// StageFactBytes - 1 bytes, without control characters. False, with the
// reason, otherwise.
bool StageFactFit(const char* text, char* why, int32_t whySize);
// The look a stage gets: what its facts say, else the stage number of a
// name like "stage3.txt" or "3" when it is a shipped one's, else stage 1's.
int32_t StageLookOf(const StageFacts& facts, int32_t numberInName);

void ReadStageMap();
void ReadEnemyPlacement();
// The same two steps over grids given in memory rather than read from the
// stage's files (the editor's play and the fairness check): StageCells
// cells each, the rows of the stage, into grids cleared before. The view,
// the scenery and the enemies come out as the readers leave them.
void UseStageMap(const int32_t* tiles);
void UseEnemyPlacement(const int32_t* placement);
// The enemies of placementGrid built and turned to their start.
void PlaceStageEnemies();
void SpawnEnemies();
void ApplyEnemyKind(int32_t index);

// One frame of gravity on a vertical speed, for the player and enemies alike.
// The cap is tested before the increment, so a long fall alternates 16 and 15.
inline float FallSpeedAfterGravity(float vy) { return vy > 15.0f ? 15.0f : vy + 1.0f; }

TileContacts ProbeTiles(float x, float y, int32_t hitLeft, int32_t hitRight, int32_t hitTop,
                        int32_t hitBottom);

void UpdateCamera();

// Enemies take part and shots fly only near the view: inside it widened by
// ViewMargin pixels on every side, the edges included.
constexpr double ViewMargin = 64.0;
inline bool NearView(float x, float y) {
  const double fromView = static_cast<double>(x) - static_cast<double>(cameraX);
  return y >= -ViewMargin && y <= ScreenHeight + ViewMargin && fromView >= -ViewMargin &&
         fromView <= ScreenWidth + ViewMargin;
}

// The clouds drift one pixel left each played frame, whatever the camera
// does, and re-enter from the right: the last step of a frame's update, so
// drawing changes nothing and a paused frame draws them where they stand.
void DriftClouds();
void DrawBackground();
