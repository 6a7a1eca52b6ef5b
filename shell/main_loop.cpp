// The spine of the program: start-up, the main loop, the scene machine, and
// the fixed sequences that tie the subsystems together. The order of the
// calls in StartStage, UpdatePlaying and DrawPlaying is part of the game:
// enemies move before the player, so they react to last frame's position,
// and collisions are settled after everything has moved.
#include <cstdio>
#include <cstring>

#include "choices/choices.h"
#include "combat/combat.h"
#include "core/language.h"
#include "enemy/enemy.h"
#include "input/input.h"
#include "player/player.h"
#include "shell/game.h"
#include "shell/options.h"
#include "shell/own_stages.h"
#include "world/world.h"

ImageHandle titleImage;
int32_t paused;
int32_t firstStage;
int32_t promptFont;
int32_t bannerFont;
StageSource stageSource;
int32_t undrawnPasses;
LoopAbove loopAbove;

namespace {

// The title: the picture, what starts the game and what opens the options.
void TitleScene() {
  BlitImage(30, 80, titleImage, 1);
  DrawScreenText(TextTitlePrompt);
  DrawScreenText(TextTitleOptions);
  DrawTitleFoot();
  // A set or a stage of one's own always begins at its first stage.
  stageNumber = stagePlaylist.count > 0                      ? 1
                : firstStage >= 1 && firstStage <= LastStage ? firstStage
                                                             : 1;
  if (CheckStatePad(keyConfig.jump) == 1) {
    HaltMusic();
    scene = SceneStageStart;
  } else if (OptionsAsked()) {
    OpenOptions(false);
  } else if (MyStagesAsked()) {
    OpenMyStages();
  }
}

void StageStartScene() {
  StartMusic(ThemeHandle(LookOfStage(stageNumber), ThemeMusic, stageMusic), PlayLoop);
  if (stageNumber <= LastStageOfRun()) {
    if (stagePlaylist.count > 0) {
      // Read from its files at every start, as the game's own stages are.
      if (!LoadPlaylistStage(stageNumber)) ScreenMessage("%s", Translated("read error\n"));
      StartStageFrom(playlistGrids.tiles, playlistGrids.placement, -1, 0);
    } else if (stageSource.tiles && stageSource.placement) {
      StartStageFrom(stageSource.tiles, stageSource.placement, stageSource.startColumn,
                     stageSource.startRow);
    } else {
      StartStage();
    }
    return;
  }
  HaltMusic();
  StartMusic(clearMusic, PlayBackground);
  stageNumber = 0;
  sceneTimer = nowMs;
  scene = SceneGameClear;
}

void PlayingScene() {
  if (player.x > StageEndX) {
    stageNumber++;
    scene = SceneStageStart;
  }
  UpdatePlaying();
  if (!undrawnPasses) {
    DrawPlaying();
    DrawPlayNote();
  }
}

void GameClearScene() {
  DrawScreenText(TextGameClear);
  if (MsSince(sceneTimer) > EndScreenMs) {
    HaltMusic();
    StartMusic(titleMusic, PlayLoop);
    scene = SceneTitle;
    // A set chosen on the title was played; one named on the command line
    // is what the title starts, as --stage N is.
    if (!stagePlaylist.kept) ForgetPlaylist();
  }
}

// The play screen as it stands, dimmed, with the pause sign.
void DrawPausedPlay() {
  DrawPlaying();
  SetBlend(BlendAlpha, 150);
  FillBox(0, 0, ScreenWidth, ScreenHeight, RgbColor(0, 0, 0), 1);
  SetBlend(BlendNone, 0);
  DrawScreenText(TextPauseSign);
  DrawScreenText(TextPauseHint);
}

// Pause exists only while playing: a pause key or Start toggles it, losing
// the focus sets it. A paused pass runs no rule and reads no clock, so a
// replay never sees it.
bool PausedThisPass() {
  const int32_t request = devices.pauseRequest;
  if (scene != ScenePlaying) return false;
  int32_t wanted = request == PauseToggle ? !paused : request == PauseFocusLost ? 1 : paused;
  if (wanted != paused) {
    paused = wanted;
    PauseMusic(paused);
  }
  return paused != 0;
}

void GameOverScene() {
  DrawScreenText(TextGameOver);
  if (MsSince(sceneTimer) > EndScreenMs) scene = SceneStageStart;
}

}  // namespace

int GameStartUp() {
  if (LoadGame() == -1) return -1;
  StartMusic(titleMusic, PlayLoop);
  return 0;
}

int LoadGame() {
  ChangeWindowMode(1);
  SetScreenSize(ScreenWidth, ScreenHeight, 32, 60);
  if (PlatformInit() == -1) return -1;
  DrawToBackBuffer(-2);
  promptFont = CreateFontToHandle("FixdSys", 42, -1, 2, -1, -1, 0, -1);
  bannerFont = CreateFontToHandle("FixdSys", 82, -1, 2, -1, -1, 0, -1);
  LoadAssets();
  titleImage = LoadImageFile("graph\\title.png", 0);
  LoadStageThemes();
  ReadTileNames();  // for the stage checker's word on placeholder tiles
  // After every load, so the handles of the files stay what they were.
  menuFont = CreateFontToHandle("FixdSys", 28, -1, 2, -1, -1, 0, -1);
  LoadImageCells("graph\\buttons.png", PadButtonPictureCount, 4, 3, 32, 32, padButtonImages, 0);
  ApplyStartChoices(false);  // the player's keys need the key file's buttons
  LayOutScreenTexts();
  return 0;
}

void BeginAtStage(int32_t stage) {
  scene = SceneStageStart;
  stageNumber = stage;
}

// A recording ends with the play digest it reached; a playback that ran to
// its end says whether it reached the same. One line on stderr either way.
ReplayEnd FinishReplay() {
  if (RecordingActive()) {
    if (FinishRecording(PlayDigest())) return ReplayRecorded;
    const char* partial = RecordingPartialPath();
    char shown[PlayerPathLength];
    EscapeForTerminal(partial, static_cast<int>(strlen(partial)), shown, sizeof shown);
    fprintf(stderr,
            "spellrun: the recording could not be written whole; what was written is in %s\n",
            shown);
    StopReplay();
    return ReplayNotWritten;
  }
  if (!PlaybackActive()) return ReplayUnchecked;
  const ReplayHeader recorded = PlaybackHeader();
  const long long passes = ReplayPassesRun();
  if (!StopReplay()) {
    fprintf(stderr,
            "spellrun: the replay could not be read to its end: it changed while it played\n");
    return ReplayStoppedEarly;
  }
  if (!recorded.hasEnd) return ReplayUnchecked;
  if (passes < recorded.endPasses) {
    fprintf(stderr, "spellrun: replay stopped after %lld of its %lld passes\n", passes,
            static_cast<long long>(recorded.endPasses));
    return ReplayStoppedEarly;
  }
  if (PlayDigest() == recorded.endDigest) {
    fprintf(stderr, "spellrun: replay ended as the run did, after %lld passes\n", passes);
    return ReplayAsRecorded;
  }
  fprintf(stderr,
          "spellrun: replay ended unlike the run (play digest %08x, recorded %08x): the game or "
          "its data differ from the recording's\n",
          PlayDigest(), recorded.endDigest);
  return ReplayDiffered;
}

int RunGame(ReplayEnd* replayEnd) {
  if (GameStartUp() == -1) return -1;
  // A replay named on the command line is the run: the game ends with it.
  const bool endsWithReplay = PlaybackActive();
  if (endsWithReplay && PlaybackHeader().startStage > 0) {
    BeginAtStage(PlaybackHeader().startStage);
  }
  while (PumpMessages() == 0 && !(endsWithReplay && PlaybackDone())) {
    if (!RunMainLoopPass()) break;
  }
  ReplayEnd end = FinishReplay();
  if (replayEnd) *replayEnd = end;
  // Before the platform shuts down: a sound system that will not let go may
  // end the process there.
  SaveCurrentChoices();
  PlatformEnd();
  return 0;
}

int GameMain() { return RunGame(nullptr); }

bool RunMainLoopPass() {
  // The devices once, for every part of the pass; Escape is tested before
  // the clear, so the last frame shown stays up.
  SampleDevices();
  EscapeLeavesOwnPlay();
  if (EscapeEndsTheGame()) return false;
  if (ClearBackBuffer() != 0) return false;
  ReadMenuInput();
  // The options screen, like a paused pass, reads no pass input and runs no
  // rule: a replay never sees it.
  if (OptionsShown()) {
    RunOptionsPass();
    PresentFrame();
    return true;
  }
  // My stages, like the options screen, over the title.
  if (MyStagesShown()) {
    RunMyStagesPass();
    PresentFrame();
    return true;
  }
  if (loopAbove.pass && loopAbove.pass()) {
    PresentFrame();
    return true;
  }
  if (PausedThisPass()) {
    if (OptionsAsked()) OpenOptions(true);
    DrawPausedPlay();
    PresentFrame();
    return true;
  }
  RunPass();
  PresentFrame();
  return true;
}

void RunPass() {
  ReadPassInput();
  frameCount = static_cast<int32_t>(static_cast<uint32_t>(frameCount) + 1u);
  nowMs = passInput.clockMs;
  UpdateKeyHold();
  UpdatePadHold();
  RunScene();
  if (loopAbove.drawOverScene && !undrawnPasses) loopAbove.drawOverScene();
}

void RunScene() {
  switch (scene) {
    case SceneTitle: TitleScene(); break;
    case SceneStageStart: StageStartScene(); break;
    case ScenePlaying: PlayingScene(); break;
    case SceneGameClear: GameClearScene(); break;
    case SceneGameOver: GameOverScene(); break;
  }
}

namespace {

// The start of every stage, before its grids are filled.
void ClearForStage() {
  themeStage = LookOfStage(stageNumber);  // its scenery was loaded at start-up
  memset(placementGrid, 0, sizeof placementGrid);
  memset(tileGrid, 0, sizeof tileGrid);
  ResetExplosions();
  ResetPlayer();
  ResetPlayerShots();
  maxHealth = 50;
  health = 50;
}

const float StartViewX = 300.0f;  // where in the view a stage begun mid-way shows the wizard

bool Solid(int32_t row, int32_t column) { return tileGrid[row * GridColumns + column] != 0; }

// On the first floor of the column at or below `row` (a solid cell with two
// free ones above it, where the wizard stands), else the first from the
// top; a column with none drops him from `row`. The view puts him well
// inside the band the camera keeps him in.
void PlaceWizard(int32_t column, int32_t row) {
  if (column < 0) column = 0;
  if (column >= GridColumns) column = GridColumns - 1;
  if (row < 0) row = 0;
  if (row >= StageRows) row = StageRows - 1;
  int32_t floor = -1;
  for (int32_t pass = 0; pass < 2 && floor < 0; pass++) {
    for (int32_t g = pass == 0 ? row : 2; g < (pass == 0 ? StageRows : row) && floor < 0; g++) {
      if (g >= 2 && Solid(g, column) && !Solid(g - 1, column) && !Solid(g - 2, column)) floor = g;
    }
  }
  player.x = static_cast<float>(column * TileSize + TileSize / 2);
  // At rest his box ends one pixel above the floor's top.
  player.y = static_cast<float>(floor >= 0 ? floor * TileSize - PlayerHitBottom - 1
                                           : row * TileSize - PlayerHitTop);
  cameraX = player.x > StartViewX ? player.x - StartViewX : 0.0f;
}

}  // namespace

void StartStage() {
  ClearForStage();
  ReadStageMap();
  ReadEnemyPlacement();  // needs mapColumns and mapRows from the stage map
  ResetEnemyShots();
  scene = ScenePlaying;
}

void StartStageFrom(const int32_t* tiles, const int32_t* placement, int32_t startColumn,
                    int32_t startRow) {
  ClearForStage();
  UseStageMap(tiles);
  UseEnemyPlacement(placement);
  ResetEnemyShots();
  if (startColumn >= 0) PlaceWizard(startColumn, startRow);
  scene = ScenePlaying;
}

void UpdatePlaying() {
  UpdateCamera();
  UpdateEnemies();
  UpdateEnemyShots();
  DefeatEnemies();
  UpdatePlayerVertical();
  PlayerJump();
  UpdatePlayerHorizontal();
  UpdatePlayerMagic();
  CheckPlayerDefeat();
  UpdateExplosions();
  ResolveCollisions();
  DriftClouds();
}

void DrawPlaying() {
  DrawBackground();
  DrawEnemies();
  DrawEnemyShots();
  DrawExplosions();
  DrawPlayer();
  DrawPlayerShots();
  DrawHealthBar();
  if (loopAbove.drawOverPlay) loopAbove.drawOverPlay();
}
