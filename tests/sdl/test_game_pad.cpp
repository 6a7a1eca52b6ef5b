// The real game-pad code against SDL's virtual pads: a pad SDL has a mapping
// for, a raw pad it has none for, pads unplugged and plugged in while the
// game runs, the bindings file turning pad bits into actions, and button
// taps shorter than a frame.
#include <vector>

#include "sdl_test.h"
#include "virtual_pad.h"

namespace {

constexpr int Down = 1 << 0, Left = 1 << 1, Right = 1 << 2, Up = 1 << 3;
constexpr int Bit(int n) { return 1 << n; }

constexpr Sint16 Half = 16384;
constexpr Sint16 Far = 30000;
constexpr Sint16 Near = 10000;  // not yet half-way

// A pad plugged in through SDL's virtual joystick driver.
struct VirtualPad {
  SDL_JoystickID id = -1;
  bool mapped = false;
};

enum InputKind { Button, Axis, Hat };

// One thing the player does with a pad, and the bits the game should read.
struct PadInput {
  const char* what;
  InputKind kind;
  int index;
  int value;
  int bits;
};

class GamePadTest : public RealPlatformTest {
 protected:
  void SetUp() override {
    RealPlatformTest::SetUp();
    // The dummy driver's window never has the focus, and SDL leaves the pads
    // of an unfocused program alone unless told otherwise.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    // A pad on the machine running the test would be the game's pad.
    if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a real game pad is plugged in";
  }
  void TearDown() override {
    RealPlatformTest::TearDown();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  // A pad SDL knows: the virtual driver maps the buttons and axes it offers.
  static VirtualPad PlugMapped() { return Plug(MappedPadDesc(0, 0, "Virtual mapped pad"), true); }

  // The same, made by a pad maker: SDL tells its layout from the USB ids.
  static VirtualPad PlugMade(Uint16 vendor, Uint16 product, const char* name) {
    return Plug(MappedPadDesc(vendor, product, name), true);
  }

  // A pad SDL has no mapping for: one hat, four axes, fourteen buttons.
  static VirtualPad PlugRaw() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 4;
    desc.nbuttons = 14;
    desc.nhats = 1;
    desc.name = "Virtual raw pad";
    return Plug(desc, false);
  }

  static VirtualPad Plug(const SDL_VirtualJoystickDesc& desc, bool mapped) {
    int device = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(device, 0) << SDL_GetError();
    EXPECT_EQ(SDL_IsGameController(device), mapped ? SDL_TRUE : SDL_FALSE);
    return {SDL_JoystickGetDeviceInstanceID(device), mapped};
  }

  static void Unplug(const VirtualPad& pad) {
    for (int device = 0; device < SDL_NumJoysticks(); device++) {
      if (SDL_JoystickGetDeviceInstanceID(device) == pad.id) {
        ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
        return;
      }
    }
    FAIL() << "pad " << pad.id << " is not plugged in";
  }

  // The pad as the game opened it; null while the game has not opened it.
  static SDL_Joystick* Opened(const VirtualPad& pad) { return SDL_JoystickFromInstanceID(pad.id); }

  // Whether the game reads this pad, and by which path.
  static bool ReadAsController(const VirtualPad& pad) {
    return SDL_GameControllerFromInstanceID(pad.id) != nullptr;
  }

  // Sets the state of a pad the game has opened; it arrives with the next
  // round of window messages.
  static void Set(const VirtualPad& pad, InputKind kind, int index, int value) {
    SDL_Joystick* joystick = Opened(pad);
    ASSERT_NE(joystick, nullptr) << "the game has not opened pad " << pad.id;
    int result = kind == Button ? SDL_JoystickSetVirtualButton(joystick, index, value)
                 : kind == Axis ? SDL_JoystickSetVirtualAxis(joystick, index, value)
                                : SDL_JoystickSetVirtualHat(joystick, index, value);
    ASSERT_EQ(result, 0) << SDL_GetError();
  }

  // A virtual trigger rests at the bottom of its range, not in the middle.
  static void RestTriggers(const VirtualPad& pad) {
    Set(pad, Axis, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    Set(pad, Axis, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
  }

  static int RestValue(const VirtualPad& pad, const PadInput& input) {
    bool trigger = pad.mapped && input.kind == Axis &&
                   (input.index == SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
                    input.index == SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    return trigger ? SDL_JOYSTICK_AXIS_MIN : input.kind == Hat ? SDL_HAT_CENTERED : 0;
  }

  // Each input alone: its bits while held, nothing once let go.
  void CheckInputs(const VirtualPad& pad, const std::vector<PadInput>& inputs) {
    for (const PadInput& input : inputs) {
      SCOPED_TRACE(input.what);
      Set(pad, input.kind, input.index, input.value);
      ASSERT_EQ(PumpMessages(), 0);
      EXPECT_EQ(ReadPadBits(1), input.bits);
      ASSERT_EQ(PumpMessages(), 0);
      EXPECT_EQ(ReadPadBits(1), input.bits) << "still held";
      Set(pad, input.kind, input.index, RestValue(pad, input));
      ASSERT_EQ(PumpMessages(), 0);
      ASSERT_EQ(PumpMessages(), 0);
      EXPECT_EQ(ReadPadBits(1), 0) << "let go";
    }
  }

  void StartWithPad(const VirtualPad& pad) {
    Start();
    ASSERT_NE(Opened(pad), nullptr) << "the game did not open the pad";
    if (pad.mapped) RestTriggers(pad);
    ASSERT_EQ(PumpMessages(), 0);
    ASSERT_EQ(PumpMessages(), 0);
    ASSERT_EQ(ReadPadBits(1), 0);
  }
};

TEST_F(GamePadTest, AMappedPadGivesTheDocumentedBits) {
  VirtualPad pad = PlugMapped();
  StartWithPad(pad);
  EXPECT_TRUE(ReadAsController(pad));
  CheckInputs(pad, {
                       {"D-pad down", Button, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1, Down},
                       {"D-pad left", Button, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1, Left},
                       {"D-pad right", Button, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1, Right},
                       {"D-pad up", Button, SDL_CONTROLLER_BUTTON_DPAD_UP, 1, Up},
                       {"A", Button, SDL_CONTROLLER_BUTTON_A, 1, Bit(4)},
                       {"B", Button, SDL_CONTROLLER_BUTTON_B, 1, Bit(5)},
                       {"X", Button, SDL_CONTROLLER_BUTTON_X, 1, Bit(6)},
                       {"Y", Button, SDL_CONTROLLER_BUTTON_Y, 1, Bit(7)},
                       {"left shoulder", Button, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 1, Bit(8)},
                       {"right shoulder", Button, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1, Bit(9)},
                       {"Back", Button, SDL_CONTROLLER_BUTTON_BACK, 1, Bit(10)},
                       {"Start", Button, SDL_CONTROLLER_BUTTON_START, 1, Bit(11)},
                       {"left stick press", Button, SDL_CONTROLLER_BUTTON_LEFTSTICK, 1, Bit(12)},
                       {"right stick press", Button, SDL_CONTROLLER_BUTTON_RIGHTSTICK, 1, Bit(13)},
                       {"Guide, left to the system", Button, SDL_CONTROLLER_BUTTON_GUIDE, 1, 0},
                       {"left stick left", Axis, SDL_CONTROLLER_AXIS_LEFTX, -Far, Left},
                       {"left stick right", Axis, SDL_CONTROLLER_AXIS_LEFTX, Far, Right},
                       {"left stick up", Axis, SDL_CONTROLLER_AXIS_LEFTY, -Far, Up},
                       {"left stick down", Axis, SDL_CONTROLLER_AXIS_LEFTY, Far, Down},
                       {"left stick nudged", Axis, SDL_CONTROLLER_AXIS_LEFTX, Near, 0},
                       {"right stick", Axis, SDL_CONTROLLER_AXIS_RIGHTX, Far, 0},
                       {"left trigger", Axis, SDL_CONTROLLER_AXIS_TRIGGERLEFT, Far, Bit(14)},
                       {"right trigger", Axis, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Far, Bit(15)},
                       {"right trigger brushed", Axis, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -Half, 0},
                   });
}

TEST_F(GamePadTest, ARawPadGivesItsHatAxesAndFirstTwelveButtons) {
  VirtualPad pad = PlugRaw();
  StartWithPad(pad);
  EXPECT_FALSE(ReadAsController(pad));
  std::vector<PadInput> inputs = {
      {"hat down", Hat, 0, SDL_HAT_DOWN, Down},
      {"hat left", Hat, 0, SDL_HAT_LEFT, Left},
      {"hat right", Hat, 0, SDL_HAT_RIGHT, Right},
      {"hat up", Hat, 0, SDL_HAT_UP, Up},
      {"hat left and up", Hat, 0, SDL_HAT_LEFTUP, Left | Up},
      {"axis 0 left", Axis, 0, -Far, Left},
      {"axis 0 right", Axis, 0, Far, Right},
      {"axis 1 up", Axis, 1, -Far, Up},
      {"axis 1 down", Axis, 1, Far, Down},
      {"axis 0 nudged", Axis, 0, -Near, 0},
      {"axis 2", Axis, 2, Far, 0},
      {"button 12, past the twelfth", Button, 12, 1, 0},
      {"button 13", Button, 13, 1, 0},
  };
  for (int b = 0; b < 12; b++) inputs.push_back({"a button", Button, b, 1, Bit(4 + b)});
  CheckInputs(pad, inputs);
}

// Each pad says what kind it is, so its buttons can be named as printed.
TEST_F(GamePadTest, EachPadSaysItsKindByItsLayout) {
  Start();
  EXPECT_EQ(ReadPadKind(1), PadNone) << "no pad yet";
  struct Case {
    const char* name;
    Uint16 vendor, product;
    int kind;
  };
  const Case cases[] = {
      {"Virtual mapped pad", 0, 0, PadCommon},
      {"Virtual Xbox One pad", 0x045e, 0x02ea, PadCommon},
      {"Virtual DualShock 4", 0x054c, 0x09cc, PadPlayStation},
      {"Virtual DualSense", 0x054c, 0x0ce6, PadPlayStation},
      {"Virtual Switch Pro pad", 0x057e, 0x2009, PadNintendo},
  };
  for (const Case& c : cases) {
    VirtualPad pad = PlugMade(c.vendor, c.product, c.name);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(ReadPadKind(1), c.kind) << c.name;
    EXPECT_EQ(ReadPadKind(2), PadNone) << "the game reads the first pad only";
    Unplug(pad);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(ReadPadKind(1), PadNone) << c.name << " pulled out";
  }
  VirtualPad raw = PlugRaw();
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(ReadPadKind(1), PadRaw);
  Unplug(raw);
}

TEST_F(GamePadTest, PadsComeAndGoWhileTheGameRuns) {
  Start();
  EXPECT_EQ(ReadPadBits(1), 0) << "no pad yet";

  VirtualPad mapped = PlugMapped();
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_NE(Opened(mapped), nullptr) << "a pad plugged in while playing is taken";
  RestTriggers(mapped);
  Set(mapped, Button, SDL_CONTROLLER_BUTTON_A, 1);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(ReadPadBits(1), Bit(4));

  // Pulled out with A held: nothing stays held.
  Unplug(mapped);
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(ReadPadBits(1), 0);

  VirtualPad raw = PlugRaw();
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_NE(Opened(raw), nullptr);
  EXPECT_FALSE(ReadAsController(raw));
  Set(raw, Button, 1, 1);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(ReadPadBits(1), Bit(5));
  Set(raw, Button, 1, 0);

  // A second pad waits while the first is still there ...
  VirtualPad second = PlugMapped();
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(Opened(second), nullptr);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(ReadPadBits(1), 0);

  // ... and takes over when the first goes.
  Unplug(raw);
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_NE(Opened(second), nullptr);
  EXPECT_TRUE(ReadAsController(second));
  RestTriggers(second);
  Set(second, Axis, SDL_CONTROLLER_AXIS_LEFTX, Far);
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(ReadPadBits(1), Right);

  Unplug(second);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(ReadPadBits(1), 0);
}

// The shipped bindings: 0,1,2,3,6,7,5,4,11 (down, left, right, up, ice, wind,
// fire, jump, spare).
TEST_F(GamePadTest, TheShippedBindingsTurnPadButtonsIntoActions) {
  ReadKeyConfig();
  VirtualPad pad = PlugMapped();
  StartWithPad(pad);
  struct Case {
    PadInput input;
    int32_t KeyConfig::*action;
  };
  const Case cases[] = {
      {{"A jumps", Button, SDL_CONTROLLER_BUTTON_A, 1, 0}, &KeyConfig::jump},
      {{"B casts fire", Button, SDL_CONTROLLER_BUTTON_B, 1, 0}, &KeyConfig::fire},
      {{"X casts ice", Button, SDL_CONTROLLER_BUTTON_X, 1, 0}, &KeyConfig::ice},
      {{"Y casts wind", Button, SDL_CONTROLLER_BUTTON_Y, 1, 0}, &KeyConfig::wind},
      {{"Start is the spare", Button, SDL_CONTROLLER_BUTTON_START, 1, 0}, &KeyConfig::spare},
      {{"D-pad left walks left", Button, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1, 0}, &KeyConfig::left},
      {{"stick right walks right", Axis, SDL_CONTROLLER_AXIS_LEFTX, Far, 0}, &KeyConfig::right},
      {{"D-pad up aims up", Button, SDL_CONTROLLER_BUTTON_DPAD_UP, 1, 0}, &KeyConfig::up},
      {{"stick down aims down", Axis, SDL_CONTROLLER_AXIS_LEFTY, Far, 0}, &KeyConfig::down},
  };
  int32_t KeyConfig::*const actions[] = {&KeyConfig::down, &KeyConfig::left, &KeyConfig::right,
                                         &KeyConfig::up,   &KeyConfig::ice,  &KeyConfig::wind,
                                         &KeyConfig::fire, &KeyConfig::jump, &KeyConfig::spare};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.what);
    Set(pad, c.input.kind, c.input.index, c.input.value);
    Pass();
    for (auto action : actions) {
      EXPECT_EQ(CheckStatePad(keyConfig.*action), action == c.action ? 1 : 0);
    }
    Pass();
    EXPECT_EQ(CheckStatePad(keyConfig.*c.action), 2) << "held: counts up";
    Set(pad, c.input.kind, c.input.index, 0);
    Pass();
    EXPECT_EQ(CheckStatePad(keyConfig.*c.action), 0);
  }
}

TEST_F(GamePadTest, ReboundActionsFollowTheFile) {
  // 0,1,2,3,8,14,15,9,11: ice on the left shoulder, wind and fire on the
  // triggers, jump on the right shoulder.
  SetDataRoot(SdlFixture("rebound").c_str());
  ReadKeyConfig();
  VirtualPad pad = PlugMapped();
  StartWithPad(pad);
  Set(pad, Axis, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, Far);
  Set(pad, Button, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 1);
  Pass();
  EXPECT_EQ(CheckStatePad(keyConfig.fire), 1);
  EXPECT_EQ(CheckStatePad(keyConfig.jump), 1);
  EXPECT_EQ(CheckStatePad(keyConfig.wind), 0);
  EXPECT_EQ(CheckStatePad(keyConfig.ice), 0);
  // B, which fires with the shipped file, now does nothing.
  Set(pad, Button, SDL_CONTROLLER_BUTTON_B, 1);
  Pass();
  EXPECT_EQ(padHold[5], 1);
  EXPECT_EQ(CheckStatePad(keyConfig.fire), 2);
  for (int32_t button : {keyConfig.down, keyConfig.left, keyConfig.right, keyConfig.up,
                         keyConfig.ice, keyConfig.wind, keyConfig.spare}) {
    EXPECT_EQ(CheckStatePad(button), 0);
  }
}

TEST_F(GamePadTest, TheKeyboardAndARawPadShareTheActions) {
  ReadKeyConfig();
  VirtualPad pad = PlugRaw();
  StartWithPad(pad);
  Set(pad, Button, 1, 1);  // raw button 1 is bit 5, B's bit: fire
  Pass();
  EXPECT_EQ(CheckStatePad(keyConfig.fire), 1);
  PushKey(SDL_SCANCODE_X, true);  // X on the keyboard jumps alongside
  Pass();
  EXPECT_EQ(CheckStatePad(keyConfig.fire), 2);
  EXPECT_EQ(CheckStatePad(keyConfig.jump), 1);
}

// SDL's own messages of a pad, as its driver would send them.
SDL_Event ControllerButton(SDL_JoystickID pad, int button, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  event.cbutton.which = pad;
  event.cbutton.button = static_cast<Uint8>(button);
  event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  return event;
}
SDL_Event JoystickButton(SDL_JoystickID pad, int button, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
  event.jbutton.which = pad;
  event.jbutton.button = static_cast<Uint8>(button);
  event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  return event;
}
SDL_Event JoystickHat(SDL_JoystickID pad, Uint8 value) {
  SDL_Event event{};
  event.type = SDL_JOYHATMOTION;
  event.jhat.which = pad;
  event.jhat.value = value;
  return event;
}
void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

// A press and release that both fall between two passes, sent as SDL's own
// pad messages: the game still sees the button down for one pass.
TEST_F(GamePadTest, ButtonTapsBetweenPassesAreNotLost) {
  ReadKeyConfig();
  VirtualPad mapped = PlugMapped();
  StartWithPad(mapped);
  Push(ControllerButton(mapped.id, SDL_CONTROLLER_BUTTON_B, true));
  Push(ControllerButton(mapped.id, SDL_CONTROLLER_BUTTON_B, false));
  Pass();
  EXPECT_EQ(CheckStatePad(keyConfig.fire), 1);
  Pass();
  EXPECT_EQ(CheckStatePad(keyConfig.fire), 0);

  // A message about another pad is not the game's pad.
  Push(ControllerButton(mapped.id + 100, SDL_CONTROLLER_BUTTON_B, true));
  Pass();
  EXPECT_EQ(CheckStatePad(keyConfig.fire), 0);

  Unplug(mapped);
  Pass();
  VirtualPad raw = PlugRaw();
  Pass();
  ASSERT_NE(Opened(raw), nullptr);
  Push(JoystickButton(raw.id, 0, true));  // bit 4: jump
  Push(JoystickButton(raw.id, 0, false));
  Push(JoystickHat(raw.id, SDL_HAT_LEFT));
  Push(JoystickHat(raw.id, SDL_HAT_CENTERED));
  Pass();
  EXPECT_EQ(CheckStatePad(keyConfig.jump), 1);
  EXPECT_EQ(CheckStatePad(keyConfig.left), 1);
  Pass();
  EXPECT_EQ(CheckStatePad(keyConfig.jump), 0);
  EXPECT_EQ(CheckStatePad(keyConfig.left), 0);
}

// Start pauses, held or tapped, on a mapped pad and as button 7 of a raw one;
// other buttons and other pads do not.
TEST_F(GamePadTest, StartAsksForAPause) {
  VirtualPad mapped = PlugMapped();
  StartWithPad(mapped);
  TakePauseRequest();
  Set(mapped, Button, SDL_CONTROLLER_BUTTON_START, 1);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(TakePauseRequest(), PauseToggle);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(TakePauseRequest(), PauseNone) << "held is not pressed again";
  Set(mapped, Button, SDL_CONTROLLER_BUTTON_START, 0);
  Set(mapped, Button, SDL_CONTROLLER_BUTTON_BACK, 1);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(TakePauseRequest(), PauseNone);
  Push(ControllerButton(mapped.id, SDL_CONTROLLER_BUTTON_START, true));
  Push(ControllerButton(mapped.id, SDL_CONTROLLER_BUTTON_START, false));
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(TakePauseRequest(), PauseToggle);
  Push(ControllerButton(mapped.id + 100, SDL_CONTROLLER_BUTTON_START, true));
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(TakePauseRequest(), PauseNone);

  Unplug(mapped);
  VirtualPad raw = PlugRaw();
  ASSERT_EQ(PumpMessages(), 0);
  ASSERT_NE(Opened(raw), nullptr);
  Set(raw, Button, 7, 1);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(TakePauseRequest(), PauseToggle);
  Set(raw, Button, 6, 1);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(TakePauseRequest(), PauseNone);
}

// The player may give pause another button: the platform is told which.
TEST_F(GamePadTest, TheButtonTheGameNamesAsksForAPause) {
  VirtualPad mapped = PlugMapped();
  StartWithPad(mapped);
  TakePauseRequest();
  SetPauseInputs(-1, 4);  // A; the key stays as it was
  Set(mapped, Button, SDL_CONTROLLER_BUTTON_START, 1);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(TakePauseRequest(), PauseNone);
  Set(mapped, Button, SDL_CONTROLLER_BUTTON_A, 1);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(TakePauseRequest(), PauseToggle);
  TapKey(SDL_SCANCODE_P);
  ASSERT_EQ(PumpMessages(), 0);
  EXPECT_EQ(TakePauseRequest(), PauseToggle);
  SetPauseInputs(KeyP, DefaultPausePadButton);
}

}  // namespace
