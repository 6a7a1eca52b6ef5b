// What every backend (the desktop's, the browser's and the headless one)
// must answer alike, asked through the operations the game calls. Each test
// program runs these checks on its own platform, over the data in
// tests/fixtures/contract, and brings the two probes that see what an
// operation did on that platform.
#pragma once

#include <gtest/gtest.h>

#include <climits>

#include "platform/platform.h"

struct ContractProbes {
  // Sets the blend (mode, strength), fills a white box over a dark grey one
  // and answers the blend it was drawn with: BlendNone, BlendAlpha, BlendAdd,
  // or -1 for none of them.
  int (*blendOfABoxDrawnWith)(int mode, int strength);
  // Whether music ends up playing once the platform has carried out what it
  // was asked (the real one does it on a thread of its own).
  bool (*musicSettlesTo)(bool playing);
};

// Each channel clamps to 0..255; nothing wraps round.
inline void CheckColoursClamp() {
  struct {
    int red, green, blue, clampedRed, clampedGreen, clampedBlue;
  } cases[] = {
      {300, -5, 128, 255, 0, 128},
      {256, 511, -256, 255, 255, 0},
      {INT_MAX, INT_MIN, 255, 255, 0, 255},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RgbColor(c.red, c.green, c.blue),
              RgbColor(c.clampedRed, c.clampedGreen, c.clampedBlue))
        << c.red << "," << c.green << "," << c.blue;
  }
}

// Alpha and add as asked; a mode the platform does not know draws as none.
inline void CheckUnknownBlendDrawsAsNone(const ContractProbes& probes) {
  struct {
    int mode, drawnAs;
  } cases[] = {
      {BlendNone, BlendNone}, {BlendAlpha, BlendAlpha}, {BlendAdd, BlendAdd},
      {3, BlendNone},         {-1, BlendNone},          {INT_MAX, BlendNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(probes.blendOfABoxDrawnWith(c.mode, 128), c.drawnAs) << "mode " << c.mode;
}

// graph/sheet.png is 96 x 64: cut as 4 x 3 cells of 32, only the 3 x 2 cells
// at the top left lie inside it. Cells past the cut or the picture get -1,
// and no handle is 0.
inline void CheckCellsOutsideThePictureGetNoHandle() {
  constexpr int Count = 14;  // two more than the cut holds
  ImageHandle cells[Count];
  ASSERT_EQ(LoadImageCells("graph\\sheet.png", Count, 4, 3, 32, 32, cells, 1), 0);
  for (int i = 0; i < Count; i++) {
    const int column = i % 4, row = i / 4;
    const bool inside = i < 12 && column < 3 && row < 2;
    if (inside) {
      EXPECT_GE(cells[i], 1) << "cell " << i;
    } else {
      EXPECT_EQ(cells[i], -1) << "cell " << i;
    }
  }
  ImageHandle missing[2] = {5, 5};
  EXPECT_EQ(LoadImageCells("graph\\none.png", 2, 2, 1, 32, 32, missing, 1), -1);
  EXPECT_EQ(missing[0], -1);
  EXPECT_EQ(missing[1], -1);
}

// Handles count from 1: a zeroed table of handles never names a real one.
inline void CheckNoHandleIsZero() {
  const int handles[] = {
      LoadImageFile("graph\\sheet.png", 0),
      LoadImageFile("graph\\sheet.png", 0),
      LoadSoundFile("bgm\\click.wav", 1, -1),
      LoadMusicMem("bgm\\tune.mid"),
  };
  for (int handle : handles) EXPECT_GE(handle, 1);
  EXPECT_EQ(LoadImageFile("graph\\none.png", 0), -1);
  EXPECT_EQ(LoadSoundFile("bgm\\none.wav", 1, -1), -1);
  EXPECT_EQ(LoadMusicMem("bgm\\none.mid"), -1);
}

// Starting a handle that loaded nothing stops the music that plays.
inline void CheckUnknownMusicStopsTheMusic(const ContractProbes& probes) {
  const int tune = LoadMusicMem("bgm\\tune.mid");
  const int missing = LoadMusicMem("bgm\\none.mid");
  ASSERT_GE(tune, 1);
  for (int unknown : {missing, 0, INT_MAX}) {
    StartMusic(tune, PlayLoop);
    ASSERT_TRUE(probes.musicSettlesTo(true));
    StartMusic(unknown, PlayLoop);
    EXPECT_TRUE(probes.musicSettlesTo(false)) << "handle " << unknown;
  }
}

// A handle of one kind is unknown to the operations of every other kind:
// nothing is drawn or played, and the call says so.
inline void CheckHandlesOfAnotherKindAreUnknown(const ContractProbes& probes) {
  const int image = LoadImageFile("graph\\sheet.png", 0);
  const int sound = LoadSoundFile("bgm\\click.wav", 1, -1);
  const int tune = LoadMusicMem("bgm\\tune.mid");
  const int font = CreateFontToHandle("FixdSys", 20, -1, 2, -1, -1, 0, -1);
  ASSERT_GE(image, 1);
  ASSERT_GE(sound, 1);
  ASSERT_GE(tune, 1);
  ASSERT_GE(font, 1);
  EXPECT_EQ(BlitImage(0, 0, image, 1), 0);
  EXPECT_EQ(DrawTextInFont(0, 0, "x", 0xFFFFFF, font, 0, 0), 0);
  EXPECT_EQ(StartSound(sound, PlayBackground, 1), 0);
  for (int other : {sound, tune, font}) {
    EXPECT_EQ(BlitImage(0, 0, other, 1), -1) << other;
    EXPECT_EQ(BlitImageRotated(32, 32, 1.0, 0.0, other, 1, 0), -1) << other;
  }
  for (int other : {image, sound, tune}) {
    EXPECT_EQ(DrawTextInFont(0, 0, "x", 0xFFFFFF, other, 0, 0), -1) << other;
  }
  for (int other : {image, tune, font}) EXPECT_EQ(StartSound(other, PlayBackground, 1), -1);
  for (int other : {image, sound, font}) {
    StartMusic(tune, PlayLoop);
    ASSERT_TRUE(probes.musicSettlesTo(true));
    EXPECT_EQ(StartMusic(other, PlayLoop), -1) << other;
    EXPECT_TRUE(probes.musicSettlesTo(false)) << "handle " << other;
  }
}

// Texts are measured as the game's Japanese face draws them: a Latin letter
// half the size wide, a kana the whole size, widths adding up; nothing is
// measured in what is not a font.
inline void CheckTextsAreMeasuredAsTheFaceDrawsThem() {
  const int font = CreateFontToHandle("FixdSys", 20, -1, 2, -1, -1, 0, -1);
  ASSERT_GE(font, 1);
  EXPECT_EQ(TextWidthInFont("X", font), 10);
  EXPECT_EQ(TextWidthInFont("ゲ", font), 20);
  EXPECT_EQ(TextWidthInFont("Xキーでスタート", font), 10 + 7 * 20);
  EXPECT_EQ(TextWidthInFont("", font), 0);
  EXPECT_EQ(TextWidthInFont(nullptr, font), 0);
  const int image = LoadImageFile("graph\\sheet.png", 0);
  for (int other : {image, 0, -1, INT_MAX}) EXPECT_EQ(TextWidthInFont("X", other), 0) << other;
}

// A network request that cannot be made is refused at once, alike on every
// platform, and a handle that names no request is unknown: no connection
// is tried for any of them.
inline void CheckNetRequestsThatCannotBeMadeAreRefused() {
  static char big[MaxNetRequestBody + 1];
  struct {
    const char* method;
    const char* url;
    const char* key;
    const char* body;
    int bodySize;
  } cases[] = {
      {"GET", "ftp://127.0.0.1/stage.txt", nullptr, nullptr, 0},
      {"GET", "file:///etc/passwd", nullptr, nullptr, 0},
      {"GET", "http://127.0.0.1/a b", nullptr, nullptr, 0},
      {"GET", "http://127.0.0.1/\n", nullptr, nullptr, 0},
      {"GET", "", nullptr, nullptr, 0},
      {"PATCH", "http://127.0.0.1/", nullptr, nullptr, 0},
      {"get", "http://127.0.0.1/", nullptr, nullptr, 0},
      {"GET", "http://127.0.0.1/", "key\r\nX-Other: 1", nullptr, 0},
      {"GET", "http://127.0.0.1/", nullptr, "{}", 2},
      {"POST", "http://127.0.0.1/", nullptr, nullptr, 5},
      {"POST", "http://127.0.0.1/", nullptr, "{}", -1},
      {"POST", "http://127.0.0.1/", nullptr, big, MaxNetRequestBody + 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StartNetRequest(c.method, c.url, c.key, c.body, c.bodySize, 1000), NetRefused)
        << c.method << " " << c.url;
  }
  int size = -1;
  for (int unknown : {0, -1, 1, INT_MAX}) {
    EXPECT_EQ(NetRequestStatus(unknown), NetRefused) << unknown;
    EXPECT_STREQ(NetAnswer(unknown, &size), "");
    EXPECT_EQ(size, 0);
    EndNetRequest(unknown);
  }
}
