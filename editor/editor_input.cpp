// The stage editor's run and its input: the loop, and what each key and
// mouse button does. The edits themselves are in editor.cpp.
#include <cstdio>
#include <cstring>

#include "choices/choices.h"
#include "editor/editor.h"
#include "exchange/exchange.h"
#include "input/input.h"
#include "platform/key_names.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/own_stages.h"

namespace {

const int32_t StageWidth = GridColumns * TileSize;
const int32_t MaxViewX = StageWidth - ScreenWidth / 2;
const int32_t ScrollStep = 8;       // pixels a pass while an arrow is held
const int32_t FastScrollStep = 32;  // with Shift
const int32_t WheelStep = 3 * TileSize;
const int32_t PageStep = ScreenWidth - 4 * TileSize;

bool Held(int32_t key) { return KeyDownNow(key); }
bool Pressed(int32_t key) { return KeyPressedNow(key); }
bool ControlHeld() { return Held(KeyLeftControl) || Held(KeyRightControl); }
bool ShiftHeld() { return Held(KeyLeftShift) || Held(KeyRightShift); }

void ScrollTo(int32_t x) { editor.viewX = x < 0 ? 0 : x > MaxViewX ? MaxViewX : x; }

int32_t NowMs() { return MillisecondClock(); }

// The cell of the mouse on the stage, or false.
bool MouseCell(int32_t* row, int32_t* column) {
  return editor.mouseInside && EditorCellAt(editor.mouseX, editor.mouseY, row, column);
}

// ---- the dialogs ----

void LeaveEditor() {
  editor.quit = true;
  editor.dialog = DialogNone;
}

void AnswerQuit() {
  if (Pressed(KeyS) || Pressed(KeyY)) {
    editor.dialog = DialogNone;
    if (SaveStage()) LeaveEditor();
  } else if (Pressed(KeyD) || Pressed(KeyN)) {
    RemoveAutosave();
    LeaveEditor();
  } else if (Pressed(KeyEscape)) {
    editor.dialog = DialogNone;
  }
}

// Escape decides later: the autosave stays, and the first edit asks again.
void AnswerRestore() {
  if (Pressed(KeyR) || Pressed(KeyY)) {
    editor.dialog = DialogNone;
    RestoreAutosave();
  } else if (Pressed(KeyD) || Pressed(KeyN)) {
    editor.dialog = DialogNone;
    editor.autosaveKept = false;
    RemoveAutosave();
    ShowMessage(false, "%s", Translated("The autosave was discarded; the stage is as saved."));
  } else if (Pressed(KeyEscape)) {
    editor.dialog = DialogNone;
    ShowMessage(false, "%s",
                Translated("The autosave is kept as it is; the first edit asks again whether to "
                           "restore it."));
  }
}

// ---- typing: a name for Save As, a title or an author ----

// What each key types is the list of known keys' (platform/key_names.h).
// Adds what was typed this pass to `text` (Backspace takes the last
// character, a whole UTF-8 one); `fits` says which characters it takes.
// True once Enter is pressed.
bool TypeInto(char* text, int32_t size, bool (*fits)(char c)) {
  int32_t length = static_cast<int32_t>(strlen(text));
  if (Pressed(KeyBackspace) && length > 0) {
    do {
      length--;
    } while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80);
    text[length] = '\0';
  }
  if (ControlHeld()) return false;
  for (const KnownKey& key : knownKeys) {
    if (!key.plain || !Pressed(key.code)) continue;
    const char c = ShiftHeld() ? key.shifted : key.plain;
    if (!fits(c) || length + 1 >= size) continue;
    text[length++] = c;
    text[length] = '\0';
  }
  return Pressed(KeyEnter) || Pressed(KeyKeypadEnter);
}

bool NameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-' || c == '/';
}
bool FactCharacter(char c) { return c >= 0x20 && c < 0x7F; }

void OfferSaveAs(const char* reason) {
  FormatInto(editor.saveAsReason, sizeof editor.saveAsReason, "%s", reason);
  SaveAsSuggestion(editor.typed, sizeof editor.typed);
  editor.dialog = DialogSaveAs;
}

void AnswerSaveAs() {
  if (Pressed(KeyEscape)) {
    editor.dialog = DialogNone;
    return;
  }
  if (!TypeInto(editor.typed, static_cast<int32_t>(sizeof editor.typed), NameCharacter)) return;
  char why[EditTextLength];
  if (SaveStageAs(editor.typed, why, sizeof why)) {
    editor.dialog = DialogNone;
    return;
  }
  FormatTranslated(editor.saveAsReason, sizeof editor.saveAsReason, "Not saved as %s: %s",
                   editor.typed, why);
}

// A file read that departs from the format: said at the open, any key or
// click goes on.
void AnswerFindings() {
  for (int32_t k = 0; k < KeyCount; k++) {
    if (Pressed(k)) editor.dialog = DialogNone;
  }
  if (MousePressedNow(MouseLeft | MouseMiddle | MouseRight)) editor.dialog = DialogNone;
}

void AnswerRewrite() {
  if (Pressed(KeyS) || Pressed(KeyY)) {
    editor.dialog = DialogNone;
    editor.rewriteAgreed = true;
    SaveStage();
  } else if (Pressed(KeyEscape) || Pressed(KeyN)) {
    editor.dialog = DialogNone;
    ShowMessage(false, "%s", Translated("Not saved: the files are as they were."));
  }
}

// The facts panel: Up and Down choose a line, typing changes a title or an
// author, Left and Right the look (shown at once); Enter, Escape or F2 end.
void AnswerFacts() {
  StageFacts facts = editor.facts;
  if (Pressed(KeyUp)) editor.factRow = (editor.factRow + 2) % 3;
  if (Pressed(KeyDown)) editor.factRow = (editor.factRow + 1) % 3;
  bool done = Pressed(KeyEscape) || Pressed(KeyF2);
  if (editor.factRow == 2) {
    int32_t look = facts.look >= 1 ? facts.look : editor.themeStage;
    if (Pressed(KeyLeft)) look = look > 1 ? look - 1 : LastStage;
    if (Pressed(KeyRight)) look = look < LastStage ? look + 1 : 1;
    if (Pressed(KeyLeft) || Pressed(KeyRight)) facts.look = look;
    done |= Pressed(KeyEnter) || Pressed(KeyKeypadEnter);
  } else {
    char* text = editor.factRow == 0 ? facts.title : facts.author;
    done |= TypeInto(text, StageFactBytes, FactCharacter);
  }
  if (memcmp(&facts, &editor.facts, sizeof facts) != 0 && !SetFacts(facts)) done = true;
  if (done) editor.dialog = DialogNone;
}

void AnswerChanged() {
  if (Pressed(KeyA)) {
    OfferSaveAs(
        Translated("Keep both: your stage goes to your stages folder under a new name, "
                   "the changed files stay as they are."));
    return;
  }
  if (Pressed(KeyK)) {
    editor.dialog = DialogNone;
    editor.keepMine = true;
    SaveStage();
  } else if (Pressed(KeyT)) {
    editor.dialog = DialogNone;
    TakeFilesFromDisk();
  } else if (Pressed(KeyEscape)) {
    editor.dialog = DialogNone;
  }
}

// While an autosave from before waits for its answer, an edit asks for it
// first, so the autosave is never overwritten unasked.
bool EditsWait() {
  if (!editor.autosaveKept) return false;
  editor.dialog = DialogRestore;
  return true;
}

void AskToQuit() {
  if (editor.dragButton) CommitStep();
  if (Unsaved()) {
    editor.dialog = DialogQuit;
  } else {
    LeaveEditor();
  }
}

// ---- the mouse on the stage and the palette ----

void BeginDrag(int32_t button, int32_t row, int32_t column) {
  editor.dragButton = button;
  editor.dragRectangle = ShiftHeld() && button != MouseMiddle;
  editor.dragRow = editor.lastRow = row;
  editor.dragColumn = editor.lastColumn = column;
  editor.panMouseX = editor.mouseX;
  editor.panViewX = editor.viewX;
  if (button == MouseMiddle || editor.dragRectangle) return;
  if (button == MouseLeft) {
    PaintCell(row, column, editor.layer, editor.layer == LayerTiles ? editor.tile : editor.kind);
  } else {
    EraseCell(row, column);
  }
}

// Every cell on the line from the last one painted, so a quick stroke leaves
// no gaps. Enemies are placed one a click.
void ContinueDrag(int32_t row, int32_t column) {
  if (editor.dragButton == MouseMiddle) {
    ScrollTo(editor.panViewX - (editor.mouseX - editor.panMouseX));
    return;
  }
  if (editor.dragRectangle) return;
  if (editor.dragButton == MouseLeft && editor.layer == LayerEnemies) return;
  int32_t r = editor.lastRow, c = editor.lastColumn;
  while (r != row || c != column) {
    const int32_t dr = row > r ? 1 : row < r ? -1 : 0;
    const int32_t dc = column > c ? 1 : column < c ? -1 : 0;
    r += dr;
    c += dc;
    if (editor.dragButton == MouseLeft) {
      PaintCell(r, c, LayerTiles, editor.tile);
    } else {
      EraseCell(r, c);
    }
  }
  editor.lastRow = row;
  editor.lastColumn = column;
}

void EndDrag(int32_t row, int32_t column, bool overStage) {
  if (editor.dragRectangle && overStage) {
    if (editor.dragButton == MouseLeft) {
      FillRectangle(editor.dragRow, editor.dragColumn, row, column, editor.layer,
                    editor.layer == LayerTiles ? editor.tile : editor.kind);
    } else {
      ClearRectangle(editor.dragRow, editor.dragColumn, row, column);
    }
  }
  editor.dragButton = 0;
  editor.dragRectangle = false;
  CommitStep();
}

void ChoosePaletteItem() {
  EditLayer layer;
  int32_t value;
  if (!PaletteItemAt(editor.mouseX, editor.mouseY, &layer, &value)) return;
  editor.layer = layer;
  if (layer == LayerTiles) {
    editor.tile = value;
  } else {
    editor.kind = value;
  }
}

void HandleMouse() {
  const MouseState& mouse = devices.mouse;
  const int32_t pressed = mouse.buttons & ~devices.buttonsBefore;
  const int32_t released = devices.buttonsBefore & ~mouse.buttons;
  int32_t row = -1, column = -1;
  const bool overStage = MouseCell(&row, &column);
  if (mouse.wheel != 0 || mouse.wheelSideways != 0) {
    ScrollTo(editor.viewX - mouse.wheel * WheelStep + mouse.wheelSideways * WheelStep);
  }
  if (editor.dragButton) {
    if (released & editor.dragButton) {
      EndDrag(row, column, overStage);
    } else if (overStage || editor.dragButton == MouseMiddle) {
      ContinueDrag(row, column);
    }
    return;
  }
  if (!editor.mouseInside) return;
  const int32_t buttons[] = {MouseLeft, MouseRight, MouseMiddle};
  for (int32_t button : buttons) {
    if (!(pressed & button)) continue;
    if (overStage && button != MouseMiddle && EditsWait()) return;
    if (overStage || button == MouseMiddle) {
      BeginDrag(button, row, column);
      return;
    }
    if (button == MouseLeft) ChoosePaletteItem();
  }
}

// ---- the keys ----

void GoToNextFinding() {
  if (editor.findingCount == 0) {
    ShowMessage(false, "%s", Translated("The stage checker finds nothing to fix."));
    return;
  }
  for (int32_t tries = 0; tries < editor.findingCount; tries++) {
    editor.findingShown = (editor.findingShown + 1) % editor.findingCount;
    const EditFinding& f = editor.findings[editor.findingShown];
    if (f.column >= 0) ScrollTo(f.column * TileSize - ScreenWidth / 3);
    ShowMessage(true, "%s", f.text);
    return;
  }
}

// F5: play from the nearest floor at or left of the cell under the cursor
// (without the cursor on the stage, the view's left quarter stands for it),
// and say where; with no floor there, from where every stage starts.
void PlayFromCursor() {
  int32_t row = 0, column = 0;
  const bool onStage = MouseCell(&row, &column);
  if (!onStage) {
    column = (editor.viewX + ScreenWidth / 4) / TileSize;
    row = 0;
  }
  if (editor.dragButton) EndDrag(-1, -1, false);
  int32_t floorRow = 0, floorColumn = 0;
  const bool floor = FloorAtOrLeftOf(editor.stage, row, column, &floorRow, &floorColumn);
  stageSource = {editor.stage.tiles, editor.stage.placement, floor ? floorColumn : -1,
                 floor ? floorRow : 0};
  BeginAtStage(editor.themeStage);
  paused = 0;
  editor.playing = true;
  char where[EditTextLength];
  if (!floor) {
    FormatInto(where, sizeof where, "%s",
               Translated("From the stage's start: no floor at or left of the cursor."));
  } else if (onStage) {
    FormatTranslated(where, sizeof where,
                     "From the floor at column %d, row %d, at or left of the cursor.", floorColumn,
                     floorRow);
  } else {
    FormatTranslated(where, sizeof where,
                     "From the floor at column %d, row %d (the view's left quarter: the cursor "
                     "was not on the stage).",
                     floorColumn, floorRow);
  }
  // Said over the first seconds of the play, and again when it ends.
  SetPlayNote(where, Translated("Escape comes back to the editor."));
  FormatInto(editor.playStart, sizeof editor.playStart, "%s", where);
}

// The fairness check's yellow mark, brought into the view.
void GoToFairnessMark() {
  const FairnessCheck& f = editor.fairness;
  if (f.state != FairnessDone || !f.bestKnown) {
    ShowMessage(false, "%s", Translated("No yellow mark: F6 checks the stage first."));
    return;
  }
  ScrollTo(static_cast<int32_t>(f.bestX) - ScreenWidth / 3);
}

void HandleKeys() {
  if (Pressed(KeyF1)) {
    editor.dialog = DialogKeys;
    return;
  }
  if (Pressed(KeyEscape)) {
    if (editor.fairness.state == FairnessRunning) {
      CancelFairnessCheck();
    } else {
      AskToQuit();
    }
    return;
  }
  if (ControlHeld()) {
    const bool redo = Pressed(KeyY) || (Pressed(KeyZ) && ShiftHeld());
    const bool undo = Pressed(KeyZ) && !ShiftHeld();
    if ((undo || redo || Pressed(KeyS)) && EditsWait()) return;
    // A drag under way ends first, as a step of its own.
    if ((undo || redo) && editor.dragButton) EndDrag(-1, -1, false);
    if (redo) {
      RedoStep();
    } else if (undo) {
      UndoStep();
    } else if (Pressed(KeyS) && ShiftHeld()) {
      OfferSaveAs("");
    } else if (Pressed(KeyS)) {
      SaveStage();
    }
    return;
  }
  const int32_t step = ShiftHeld() ? FastScrollStep : ScrollStep;
  if (Held(KeyLeft)) ScrollTo(editor.viewX - step);
  if (Held(KeyRight)) ScrollTo(editor.viewX + step);
  if (Pressed(KeyHome)) ScrollTo(0);
  if (Pressed(KeyEnd)) ScrollTo(MaxViewX);
  if (Pressed(KeyPageUp)) ScrollTo(editor.viewX - PageStep);
  if (Pressed(KeyPageDown)) ScrollTo(editor.viewX + PageStep);
  if (Pressed(KeyG)) editor.showGrid = !editor.showGrid;
  if (Pressed(KeyTab) && ShiftHeld()) {
    editor.showPlaceholders = !editor.showPlaceholders;
    editor.showPalette = true;
    ShowMessage(false, "%s",
                editor.showPlaceholders
                    ? Translated("The palette shows the sheet's placeholder tiles too, framed in "
                                 "red: the checker names them in a stage.")
                    : Translated("The palette shows the tiles with a picture."));
  } else if (Pressed(KeyTab)) {
    editor.showPalette = !editor.showPalette;
  }
  if (Pressed(KeyM)) GoToFairnessMark();
  if ((Pressed(KeyEnter) || Pressed(KeyKeypadEnter)) && editor.fairness.state == FairnessDone) {
    editor.fairness.reportClosed = true;
  }
  if (Pressed(KeyN)) GoToNextFinding();
  int32_t row, column;
  if (Pressed(KeyQ) && MouseCell(&row, &column)) PickCell(row, column);
  if (Pressed(KeyF2)) {
    editor.dialog = DialogFacts;
    editor.factRow = 0;
  }
  if (Pressed(KeyF5)) ShiftHeld() ? PlayFromStart() : PlayFromCursor();
  if (Pressed(KeyF6)) StartFairnessCheck();
  if (Pressed(KeyU)) OpenUpload();
}

// ---- the autosave ----

void KeepAutosaveCurrent() {
  const int64_t serial = CurrentSerial();
  if (!Unsaved()) {
    if (editor.autosavedSerial != serial) RemoveAutosave();
    editor.autosavedSerial = serial;
    editor.autosaveDue = false;
    return;
  }
  if (serial == editor.autosavedSerial) return;
  if (!editor.autosaveDue) {
    editor.autosaveDue = true;
    editor.autosaveDueMs = NowMs() + EditAutosaveMs;
    return;
  }
  if (static_cast<int32_t>(static_cast<uint32_t>(NowMs()) -
                           static_cast<uint32_t>(editor.autosaveDueMs)) >= 0) {
    WriteAutosave();
  }
}

// ---- the play ----

// One pass of play from the cursor: the game's own pass. It ends with
// Escape, a defeat or the stage's end, and the editor is as it was.
void PlayPass() {
  const bool closing = TakeCloseRequest() != 0;
  const bool goesOn = !closing && RunMainLoopPass();
  if (goesOn && scene == ScenePlaying) return;
  const char* how = !goesOn                  ? Translated("Escape was pressed")
                    : scene == SceneGameOver ? Translated("the wizard was defeated")
                                             : Translated("the stage was finished");
  const float x = player.x, y = player.y;
  EndPlayFromStart(goesOn && scene != SceneGameOver);
  HaltMusic();
  if (paused) PauseMusic(0);
  paused = 0;
  stageSource = StageSource{};
  ForgetPlayNote();
  scene = SceneTitle;
  editor.playing = false;
  // Keys and buttons held at the end have been down for more than this pass
  // in the devices' record, so they do nothing in the editor until they are
  // let go, and clicks made in play are not edits.
  if (closing) AskToQuit();
  ShowTranslated(false, "Play ended: %s at x %d, y %d (column %d).", how, static_cast<int>(x),
                 static_cast<int>(y), static_cast<int>(x) / TileSize);
}

}  // namespace

// ---- the run ----

void StartEditor() {
  TakeStartState();  // what Shift+F5's play begins from, as the exchange's does
  editor.font = CreateFontToHandle("FixdSys", 16, -1, 2, -1, -1, 0, -1);
  editor.smallFont = CreateFontToHandle("FixdSys", 12, -1, 2, -1, -1, 0, -1);
  editor.showGrid = true;
  editor.showPalette = true;
  editor.layer = LayerTiles;
  editor.tile = 2;
  editor.kind = 1;
  editor.dialog = DialogNone;
  editor.quit = false;
  editor.playing = false;
  editor.fairness = FairnessCheck{};
  editor.fairness.helper = -1;
  stageNumber = editor.themeStage;
  themeStage = editor.themeStage;
  // The scenery of the stage, as its start scatters it.
  memset(tileGrid, 0, sizeof tileGrid);
  UseStageMap(editor.stage.tiles);
  StartHistory();
  editHistory.savedSerial =
      editor.files[EditTileFile].existed && editor.files[EditPlacementFile].existed ? 0 : -1;
  editor.autosavedSerial = 0;
  editor.autosaveDue = false;
  editor.version = 1;
  editor.checkedVersion = 0;
  editor.findingShown = -1;
  // Keys and buttons held as it opens are not presses.
  SampleDevices();
  ReadEnemyNames();
  CheckFilesAsRead();  // a file that departs from the format is said first
  OfferAutosave();
  RunLiveChecks();
  if (!editor.canSave) {
    ShowTranslated(true,
                   "%s cannot be saved where it is (read-only): Ctrl+S saves it as a stage of "
                   "your own, in your stages folder.",
                   editor.files[EditTileFile].shown);
  }
}

bool EditorPass() {
  if (editor.playing) {
    PlayPass();
    return true;
  }
  SampleDevices();  // a pause request in it means nothing: pausing belongs to the play
  if (ClearBackBuffer() != 0) return false;
  editor.mouseX = devices.mouse.x;
  editor.mouseY = devices.mouse.y;
  editor.mouseInside = devices.mouse.inside != 0;
  if (TakeCloseRequest() && editor.dialog != DialogQuit) AskToQuit();

  if (editor.dialog == DialogNone && editor.findingsPending) {
    editor.findingsPending = false;
    editor.dialog = DialogFindings;
  }
  switch (editor.dialog) {
    case DialogQuit: AnswerQuit(); break;
    case DialogRestore: AnswerRestore(); break;
    case DialogChanged: AnswerChanged(); break;
    case DialogFindings: AnswerFindings(); break;
    case DialogRewrite: AnswerRewrite(); break;
    case DialogSaveAs: AnswerSaveAs(); break;
    case DialogFacts: AnswerFacts(); break;
    case DialogUpload: UploadPass(); break;
    case DialogKeys:
      for (int32_t k = 0; k < KeyCount && editor.dialog == DialogKeys; k++) {
        if (Pressed(k)) editor.dialog = DialogNone;
      }
      if (MousePressedNow(MouseLeft | MouseMiddle | MouseRight)) editor.dialog = DialogNone;
      break;
    case DialogNone:
      HandleMouse();
      if (!editor.quit) HandleKeys();
      break;
  }

  if (editor.version != editor.checkedVersion) RunLiveChecks();
  KeepAutosaveCurrent();
  PollFairnessCheck();
  PollUpload();
  DriftClouds();
  DrawEditor();
  PresentFrame();
  return !editor.quit;
}

int RunEditor() {
  if (LoadGame() == -1) return -1;
  StartEditor();
  SetCloseAsks(1);
  bool closed = false;
  while (!editor.quit) {
    if (PumpMessages() != 0) {
      closed = true;
      break;
    }
    if (!EditorPass()) break;
  }
  // Closed by a signal, or the window by force: what was not saved is kept
  // in the autosave, offered at the next open; when it cannot be (a full
  // disk), stderr says so and the exit status is not 0.
  const bool lost = closed && Unsaved() && !WriteAutosave();
  SetCloseAsks(0);
  CancelFairnessCheck();
  SaveCurrentChoices();
  ReleaseStage();
  PlatformEnd();
  return lost ? EditExitEditsLost : 0;
}
