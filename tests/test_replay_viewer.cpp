// Watching a replay: paused, stepped a pass at a time, played two or four
// passes a frame, by keys or by the pad, it goes through the replay's own
// passes and ends where it ends at one pass a frame; a replay watched at one
// pass a frame draws nothing of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/language.h"
#include "exchange/exchange.h"
#include "game_test.h"
#include "input/input.h"
#include "shell/options.h"

namespace {

// What the watcher does at a frame: a key or pad button down or up, or a
// press of the pause key (the pad's Start reaches the game the same way).
enum WatchDo { Press, Release, PadPress, PadRelease, PausePress };
struct WatchEvent {
  int frame;
  WatchDo what;
  int code;  // the key, or the pad's bit
};
struct Watcher {
  std::vector<WatchEvent> plan;
  std::vector<long long> passesAt;  // the replay's passes read before each frame
  int padBits = 0;
};

void WatchAtFrame(int frame, void* context) {
  Watcher* w = static_cast<Watcher*>(context);
  if (static_cast<int>(w->passesAt.size()) == frame) w->passesAt.push_back(ReplayPassesRun());
  for (const WatchEvent& e : w->plan) {
    if (e.frame != frame) continue;
    switch (e.what) {
      case Press: HeadlessSetKey(e.code, 1); break;
      case Release: HeadlessSetKey(e.code, 0); break;
      case PadPress: HeadlessSetPadBits(w->padBits |= 1 << e.code); break;
      case PadRelease: HeadlessSetPadBits(w->padBits &= ~(1 << e.code)); break;
      case PausePress: HeadlessRequestPause(PauseToggle); break;
    }
  }
}

// A tap: down at `frame`, up at the next (a press lasts one frame).
void PlanTap(std::vector<WatchEvent>* plan, int frame, WatchDo down, int code) {
  plan->push_back({frame, down, code});
  plan->push_back({frame + 1, down == Press ? Release : PadRelease, code});
}

struct Watched {
  uint32_t digest;
  int32_t frames;
  int presented;
  Watcher watcher;
};

class ReplayViewerTest : public GameTest {
 protected:
  void TearDown() override {
    StopReplay();
    WatchReplays(false);
    HeadlessSetFrameHook(nullptr, nullptr);
    loopAbove = {};
  }
  // A fresh program watching a replay, as the game is started with --replay.
  void Fresh(Language language) {
    ResetGameState();
    HeadlessReset();
    SetDataRoot(SPELLRUN_BUILD_DATA);
    SetLanguage(language);
    loopAbove = {ExchangePass, ExchangeDrawOverPlay, ExchangeDrawOverScene, ExchangeConfigured};
    WatchReplays(false);
  }
  Watched Watch(const std::string& replay, const std::vector<WatchEvent>& plan) {
    Fresh(LanguageJapanese);
    Watched w{};
    w.watcher.plan = plan;
    const std::string path = std::string(SPELLRUN_SOURCE_DIR) + "/tools/playtest/replays/" + replay;
    char error[256] = "";
    EXPECT_TRUE(StartPlayback(path.c_str(), error, sizeof error)) << error;
    HeadlessSetFrameHook(WatchAtFrame, &w.watcher);
    EXPECT_EQ(RunGame(nullptr), 0);
    HeadlessSetFrameHook(nullptr, nullptr);
    w.digest = PlayDigest();
    w.frames = frameCount;
    w.presented = HeadlessFramesPresented();
    return w;
  }
};

// Every way of watching goes through the same passes to the same end.
TEST_F(ReplayViewerTest, AReplayWatchedAnyWayEndsWhereItEndsAtOnePassAFrame) {
  std::vector<WatchEvent> fourFold, pausedAndStepped, byPad;
  PlanTap(&fourFold, 5, Press, KeyUp);
  PlanTap(&fourFold, 8, Press, KeyUp);
  PlanTap(&fourFold, 12, Press, KeyUp);  // four is the fastest
  // Paused in play, stepped by taps of →, then → held, resumed at 2x.
  pausedAndStepped.push_back({40, PausePress, 0});
  for (int i = 0; i < 10; i++) PlanTap(&pausedAndStepped, 50 + 3 * i, Press, KeyRight);
  pausedAndStepped.push_back({90, Press, KeyRight});
  pausedAndStepped.push_back({190, Release, KeyRight});
  PlanTap(&pausedAndStepped, 200, Press, KeyUp);
  pausedAndStepped.push_back({210, PausePress, 0});
  PlanTap(&pausedAndStepped, 400, Press, KeyDown);
  // The pad alone: ↑ twice, Start, → steps, ↓, Start.
  PlanTap(&byPad, 5, PadPress, 3);
  PlanTap(&byPad, 7, PadPress, 3);
  byPad.push_back({60, PausePress, 0});
  for (int i = 0; i < 5; i++) PlanTap(&byPad, 70 + 3 * i, PadPress, 2);
  PlanTap(&byPad, 100, PadPress, 0);
  byPad.push_back({110, PausePress, 0});

  for (const char* replay : {"stage1.txt", "stage4.txt"}) {
    SCOPED_TRACE(replay);
    const Watched plain = Watch(replay, {});
    ASSERT_GT(plain.frames, 600);
    EXPECT_EQ(plain.presented, plain.frames) << "one pass a frame";
    struct Case {
      const char* name;
      const std::vector<WatchEvent>& plan;
    } cases[] = {{"4x", fourFold}, {"paused and stepped", pausedAndStepped}, {"pad", byPad}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const Watched w = Watch(replay, c.plan);
      EXPECT_EQ(w.digest, plain.digest);
      EXPECT_EQ(w.frames, plain.frames);
      const std::vector<long long>& at = w.watcher.passesAt;
      if (&c.plan == &fourFold) {
        EXPECT_LT(w.presented, plain.frames / 4 + 20) << "four passes a frame from frame 13";
        EXPECT_EQ(at[40] - at[30], 40);
      } else if (&c.plan == &pausedAndStepped) {
        EXPECT_EQ(at[49], at[42]) << "paused: no pass";
        EXPECT_EQ(at[80] - at[50], 10) << "a pass for each tap of →";
        // Held, it goes on a pass at a time after a moment, ten a second.
        EXPECT_EQ(at[119] - at[91], 0);
        EXPECT_GT(at[190] - at[91], 8);
        EXPECT_LT(at[190] - at[91], 20);
        EXPECT_EQ(at[260] - at[240], 40) << "resumed at two a frame";
        EXPECT_EQ(at[440] - at[420], 20) << "back at one a frame";
      } else {
        EXPECT_EQ(at[50] - at[40], 40) << "↑ twice on the pad: four a frame";
        EXPECT_EQ(at[90] - at[70], 5) << "→ of the pad steps";
        EXPECT_EQ(at[130] - at[120], 20) << "↓ of the pad: two a frame";
      }
    }
  }
}

// At one pass a frame nothing is drawn over the replay; paused or faster, a
// line says how to step, change the speed and go on, in the player's
// language, naming the player's pause key, or the pad's pause button while
// the pad is in use.
TEST_F(ReplayViewerTest, TheLineSaysHowToWatchOnlyWhilePausedOrFaster) {
  auto lineDrawn = [] {
    for (int i = 0; i < HeadlessCallCount(); i++) {
      const HeadlessCall& c = HeadlessCallAt(i);
      if (c.op == OpText && c.text == replayViewer.line) return true;
    }
    return false;
  };
  struct Case {
    Language language;
    int pauseKey;               // bound instead of P; -1 for P
    bool byPad;                 // the speed changed on the pad: the pad's button is named
    const char *paused, *fast;  // %s: the pause key or button
  } cases[] = {
      {LanguageJapanese, -1, false, "Ⅱ 1x  → 1 パス進む  %s 再開  ↑↓ 速さ",
       "▶ 2x  ↑↓ 速さ  %s 一時停止"},
      {LanguageEnglish, KeyQ, false, "Ⅱ 1x  → one pass  %s go on  ↑↓ speed",
       "▶ 2x  ↑↓ speed  %s pause"},
      {LanguageJapanese, -1, true, nullptr, "▶ 2x  ↑↓ 速さ  %s 一時停止"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fast);
    Fresh(c.language);
    const std::string path =
        std::string(SPELLRUN_SOURCE_DIR) + "/tools/playtest/replays/stage2.txt";
    char error[256] = "";
    ASSERT_TRUE(StartPlayback(path.c_str(), error, sizeof error)) << error;
    ASSERT_EQ(GameStartUp(), 0);
    if (c.pauseKey > 0) {
      ASSERT_TRUE(BindKey(BindPause, c.pauseKey));
    }
    BeginAtStage(PlaybackHeader().startStage);
    for (int i = 0; i < 30; i++) ASSERT_TRUE(Pass());
    HeadlessClearCalls();
    ASSERT_TRUE(Pass());
    EXPECT_FALSE(lineDrawn()) << "the replay as it always was";
    char expected[256];
    if (c.paused) {
      HeadlessRequestPause(PauseToggle);
      HeadlessClearCalls();
      ASSERT_TRUE(Pass());
      EXPECT_TRUE(lineDrawn()) << "paused, it says how to step at once";
      snprintf(expected, sizeof expected, c.paused, c.pauseKey > 0 ? KeyName(c.pauseKey) : "P");
      EXPECT_STREQ(replayViewer.line, expected);
      HeadlessRequestPause(PauseToggle);
      ASSERT_TRUE(Pass());
      EXPECT_EQ(paused, 0) << "and goes on";
    }
    if (c.byPad) {
      HeadlessSetPadKind(PadCommon);
      HeadlessSetPadBits(1 << 3);
    } else {
      HeadlessSetKey(KeyUp, 1);
    }
    ASSERT_TRUE(Pass());
    HeadlessSetPadBits(0);
    HeadlessSetKey(KeyUp, 0);
    HeadlessClearCalls();
    ASSERT_TRUE(Pass());
    EXPECT_TRUE(lineDrawn());
    char pad[64] = "";
    if (c.byPad) {
      ASSERT_NE(PromptPad(), PadNone) << "the pad is in use";
      PadButtonLabel(BoundPadButton(BindPause), PromptPad(), true, pad, sizeof pad);
    }
    snprintf(expected, sizeof expected, c.fast,
             c.byPad          ? pad
             : c.pauseKey > 0 ? KeyName(c.pauseKey)
                              : "P");
    EXPECT_STREQ(replayViewer.line, expected);
    StopReplay();
    RestoreDefaultKeys();
  }
}

}  // namespace
