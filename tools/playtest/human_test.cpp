// The human model's rules: which plans a person could play, and how a
// person's timing changes one.
#include "tools/playtest/human.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Keys per frame from runs of (keys, frames).
std::vector<uint8_t> Plan(std::initializer_list<std::pair<uint8_t, int>> runs) {
  std::vector<uint8_t> keys;
  for (auto [bits, frames] : runs) keys.insert(keys.end(), frames, bits);
  return keys;
}

// The frames at which `bit` goes down (down = true) or up.
std::vector<int> Edges(const std::vector<uint8_t>& keys, uint8_t bit, bool down) {
  std::vector<int> edges;
  bool before = false;
  for (int t = 0; t < static_cast<int>(keys.size()); t++) {
    bool now = (keys[t] & bit) != 0;
    if (now != before && now == down) edges.push_back(t);
    before = now;
  }
  return edges;
}

TEST(HumanPlan, KeysChangeAtMostEveryEightFrames) {
  const struct {
    std::vector<uint8_t> keys;
    bool human;
  } cases[] = {
      {Plan({{BitRight, 40}}), true},
      {Plan({{0, 8}, {BitRight, 8}, {BitRight | BitJump, 8}, {BitRight, 30}}), true},
      {Plan({{BitRight, 10}, {BitRight | BitFire, 7}, {BitRight, 20}}), false},
      // A change at the first frame counts: the keys were all up before it.
      {Plan({{BitRight, 7}, {BitRight | BitJump, 20}}), false},
      {Plan({{0, 3}, {BitRight, 20}}), true},
      // Holding other keys through a one-key change is still a change.
      {Plan({{BitRight | BitJump, 12}, {BitRight | BitIce, 5}, {BitRight, 9}}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HumanPlanFault(c.keys).empty(), c.human);
  }
}

TEST(HumanPlan, JitterMovesEveryEdgeByAtMostTwoFramesAndKeepsPressesLong) {
  // A walk with jumps and casts, every change 8 frames after the one before.
  const std::vector<uint8_t> plan = Plan({{0, 2},
                                          {BitRight, 30},
                                          {BitRight | BitJump, 8},
                                          {BitRight, 8},
                                          {BitRight | BitFire, 8},
                                          {BitRight | BitIce, 8},
                                          {BitJump, 8},
                                          {0, 8},
                                          {BitRight, 40}});
  for (int run = 0; run < 200; run++) {
    std::vector<uint8_t> keys = JitterPlan(plan, JitterSeed, run);
    ASSERT_EQ(keys.size(), plan.size() + HumanTailFrames);
    // The plan's last keys are held on.
    for (size_t t = plan.size(); t < keys.size(); t++) {
      EXPECT_EQ(keys[t], plan.back());
    }
    for (int b = 0; b < 8; b++) {
      const uint8_t bit = static_cast<uint8_t>(1 << b);
      std::vector<int> wantDown = Edges(plan, bit, true), gotDown = Edges(keys, bit, true);
      std::vector<int> wantUp = Edges(plan, bit, false), gotUp = Edges(keys, bit, false);
      ASSERT_EQ(gotDown.size(), wantDown.size());
      ASSERT_EQ(gotUp.size(), wantUp.size());
      // Shortening a press to 4 frames would take both its ends 2 frames
      // inwards; its release then waits until it has lasted 6, which is still
      // within 2 frames of the plan.
      for (size_t i = 0; i < gotDown.size(); i++) {
        EXPECT_LE(std::abs(gotDown[i] - wantDown[i]), HumanJitter);
        if (i < gotUp.size()) {
          EXPECT_GE(gotUp[i] - gotDown[i], HumanMinPress);
        }
      }
      for (size_t i = 0; i < gotUp.size(); i++) {
        EXPECT_LE(std::abs(gotUp[i] - wantUp[i]), HumanJitter);
      }
    }
  }
}

TEST(HumanPlan, JitterIsFixedBySeedAndRun) {
  const std::vector<uint8_t> plan =
      Plan({{0, 2}, {BitRight, 20}, {BitRight | BitJump, 8}, {BitRight, 20}});
  EXPECT_EQ(JitterPlan(plan, JitterSeed, 3), JitterPlan(plan, JitterSeed, 3));
  int differing = 0;
  for (int run = 1; run < 20; run++)
    differing += JitterPlan(plan, JitterSeed, run) != JitterPlan(plan, JitterSeed, 0);
  EXPECT_GT(differing, 10);
  // Every shift from -2 to +2 turns up.
  std::vector<bool> seen(2 * HumanJitter + 1);
  for (int run = 0; run < 100; run++) {
    int at = Edges(JitterPlan(plan, JitterSeed, run), BitJump, true)[0];
    seen[at - 22 + HumanJitter] = true;
  }
  for (bool s : seen) {
    EXPECT_TRUE(s);
  }
}

// The search adds a chunk of frames to a plan at a time and plays only the
// new frames of each jittered copy, from a cursor: they must be the frames
// the whole plan so far gives. Plans of every sort: a person's, one whose
// keys change every frame (each press pushed later and later by the rule
// of its least length, far past the chunk it was made in), and random ones,
// in chunks of the search's 12 frames and of other sizes.
TEST(HumanPlan, JitterOneChunkAtATimeGivesTheKeysOfTheWholePlan) {
  std::vector<std::vector<uint8_t>> plans;
  plans.push_back(Plan({{0, 2},
                        {BitRight, 30},
                        {BitRight | BitJump, 8},
                        {BitRight, 8},
                        {BitRight | BitFire, 8},
                        {BitJump, 8},
                        {0, 8},
                        {BitRight, 40}}));
  std::vector<uint8_t> flicker;
  for (int t = 0; t < 400; t++) flicker.push_back(t % 2 ? BitJump | BitRight : BitFire);
  plans.push_back(flicker);
  uint32_t seed = 99;
  for (int p = 0; p < 20; p++) {
    std::vector<uint8_t> plan;
    while (plan.size() < 300) {
      seed = seed * 1103515245u + 12345u;
      plan.insert(plan.end(), 1 + (seed >> 8) % (p < 10 ? 12 : 3),
                  static_cast<uint8_t>(seed >> 20));
    }
    plans.push_back(plan);
  }
  for (size_t p = 0; p < plans.size(); p++) {
    for (int chunk : {12, 1, 5, 64, 100}) {
      for (int run : {-1, 0, 7}) {
        JitterCursor cursor;
        for (size_t length = chunk; length <= plans[p].size(); length += chunk) {
          const std::vector<uint8_t> plan(plans[p].begin(), plans[p].begin() + length);
          std::vector<uint8_t> whole = JitterPlan(plan, JitterSeed, run);
          whole.resize(length);
          const std::vector<uint8_t> want(whole.end() - chunk, whole.end());
          ASSERT_EQ(JitterNext(cursor, plan, JitterSeed, run), want)
              << "plan " << p << ", chunks of " << chunk << ", run " << run << ", frames "
              << length - chunk << " to " << length;
        }
      }
    }
  }
}

}  // namespace
