// The page's touch controls press the keys the game names for its actions
// (platform/web/touch.*): each control gives exactly the action its key
// gives, with the designed keys and with keys of the player's own, and
// several at once give all of theirs. The game tells the platform its keys
// (SetActionKeys); the headless platform keeps what it was told.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "input/input.h"
#include "platform/headless/headless.h"
#include "platform/web/touch.h"
#include "shell/game.h"

namespace {

struct Keys {
  char bytes[KeyCount];
};

// What the game has told the platform, as the page's backend keeps it.
std::vector<int> ToldKeys() {
  std::vector<int> keys(PlayerActionKeyCount);
  for (int i = 0; i < PlayerActionKeyCount; i++) keys[i] = HeadlessActionKey(i);
  return keys;
}

uint16_t ActionsOfTouch(uint32_t held) {
  Keys keys = {};
  const std::vector<int> told = ToldKeys();
  PressTouchedKeys(held, told.data(), keys.bytes);
  return ActionsOfKeys(keys.bytes);
}

uint16_t ActionsOfKey(int key) {
  Keys keys = {};
  keys.bytes[key] = 1;
  return ActionsOfKeys(keys.bytes);
}

struct Binding {
  const char* what;
  std::vector<std::pair<int32_t, int32_t>> binds;  // bindable, key
};

class TouchControls : public ::testing::TestWithParam<Binding> {
 protected:
  void SetUp() override {
    ResetGameState();
    HeadlessReset();
    RestoreDefaultKeys();
    for (const auto& [bindable, key] : GetParam().binds) ASSERT_TRUE(BindKey(bindable, key));
  }
};

TEST_P(TouchControls, EachSetsExactlyTheActionItsKeySets) {
  uint16_t all = 0;
  for (int control = 0; control < TouchControlCount; control++) {
    const uint16_t byKey = ActionsOfKey(BoundKey(control));
    SCOPED_TRACE(testing::Message() << "control " << control << ", key " << BoundKey(control));
    EXPECT_EQ(byKey, actionKeys[control].action) << "the action's own key";
    EXPECT_EQ(ActionsOfTouch(1u << control), byKey);
    all |= byKey;
  }
  EXPECT_EQ(ActionsOfTouch((1u << TouchControlCount) - 1), all) << "every finger at once";
  EXPECT_EQ(ActionsOfTouch(1u << TouchRight | 1u << TouchJump | 1u << TouchFire),
            ActRight | ActJump | ActFire)
      << "walk, jump and cast together";
  EXPECT_EQ(ActionsOfTouch(0), 0);
  EXPECT_EQ(ActionsOfTouch(1u << TouchControlCount), 0) << "a bit beyond the controls";
}

INSTANTIATE_TEST_SUITE_P(Keys, TouchControls,
                         ::testing::Values(Binding{"designed", {}},
                                           Binding{"own",
                                                   {{BindJump, KeySpace},
                                                    {BindFire, KeyX},
                                                    {BindLeft, 0x1E /* A */},
                                                    {BindIce, KeyRight}}}),
                         [](const testing::TestParamInfo<Binding>& info) {
                           return std::string(info.param.what);
                         });

TEST(TouchControlKeys, AKeyOutsideTheKeyboardPressesNothing) {
  Keys keys = {};
  const int told[PlayerActionKeyCount] = {-1, KeyCount, 300, KeyUp, -5, KeyS, KeyC, KeyZ};
  PressTouchedKeys(0xFF, told, keys.bytes);
  Keys expected = {};
  expected.bytes[KeyUp] = expected.bytes[KeyS] = expected.bytes[KeyC] = expected.bytes[KeyZ] = 1;
  EXPECT_EQ(memcmp(keys.bytes, expected.bytes, KeyCount), 0);
  PressTouchedKeys(0xFF, nullptr, keys.bytes);  // nothing told yet: nothing pressed, no crash
}

}  // namespace
