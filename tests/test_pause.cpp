// Pause: only in play, toggled by a pause request, set by a lost focus; a
// paused pass shows the play dimmed and changes no game state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_test.h"
#include "input/input.h"
#include "world/world.h"

namespace {

// Brings the game into running play and then drives pause requests through whole passes, checking
// the pause flag, the music, the drawn calls and the frame counter. The set-up taps the jump key
// to get past the title and walks right for 60 passes, so each test begins in ScenePlaying with
// the right key still held. A request is only queued by HeadlessRequestPause; its effect is looked
// at after the next Pass.
class PauseTest : public GameTest {
 protected:
  void SetUp() override {
    UseData("game");
    HeadlessSetRealTimeClock(true);
    ASSERT_EQ(GameStartUp(), 0);
    // Start the game and play a little: walking, clouds drifting, enemies about.
    for (int i = 0; i < 4; i++) {
      HeadlessSetKey(KeyX, i % 2);
      ASSERT_TRUE(Pass());
    }
    HeadlessReleaseAll();
    HeadlessSetKey(KeyRight, 1);
    for (int i = 0; i < 60; i++) ASSERT_TRUE(Pass());
    ASSERT_EQ(scene, ScenePlaying);
  }
};

TEST_F(PauseTest, APausedPassShowsThePlayDimmedAndChangesNothing) {
  HeadlessRequestPause(PauseToggle);
  HeadlessClearCalls();
  ASSERT_TRUE(Pass());
  EXPECT_EQ(paused, 1);
  EXPECT_EQ(HeadlessMusicPaused(), 1);
  EXPECT_EQ(CountCalls(OpMusicPause, stageMusic), 1);
  EXPECT_TRUE(Drew("ポーズ"));
  EXPECT_GT(CountCalls(OpBlit, backdropImage), 0) << "the play screen stays drawn";
  // One alpha-blended box covering the whole screen is enough, wherever it falls among the pass's
  // calls.
  bool dimmed = false;
  for (int i = 0; i < HeadlessCallCount(); i++) {
    const HeadlessCall& c = HeadlessCallAt(i);
    dimmed |= c.op == OpFillBox && c.x == 0 && c.y == 0 && c.x2 == ScreenWidth &&
              c.y2 == ScreenHeight && c.blendMode == BlendAlpha;
  }
  EXPECT_TRUE(dimmed);

  // Taken after the pass that paused, so the comparison covers just the passes spent paused.
  const std::vector<uint8_t> before = State();
  const int32_t frame = frameCount, clock = nowMs;
  for (int i = 0; i < 120; i++) {
    // The two keys change at different rates, so the 120 passes hold fresh presses of each, alone
    // and together.
    HeadlessSetKey(KeyS, i % 2);  // casting, jumping: nothing happens
    HeadlessSetKey(KeyX, i % 3 == 0);
    ASSERT_TRUE(Pass());
  }
  EXPECT_TRUE(State() == before) << "no game table changed while paused";
  EXPECT_EQ(frameCount, frame);
  EXPECT_EQ(nowMs, clock);

  HeadlessRequestPause(PauseToggle);
  ASSERT_TRUE(Pass());
  EXPECT_EQ(paused, 0);
  EXPECT_EQ(HeadlessMusicPaused(), 0);
  EXPECT_EQ(frameCount, frame + 1) << "the pass that resumes plays";
}

TEST_F(PauseTest, LosingTheFocusPausesAndNeverResumes) {
  HeadlessRequestPause(PauseFocusLost);
  ASSERT_TRUE(Pass());
  EXPECT_EQ(paused, 1);
  // A second loss of focus tells setting from toggling: a toggle would bring paused back to 0
  // here.
  HeadlessRequestPause(PauseFocusLost);
  ASSERT_TRUE(Pass());
  EXPECT_EQ(paused, 1);
  HeadlessSetKey(KeyEscape, 1);
  EXPECT_FALSE(Pass()) << "Escape still ends the game while paused";
}

TEST_F(PauseTest, OutsidePlayAPauseRequestDoesNothingAndIsNotKept) {
  // The game-over screen: the request is dropped, the screen runs on.
  health = 0;
  ASSERT_TRUE(Pass());
  ASSERT_EQ(scene, SceneGameOver);
  HeadlessRequestPause(PauseToggle);
  const int32_t frame = frameCount;
  ASSERT_TRUE(Pass());
  EXPECT_EQ(paused, 0);
  EXPECT_EQ(frameCount, frame + 1);
  HeadlessAdvanceClock(EndScreenMs + 1);
  ASSERT_TRUE(Pass());
  ASSERT_TRUE(Pass());
  ASSERT_EQ(scene, ScenePlaying);
  // One more pass in play, where a request kept from the game-over screen would take effect.
  ASSERT_TRUE(Pass());
  EXPECT_EQ(paused, 0) << "the request was not kept for the next play";
  EXPECT_EQ(CountCalls(OpMusicPause, -1) + CountCalls(OpMusicPause, stageMusic), 0);
}

}  // namespace
