// Sending a stage to the stage exchange from the editor. Shift+F5 plays the
// stage from its start as the exchange plays it (from the state the game has
// just after start-up), recorded: a play that reaches the end is the maker's
// clear of that stage, kept by the stage's id. Once F6 calls the stage as it
// stands fair, U asks for a title and a description (typed, or through the
// on-screen keyboard), shows what goes (the clear, if there is one) and
// sends it; the exchange's verdict comes when its verification finishes:
// listed with its difficulty, or refused with the reason, the cell the
// reason names marked on the stage.
#include <cstdio>
#include <cstring>

#include "choices/choices.h"
#include "editor/editor.h"
#include "exchange/exchange.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/own_stages.h"

// EDITOR_RUN_TABLES in editor/editor_state.cpp lists this global. Another writable global in this
// file would have to be listed there too, since the test holds that list against the library's
// writable symbols.
EditUpload editUpload;

namespace {

// The title's prompt spells out the number 80 in both places that ask for it, so a change here
// needs the same change in those texts.
constexpr int MaxTitleCharacters = 80;
constexpr int MaxDescriptionCharacters = 500;
constexpr int EntryTop = 110;

EditUpload& u = editUpload;

// Worked out from the grids at each call, so it names the stage as it stands at that moment.
// PlayFromStart takes it before the play begins, and ClearOfStage looks for that same id later.
void Id(char id[StageIdLength + 1]) { StageId(editor.stage.tiles, editor.stage.placement, id); }

// The maker's clear of the stage as it stands: its path and time, if any.
bool ClearOfStage(char* path, int pathSize, int64_t* passes) {
  char id[StageIdLength + 1], why[160];
  Id(id);
  ReplayHeader header;
  // A recording counts only if it can be read, holds an end, and carries this very id in its
  // header. The file's name alone is not enough. On false, `passes` is left as the caller set it.
  if (!MakersClearPath(id, path, pathSize) ||
      !ReadReplayFile(path, &header, nullptr, nullptr, why, sizeof why) || !header.hasEnd ||
      strcmp(header.stageId, id) != 0)
    return false;
  *passes = header.endPasses;
  return true;
}

// The serial ties the check to one state of the grids: a fair result for serial 12 no longer
// counts once CurrentSerial() gives 13, until F6 has been run again.
bool FairAsItStands() {
  const FairnessCheck& f = editor.fairness;
  return f.state == FairnessDone && f.fair && f.serial == CurrentSerial();
}

void Entry(const char* label, const char* initial, int32_t characters) {
  ReadMenuInput();  // what is held as it opens is not pressed in it
  BeginTextEntry(label, initial, characters, false, EntryTop);
}

// Gathers the clear and both files' texts as they are now, moves to the waiting step and starts
// the upload. From there PollUpload carries it on, and UploadPass only deals with the name and
// with closing the dialog.
void Send() {
  char clear[PlayerPathLength];
  int64_t passes = 0;
  const bool withClear = ClearOfStage(clear, sizeof clear, &passes);
  const int32_t tiles =
      RenderStageFile(EditTileFile, editor.stage, editBuffers.text[0], sizeof editBuffers.text[0]);
  const int32_t placement = RenderStageFile(EditPlacementFile, editor.stage, editBuffers.text[1],
                                            sizeof editBuffers.text[1]);
  // Remembered so that DrawVerdictMark can tell whether the stage on screen is still the one the
  // verdict speaks of.
  u.sentSerial = CurrentSerial();
  u.step = UploadStepWaiting;
  u.verdictShown = false;
  // A negative length means that a text could not be made. The waiting step set just above is
  // taken back, so PollUpload does not wait for an upload that never began.
  if (tiles < 0 || placement < 0) {
    ShowTranslated(true, "The stage's files could not be made.");
    u.step = UploadStepClosed;
    editor.dialog = DialogNone;
    return;
  }
  // A null clear sends the stage without one; a missing clear does not keep a stage from being
  // sent.
  StartStageUpload(u.title, u.description, editBuffers.text[0], tiles, editBuffers.text[1],
                   placement, withClear ? clear : nullptr);
}

// The verdict as the editor says it, once.
void SayVerdict() {
  // PollUpload calls this once the upload is done or has failed. The failure is looked at first,
  // because a verdict has a meaning only for an upload that went through.
  const StageVerdict& v = stageUpload.verdict;
  if (stageUpload.state == UploadFailed) {
    ShowTranslated(true, "Not sent: %s", stageUpload.message);
  } else if (v.state == VerdictListed) {
    ShowTranslated(false, "The exchange lists the stage: %d %% of human-like playings finish%s.",
                   v.difficulty, v.clearedByMaker ? Translated(", with your clear") : "");
  } else {
    ShowTranslated(true, "The exchange refused the stage: %s", v.reason);
    // A refusal may name no cell, and its column is then negative. Otherwise the view scrolls
    // until the cell stands a third of the screen from the left; for a cell near the stage's start
    // that would be below zero, so the view stops at 0.
    if (v.findingColumn >= 0) {
      editor.viewX = v.findingColumn * TileSize - ScreenWidth / 3;
      if (editor.viewX < 0) editor.viewX = 0;
    }
  }
  u.verdictShown = true;
}

}  // namespace

// Swaps the editor's game state for the one taken at start-up, then begins the stage with a
// recording running. EndPlayFromStart undoes the swap, so each play started here has to end there.
void PlayFromStart() {
  char id[StageIdLength + 1], path[PlayerPathLength], why[200];
  Id(id);
  // Nothing has been changed yet at this point, so leaving here keeps the editor as it was. The
  // size is checked because the state is about to be written into a buffer of fixed size.
  if (!StartStateTaken() || GameStateSize() > MaxSavedGameState) return;
  SaveGameState(exchangeBuffers.savedState);  // the editor's, put back after
  LoadStartState();
  // The play reads the grids being edited, not the files on disk, so unsaved changes are played
  // too.
  stageSource = {editor.stage.tiles, editor.stage.placement, -1, 0};
  // If there is no path or the recording cannot start, the play goes on all the same; it just
  // leaves no clear behind.
  u.recording = MakersClearPath(id, path, sizeof path) &&
                StartStageRecording(path, editor.themeStage, id, why, sizeof why);
  BeginAtStage(editor.themeStage);
  paused = 0;
  editor.playing = true;
  u.fromStart = true;
  FormatInto(editor.playStart, sizeof editor.playStart, "%s",
             Translated("From the stage's start, as the exchange plays it: a play that reaches "
                        "the end is your clear, sent with the stage (U)."));
  SetPlayNote(editor.playStart, Translated("Escape comes back to the editor."));
}

// Does nothing after a play that PlayFromStart did not begin, as no state was saved for it.
// Otherwise it closes the recording first and puts the editor's state back second.
void EndPlayFromStart(bool finished) {
  if (!u.fromStart) return;
  u.fromStart = false;
  // Read before the recording is finished or abandoned below. The count is one less than what was
  // recorded: 601 passes show as the time of 600.
  const int64_t passes = StageRecordingPasses() - 1;
  bool kept = false;
  if (u.recording && finished) {
    // The digest is of the game as the play left it, so it has to be taken before LoadGameState
    // overwrites that state.
    kept = FinishStageRecording(PlayDigest());
  } else {
    AbandonStageRecording();
  }
  u.recording = false;
  LoadGameState(exchangeBuffers.savedState);
  char time[24];
  FormatPasses(passes, time, sizeof time);
  if (kept) {
    FormatTranslated(u.clearLine, sizeof u.clearLine,
                     "Your clear from the start: %s, kept to go with the stage (U sends it).",
                     time);
  } else {
    u.clearLine[0] = '\0';
  }
}

// Opens the dialog at the title, or shows the upload under way again. The description is not
// cleared, so the text typed last time is offered once more.
void OpenUpload() {
  if (!FairAsItStands()) {
    ShowTranslated(true,
                   "Only a stage F6 calls fair, as it stands now, can be sent: press F6 first.");
    return;
  }
  // The step stays at waiting even after a verdict has been said, so the step alone does not show
  // that an upload is still running; the exchange's job has to be asked as well.
  if (exchange.job != JobNone && u.step == UploadStepWaiting) {
    editor.dialog = DialogUpload;  // the one under way, shown again
    return;
  }
  StageFacts facts;
  const EditFile& tiles = editor.files[EditTileFile];
  // The title offered comes from the tile file's header lines, and what is typed over it goes into
  // the upload's own copy, not back into the header.
  ReadStageFacts(tiles.header, tiles.headerLength, &facts);
  snprintf(u.title, sizeof u.title, "%s", facts.title);
  u.step = UploadStepTitle;
  editor.dialog = DialogUpload;
  Entry(Translated("The stage's title (1 to 80 characters)"), u.title, MaxTitleCharacters);
}

// One pass of the dialog: reads the input once, then lets the current step alone act on it. Each
// case returns, so a key that ends one step is not also taken by the next in the same pass.
void UploadPass() {
  ReadMenuInput();
  const MouseState* mouse = &devices.mouse;
  switch (u.step) {
    case UploadStepTitle:
    case UploadStepDescription: {
      const int32_t outcome = TextEntryPass(mouse);
      if (outcome == EntryCancelled) {
        u.step = UploadStepClosed;
        editor.dialog = DialogNone;
      } else if (outcome == EntryDone && u.step == UploadStepTitle) {
        snprintf(u.title, sizeof u.title, "%s", EnteredText());
        // An empty title is not accepted: the entry opens again, empty, and the step stays where
        // it is. The description below has no such check.
        if (!u.title[0]) {
          Entry(Translated("The stage's title (1 to 80 characters)"), "", MaxTitleCharacters);
          return;
        }
        u.step = UploadStepDescription;
        Entry(Translated("What a player should know of it (may be left empty)"), u.description,
              MaxDescriptionCharacters);
      } else if (outcome == EntryDone) {
        snprintf(u.description, sizeof u.description, "%s", EnteredText());
        u.step = UploadStepConfirm;
      }
      return;
    }
    case UploadStepConfirm:
      if (MenuKeyPressed(KeyEnter) || MenuKeyPressed(KeyKeypadEnter) || PadPressedNow(4)) {
        Send();
      } else if (MenuPressed(MenuLeave)) {
        u.step = UploadStepClosed;
        editor.dialog = DialogNone;
      }
      return;
    case UploadStepWaiting:
      // An upload can turn out to need a player's name. The entry is opened only when none is
      // active, so the passes that follow go on with the same entry and do not restart it.
      if (stageUpload.state == UploadNaming && !textEntry.active) {
        Entry(Translated("Your name on the exchange (1 to 32 characters)"), exchange.playerName,
              32);
      }
      if (stageUpload.state == UploadNaming) {
        const int32_t outcome = TextEntryPass(mouse);
        // An empty name is not passed on to the exchange.
        if (outcome == EntryDone && EnteredText()[0]) ExchangeChooseName(EnteredText());
        if (outcome == EntryCancelled) {
          // Leaving the name drops the whole upload, unlike leaving the dialog further down, which
          // only hides it.
          ForgetStageUpload();
          u.step = UploadStepClosed;
          editor.dialog = DialogNone;
        }
        return;
      }
      // The verdict comes whether the dialog is up or not.
      if (MenuPressed(MenuLeave) || MenuPressed(MenuChoose)) editor.dialog = DialogNone;
      return;
    case UploadStepClosed: editor.dialog = DialogNone; return;
  }
}

// Works from the step and not from the dialog, so an upload goes on while the dialog is closed.
// `verdictShown` keeps the message from being set again at every later poll.
void PollUpload() {
  if (u.step != UploadStepWaiting) return;
  PollExchangeJob();
  if ((stageUpload.state == UploadDone || stageUpload.state == UploadFailed) && !u.verdictShown)
    SayVerdict();
}

void DrawUploadDialog() {
  const Colour white = RgbColor(240, 240, 250), yellow = RgbColor(255, 230, 120);
  SetBlend(BlendAlpha, 225);
  FillBox(40, 40, ScreenWidth - 40, ScreenHeight - 40, RgbColor(10, 10, 30), 1);
  SetBlend(BlendNone, 0);
  const int font = editor.font;
  int y = 56;
  // Each line is copied into a slot of `u.lines` that lasts beyond this function, because the
  // callers reuse one local buffer for line after line. The copy is cut to the slot's size and
  // always ended with a zero.
  auto line = [&](const char* text, Colour colour) {
    char* kept = u.lines[u.lineCount % EditUploadLines];
    const size_t length = strnlen(text, sizeof u.lines[0] - 1);
    memcpy(kept, text, length);
    kept[length] = '\0';
    DrawTextInFont(60, y, u.lines[u.lineCount % EditUploadLines], colour, font, 0, 0);
    u.lineCount++;
    y += 22;
  };
  // Starting from 0 at each draw uses the same slots again, and the remainder in the lambda keeps
  // the index inside the array however many lines are added.
  u.lineCount = 0;
  char text[EditTextLength];
  FormatTranslated(text, sizeof text, "Send the stage to the exchange %s",
                   exchange.address[0] ? exchange.address
                   : exchangeServer[0] ? exchangeServer
                                       : Translated("(none is set: start with --server URL)"));
  line(text, yellow);
  const bool typing = u.step == UploadStepTitle || u.step == UploadStepDescription ||
                      (u.step == UploadStepWaiting && stageUpload.state == UploadNaming);
  if (typing) {
    DrawTextEntry(menuFont);
    y = ScreenHeight - 80;
    line(Translated("Type, or choose with the arrows or the pad and press A; Enter takes it, "
                    "Escape leaves."),
         white);
    if (stageUpload.state == UploadNaming && stageUpload.message[0])
      line(stageUpload.message, yellow);
    return;
  }
  FormatTranslated(text, sizeof text, "Title: %s", u.title);
  line(text, white);
  char shown[200];
  // 196 bytes at most, which leaves room in the 200 for the three bytes of the ellipsis and the
  // ending zero. The loop steps back off the middle of a UTF-8 character: if a two-byte one starts
  // at 195, the cut moves from 196 to 195.
  size_t cut = strnlen(u.description, sizeof shown - 4);
  while (cut > 0 && (static_cast<unsigned char>(u.description[cut]) & 0xC0) == 0x80) cut--;
  // The byte at the cut tells whether anything was left out: it is zero when the whole description
  // fitted, and then no ellipsis follows.
  snprintf(shown, sizeof shown, "%.*s%s", static_cast<int>(cut), u.description,
           u.description[cut] ? "…" : "");
  FormatTranslated(text, sizeof text, "Description: %s", shown[0] ? shown : "-");
  line(text, white);
  char clear[PlayerPathLength];
  int64_t passes = 0;
  char time[24];
  // Looked up for the stage as it stands at this draw, by the same test that Send uses, so before
  // sending the line tells what would go.
  if (ClearOfStage(clear, sizeof clear, &passes)) {
    FormatPasses(passes, time, sizeof time);
    FormatTranslated(text, sizeof text, "With your clear from the start: %s", time);
  } else {
    FormatInto(text, sizeof text, "%s",
               Translated("No clear of yours goes with it (Shift+F5 plays one from the start)."));
  }
  line(text, white);
  y += 10;
  if (u.step == UploadStepConfirm) {
    line(Translated("Enter (A) sends it; Escape leaves it here."), yellow);
    return;
  }
  switch (stageUpload.state) {
    case UploadSending: line(Translated("Sending..."), white); break;
    case UploadVerifying:
      FormatTranslated(text, sizeof text,
                       "Sent. The exchange checks it: the bot, then the human model (%d s)...",
                       (MillisecondClock() - stageUpload.startedMs) / 1000);
      line(text, white);
      line(Translated("Escape puts this away; the verdict comes all the same."), white);
      break;
    case UploadDone:
    case UploadFailed:
      // White is kept for a listed stage; a failure and a refusal are both yellow.
      line(editor.message,
           stageUpload.state == UploadFailed || stageUpload.verdict.state != VerdictListed ? yellow
                                                                                           : white);
      break;
    default: break;
  }
}

// The cell a refusal names, framed on the stage while it is as it was sent.
void DrawVerdictMark() {
  const StageVerdict& v = stageUpload.verdict;
  // Any edit after sending changes the serial and hides the mark, since the cell may no longer
  // hold what the exchange found there.
  if (stageUpload.state != UploadDone || v.state != VerdictRefused || v.findingColumn < 0 ||
      v.findingRow < 0 || CurrentSerial() != u.sentSerial)
    return;
  const int x = v.findingColumn * TileSize - editor.viewX, y = v.findingRow * TileSize;
  const Colour red = RgbColor(255, 60, 60);
  // Three frames one pixel thick, each a pixel further out than the last: edge 0 runs just inside
  // the cell's border, edge 2 lies two pixels outside it.
  for (int edge = 0; edge < 3; edge++) {
    FillBox(x - edge, y - edge, x + TileSize + edge, y - edge + 1, red, 1);
    FillBox(x - edge, y + TileSize + edge - 1, x + TileSize + edge, y + TileSize + edge, red, 1);
    FillBox(x - edge, y - edge, x - edge + 1, y + TileSize + edge, red, 1);
    FillBox(x + TileSize + edge - 1, y - edge, x + TileSize + edge, y + TileSize + edge, red, 1);
  }
}
