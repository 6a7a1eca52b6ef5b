// Every sound, piece of music and image, loaded once at start-up. Loads are
// not checked: a missing file leaves a handle that draws or plays nothing.
// The optional files of stage themes are the exception: whether each one
// loaded decides between it and the shared file.
#include <cstdio>

#include "input/input.h"
#include "shell/game.h"
#include "world/world.h"

namespace {

const int SoundBuffers = 3;  // up to three plays of one effect overlap

// A stage's own file sits in a folder named after the stage, under the name
// of the shared file it replaces (the tune is "stage.mid", as the shared
// "stage1.mid" would name the wrong stage).
struct ThemeFiles {
  const char* shared;
  const char* own;  // format with the stage number
};
const ThemeFiles themeFiles[ThemePieceCount] = {
    {"graph\\map.bmp", "graph\\stage%d\\map.bmp"},
    {"graph\\taiyou.png", "graph\\stage%d\\taiyou.png"},
    {"graph\\kumo.png", "graph\\stage%d\\kumo.png"},
    {"graph\\turee.png", "graph\\stage%d\\turee.png"},
    {"bgm\\stage1.mid", "bgm\\stage%d\\stage.mid"},
};
// Four 32 x 32 cells like a magic sheet; the first is drawn.
const char* const EnemyShotFormat = "graph\\enemy\\magic%d.png";

bool IsThemePiece(int32_t piece) { return piece >= 0 && piece < ThemePieceCount; }

bool Format(char* out, int outSize, const char* format, int32_t number) {
  if (out == nullptr || outSize <= 0) return false;
  int length = snprintf(out, static_cast<size_t>(outSize), format, static_cast<int>(number));
  return length >= 0 && length < outSize;
}

OwnAsset LoadOwn(ThemePiece piece, const char* path) {
  int32_t handle = piece == ThemeMusic ? LoadMusicMem(path) : LoadImageFile(path, 0);
  return OwnAsset{static_cast<Flag>(handle != -1), handle};
}

}  // namespace

void LoadAssets() {
  titleMusic = LoadMusicMem("bgm\\title.mid");
  stageMusic = LoadMusicMem(SharedThemeFile(ThemeMusic));  // unless a stage has its own
  clearMusic = LoadMusicMem("bgm\\gameclear.mid");
  gameOverMusic = LoadMusicMem("bgm\\gameover.mid");
  damageSound = LoadSoundFile("bgm\\damage.ogg", SoundBuffers, -1);
  deathSound = LoadSoundFile("bgm\\death.ogg", SoundBuffers, -1);
  fireSound = LoadSoundFile("bgm\\fire2.ogg", SoundBuffers, -1);
  windSound = LoadSoundFile("bgm\\wind.ogg", SoundBuffers, -1);
  iceSound = LoadSoundFile("bgm\\ice.ogg", SoundBuffers, -1);

  // Every explosion is drawn from the sheet kept in slot 1.
  LoadImageCells("graph\\effect1.png", 4, 4, 1, 64, 64, explosions[1].cellImages, 0);

  ReadKeyConfig();
  ReadMagicKinds();

  backdropImage = LoadImageFile(SharedThemeFile(ThemeBackdrop), 0);
  cloudImage = LoadImageFile(SharedThemeFile(ThemeCloud), 0);
  decorationImage = LoadImageFile(SharedThemeFile(ThemeDecoration), 0);
  sunImage = LoadImageFile(SharedThemeFile(ThemeSky), 0);
  LoadImageCells("graph\\map2.bmp", 256, 16, 16, 32, 32, tileImages, 0);
  LoadImageCells("graph\\playerwiz.png", 16, 4, 4, 64, 64, player.cellImages, 0);
  healthFrameImage = LoadImageFile("graph\\playerhp.png", 0);

  ReadEnemyKinds();
}

const char* SharedThemeFile(ThemePiece piece) {
  return IsThemePiece(piece) ? themeFiles[piece].shared : "";
}

bool OwnThemeFile(int32_t stage, ThemePiece piece, char* out, int outSize) {
  return IsThemePiece(piece) && Format(out, outSize, themeFiles[piece].own, stage);
}

bool EnemyShotFile(int32_t element, char* out, int outSize) {
  return Format(out, outSize, EnemyShotFormat, element);
}

void LoadStageThemes() {
  char path[64];
  for (int32_t stage = 1; stage <= LastStage; stage++) {
    for (int32_t p = 0; p < ThemePieceCount; p++) {
      const ThemePiece piece = static_cast<ThemePiece>(p);
      if (OwnThemeFile(stage, piece, path, sizeof path))
        stageThemes[stage][piece] = LoadOwn(piece, path);
    }
  }
  for (int32_t element = ElementFire; element <= ElementIce; element++) {
    if (!EnemyShotFile(element, path, sizeof path)) continue;
    ImageHandle cells[4];
    LoadImageCells(path, 4, 4, 1, 32, 32, cells, 1);
    enemyElementShots[element] = OwnAsset{static_cast<Flag>(cells[0] != -1), cells[0]};
  }
}
