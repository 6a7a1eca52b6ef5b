// Every key the game knows, once: its DirectInput scan code (the game's key
// codes: platform.h's KeyCode names those the game itself asks about) and its
// name. Each backend maps its own keys onto these codes (platform/sdl/
// input.cpp by SDL's scan code, platform/web/js/input.js by the browser's key
// code); a test holds each backend's map to this list, so that none maps a
// key the list lacks or misses one. The names are the player's (the settings
// file, the options screen, the editor's help), but for the desktop's own
// keys (media and system keys, F13 and beyond): the game reads them, the
// desktop often takes them, and the player never binds them.
#pragma once

#include <cstdint>

struct KnownKey {
  uint8_t code;  // DirectInput scan code
  const char* name;
  bool players = true;  // the player may name and bind it
  // What it types where the game takes text (the editor's names and
  // facts), as a US keyboard has it: without Shift, then with it; 0 where
  // it types nothing.
  char plain = 0, shifted = 0;
};

// clang-format off
inline constexpr KnownKey knownKeys[] = {
    {0x01, "Escape"}, {0x02, "1", true, '1', '!'}, {0x03, "2", true, '2', '@'},
    {0x04, "3", true, '3', '#'}, {0x05, "4", true, '4', '$'}, {0x06, "5", true, '5', '%'},
    {0x07, "6", true, '6', '^'}, {0x08, "7", true, '7', '&'}, {0x09, "8", true, '8', '*'},
    {0x0A, "9", true, '9', '('}, {0x0B, "0", true, '0', ')'}, {0x0C, "Minus", true, '-', '_'},
    {0x0D, "Equals", true, '=', '+'}, {0x0E, "Backspace"}, {0x0F, "Tab"},
    {0x10, "Q", true, 'q', 'Q'}, {0x11, "W", true, 'w', 'W'}, {0x12, "E", true, 'e', 'E'},
    {0x13, "R", true, 'r', 'R'}, {0x14, "T", true, 't', 'T'}, {0x15, "Y", true, 'y', 'Y'},
    {0x16, "U", true, 'u', 'U'}, {0x17, "I", true, 'i', 'I'}, {0x18, "O", true, 'o', 'O'},
    {0x19, "P", true, 'p', 'P'}, {0x1A, "LeftBracket", true, '[', '{'},
    {0x1B, "RightBracket", true, ']', '}'}, {0x1C, "Enter"}, {0x1D, "LeftControl"},
    {0x1E, "A", true, 'a', 'A'}, {0x1F, "S", true, 's', 'S'}, {0x20, "D", true, 'd', 'D'},
    {0x21, "F", true, 'f', 'F'}, {0x22, "G", true, 'g', 'G'}, {0x23, "H", true, 'h', 'H'},
    {0x24, "J", true, 'j', 'J'}, {0x25, "K", true, 'k', 'K'}, {0x26, "L", true, 'l', 'L'},
    {0x27, "Semicolon", true, ';', ':'}, {0x28, "Apostrophe", true, '\'', '"'}, {0x29, "Grave"},
    {0x2A, "LeftShift"}, {0x2B, "Backslash"}, {0x2C, "Z", true, 'z', 'Z'},
    {0x2D, "X", true, 'x', 'X'}, {0x2E, "C", true, 'c', 'C'}, {0x2F, "V", true, 'v', 'V'},
    {0x30, "B", true, 'b', 'B'}, {0x31, "N", true, 'n', 'N'}, {0x32, "M", true, 'm', 'M'},
    {0x33, "Comma", true, ',', '<'}, {0x34, "Period", true, '.', '>'},
    {0x35, "Slash", true, '/', '?'}, {0x36, "RightShift"}, {0x37, "KeypadMultiply"},
    {0x38, "LeftAlt"}, {0x39, "Space", true, ' ', ' '}, {0x3A, "CapsLock"}, {0x3B, "F1"},
    {0x3C, "F2"}, {0x3D, "F3"}, {0x3E, "F4"}, {0x3F, "F5"}, {0x40, "F6"}, {0x41, "F7"},
    {0x42, "F8"}, {0x43, "F9"}, {0x44, "F10"}, {0x45, "NumLock"}, {0x46, "ScrollLock"},
    {0x47, "Keypad7"}, {0x48, "Keypad8"}, {0x49, "Keypad9"}, {0x4A, "KeypadMinus"},
    {0x4B, "Keypad4"}, {0x4C, "Keypad5"}, {0x4D, "Keypad6"}, {0x4E, "KeypadPlus"},
    {0x4F, "Keypad1"}, {0x50, "Keypad2"}, {0x51, "Keypad3"}, {0x52, "Keypad0"},
    {0x53, "KeypadPeriod"}, {0x56, "AngleBracket"}, {0x57, "F11"}, {0x58, "F12"},
    {0x64, "F13", false}, {0x65, "F14", false}, {0x66, "F15", false}, {0x70, "Kana"}, {0x73, "Ro"},
    {0x79, "Henkan"}, {0x7B, "Muhenkan"}, {0x7D, "Yen"}, {0x8D, "KeypadEquals"},
    {0x90, "PreviousTrack", false}, {0x99, "NextTrack", false}, {0x9C, "KeypadEnter"},
    {0x9D, "RightControl"}, {0xA0, "Mute", false}, {0xA1, "Calculator", false},
    {0xA2, "PlayPause", false}, {0xA4, "MediaStop", false}, {0xAE, "VolumeDown", false},
    {0xB0, "VolumeUp", false}, {0xB2, "WebHome", false}, {0xB3, "KeypadComma"},
    {0xB5, "KeypadDivide"}, {0xB7, "PrintScreen", false}, {0xB8, "RightAlt"}, {0xC5, "Pause"},
    {0xC7, "Home"}, {0xC8, "Up"}, {0xC9, "PageUp"}, {0xCB, "Left"}, {0xCD, "Right"}, {0xCF, "End"},
    {0xD0, "Down"}, {0xD1, "PageDown"}, {0xD2, "Insert"}, {0xD3, "Delete"},
    {0xDB, "LeftWindows", false}, {0xDC, "RightWindows", false}, {0xDD, "Menu"},
    {0xDE, "Power", false}, {0xDF, "Sleep", false}, {0xE5, "WebSearch", false},
    {0xE6, "WebFavorites", false}, {0xE7, "WebRefresh", false}, {0xE8, "WebStop", false},
    {0xE9, "WebForward", false}, {0xEA, "WebBack", false}, {0xEB, "MyComputer", false},
    {0xEC, "Mail", false}, {0xED, "MediaSelect", false},
};
// clang-format on
inline constexpr int KnownKeyCount = sizeof knownKeys / sizeof knownKeys[0];
