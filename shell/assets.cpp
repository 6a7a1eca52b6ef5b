// Every sound, piece of music and image, loaded once at start-up. Loads are
// not checked: a missing file leaves a handle that draws or plays nothing.
#include "input/input.h"
#include "shell/game.h"
#include "world/world.h"

namespace {
const int SoundBuffers = 3;  // up to three plays of one effect overlap
}

void LoadAssets() {
  titleMusic = LoadMusicMem("bgm\\title.mid");
  stageMusic = LoadMusicMem("bgm\\stage1.mid");  // every stage has the same tune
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

  backdropImage = LoadImageFile("graph\\map.bmp", 0);
  cloudImage = LoadImageFile("graph\\kumo.png", 0);
  decorationImage = LoadImageFile("graph\\turee.png", 0);
  sunImage = LoadImageFile("graph\\taiyou.png", 0);
  LoadImageCells("graph\\map2.bmp", 256, 16, 16, 32, 32, tileImages, 0);
  LoadImageCells("graph\\playerwiz.png", 16, 4, 4, 64, 64, player.cellImages, 0);
  healthFrameImage = LoadImageFile("graph\\playerhp.png", 0);

  ReadEnemyKinds();
}
