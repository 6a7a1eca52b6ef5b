// The stage editor's checks: the game's own stage checker over the stage as
// it would be saved, after every change, and the fairness check (F6), run by
// a helper program beside the game so that the play-test bot and the human
// model get a headless game of their own. The helper is fed the stage on its
// standard input and answers in lines on its standard output, read a little
// every pass so the editor never waits:
//   progress F                     F from 0 to 1
//   bot finished FRAMES HEALTH     the frame-perfect bot finished the stage
//   bot stopped X Y WHY            it did not; the furthest place and what stopped it
//   human finished FRAMES HEALTH   the human model's plan finished it
//   human stopped X Y WHY          it did not
//   loss X Y                       a jittered playing of the plan ended there
//   playings FINISHED RUNS MEDIAN LOWEST   of the jittered playings: how many
//                                  finished, and the health they kept
//   fair 0|1                       at least EditFairPercent of the playings finish
//   cost SECONDS MEGABYTES         time taken and peak memory
//   error WHY                      it could not check the stage
//   done
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/editor.h"
#include "shell/game.h"

namespace {

void KeepFinding(const StageFinding& finding, void* context) {
  editor.findingTotal++;
  if (editor.findingCount >= EditFindingsKept) return;
  EditFinding& kept = editor.findings[editor.findingCount++];
  kept.file = *static_cast<const EditFileKind*>(context);
  kept.row = finding.row;
  kept.column = finding.column;
  FormatInto(kept.text, sizeof kept.text, "%s: %s", editor.files[kept.file].shown, finding.text);
}

bool HaveKindTable() {
  for (const ObjectDef& kind : enemyKinds) {
    if (kind.imagePath[0] != '\0') return true;
  }
  return false;
}

// The words of a line after its first `skip` words.
const char* After(const char* line, int skip) {
  for (int i = 0; i < skip; i++) {
    while (*line && *line != ' ') line++;
    while (*line == ' ') line++;
  }
  return line;
}

void ReadLine(const char* line) {
  float x = 0, y = 0, seconds = 0;
  int a = 0, b = 0, c = 0, d = 0;
  if (sscanf(line, "progress %f", &x) == 1) {
    editor.fairness.progress = x < 0 ? 0 : x > 1 ? 1 : x;
  } else if (sscanf(line, "bot finished %d %d", &a, &b) == 2) {
    editor.fairness.botFinished = true;
    editor.fairness.botFrames = a;
    editor.fairness.botHealth = b;
  } else if (sscanf(line, "bot stopped %f %f", &x, &y) == 2) {
    editor.fairness.bestKnown = true;
    editor.fairness.bestX = x;
    editor.fairness.bestY = y;
    FormatInto(editor.fairness.stopped, sizeof editor.fairness.stopped, "%s", After(line, 4));
  } else if (sscanf(line, "human finished %d %d", &a, &b) == 2) {
    editor.fairness.humanFinished = true;
  } else if (sscanf(line, "human stopped %f %f", &x, &y) == 2) {
    if (!editor.fairness.bestKnown) {
      editor.fairness.bestKnown = true;
      editor.fairness.bestX = x;
      editor.fairness.bestY = y;
      FormatInto(editor.fairness.stopped, sizeof editor.fairness.stopped, "%s", After(line, 4));
    }
  } else if (sscanf(line, "loss %f %f", &x, &y) == 2) {
    if (editor.fairness.losses < EditLossesKept) {
      editor.fairness.lossX[editor.fairness.losses] = x;
      editor.fairness.lossY[editor.fairness.losses] = y;
      editor.fairness.losses++;
    }
  } else if (sscanf(line, "playings %d %d %d %d", &a, &b, &c, &d) == 4) {
    editor.fairness.playingsKnown = true;
    editor.fairness.playingsFinished = a;
    editor.fairness.playings = b;
    editor.fairness.medianHealth = c;
    editor.fairness.lowestHealth = d;
  } else if (sscanf(line, "fair %d", &a) == 1) {
    editor.fairness.fair = a == 1;
  } else if (sscanf(line, "cost %f %d", &seconds, &a) == 2) {
    editor.fairness.seconds = seconds;
    editor.fairness.megabytes = a;
  } else if (strncmp(line, "error ", 6) == 0) {
    FormatInto(editor.fairness.failure, sizeof editor.fairness.failure, "%s", line + 6);
  } else if (strcmp(line, "done") == 0 && editor.fairness.failure[0] == '\0') {
    editor.fairness.state = FairnessDone;
  }
}

void Finish(int status) {
  editor.fairness.helper = -1;
  if (editor.fairness.state == FairnessDone) {
    ShowMessage(!editor.fairness.fair, "%s",
                editor.fairness.fair
                    ? Translated("Fairness check: FAIR.")
                    : Translated("Fairness check: NOT FAIR (see the markers on the map)."));
    return;
  }
  editor.fairness.state = FairnessFailed;
  if (editor.fairness.failure[0] == '\0') {
    FormatTranslated(editor.fairness.failure, sizeof editor.fairness.failure,
                     "the check ended without a verdict (exit status %d)", status);
  }
  ShowTranslated(true, "Fairness check failed: %s", editor.fairness.failure);
}

}  // namespace

void RunLiveChecks() {
  editor.checkedVersion = editor.version;
  editor.findingCount = editor.findingTotal = 0;
  if (editor.findingShown >= 0) editor.findingShown = -1;
  const bool table = HaveKindTable();
  for (int32_t file = 0; file < 2; file++) {
    EditFileKind kind = static_cast<EditFileKind>(file);
    char* text = editBuffers.text[file];
    const int32_t size = RenderStageFile(kind, editor.stage, text, EditTextBytes);
    StageCheck stageCheck;
    BeginStageCheck(&stageCheck, kind == EditTileFile ? StageTileFile : StagePlacementFile,
                    kind == EditPlacementFile ? editor.stage.tiles : nullptr,
                    table || kind == EditTileFile, KeepFinding, &kind);
    CheckStageText(&stageCheck, text, size);
  }
}

void StartFairnessCheck() {
  if (editor.fairness.state == FairnessRunning) {
    ShowMessage(false, "%s", Translated("The fairness check is running; Escape cancels it."));
    return;
  }
  CommitStep();
  // The stage as it stands: the tiles' rows and then the enemies', in the
  // stage files' format.
  char* input = editBuffers.text[0];
  int32_t used = 0;
  used += WriteStageRows(editor.stage.tiles, input + used, EditTextBytes - used);
  used += WriteStageRows(editor.stage.placement, input + used, EditTextBytes - used);
  char program[PlayerPathLength + 64], theme[16];
  FormatInto(program, sizeof program, "%s/%s", editor.programFolder, EditFairnessProgram);
  FormatInto(theme, sizeof theme, "%d", editor.themeStage);
  const char* const args[] = {EditFairnessProgram, "--data", DataRoot(), "--theme", theme, nullptr};
  editor.fairness = FairnessCheck{};
  editor.fairness.helper = StartHelper(program, args, input, used);
  editor.fairness.serial = CurrentSerial();
  editor.fairness.startedMs = MillisecondClock();
  if (editor.fairness.helper == -1) {
    editor.fairness.state = FairnessFailed;
    FormatTranslated(editor.fairness.failure, sizeof editor.fairness.failure,
                     "%s could not be started beside the game", EditFairnessProgram);
    ShowTranslated(true, "Fairness check failed: %s", editor.fairness.failure);
    return;
  }
  editor.fairness.state = FairnessRunning;
  ShowMessage(false, "%s",
              Translated("Fairness check: the bot and the human model are playing the stage; "
                         "Escape cancels."));
}

void CancelFairnessCheck() {
  if (editor.fairness.state != FairnessRunning) return;
  EndHelper(editor.fairness.helper);
  editor.fairness = FairnessCheck{};
  editor.fairness.helper = -1;
  ShowMessage(false, "%s", Translated("The fairness check was cancelled."));
}

void PollFairnessCheck() {
  if (editor.fairness.state != FairnessRunning) return;
  char chunk[1024];
  for (int reads = 0; reads < 16; reads++) {
    const int got = ReadHelper(editor.fairness.helper, chunk, sizeof chunk);
    if (got == 0) return;
    if (got < 0) {
      Finish(EndHelper(editor.fairness.helper));
      return;
    }
    for (int i = 0; i < got; i++) {
      const char c = chunk[i];
      if (c != '\n') {
        if (editor.fairness.pendingLength <
            static_cast<int32_t>(sizeof editor.fairness.pending) - 1) {
          editor.fairness.pending[editor.fairness.pendingLength++] = c;
        }
        continue;
      }
      editor.fairness.pending[editor.fairness.pendingLength] = '\0';
      ReadLine(editor.fairness.pending);
      editor.fairness.pendingLength = 0;
    }
  }
}
