// The browser backend's glue for input.cpp: key events by their code (the
// key's place on the keyboard) as DirectInput scan codes, the first game
// pad through the Gamepad API, and the window keys: the pause key (P unless
// the game names another) and Pause pause, F10
// switches the scaling, F11 and Alt+Enter full screen. The first key press
// or click also turns the sound on (browsers allow sound only after one)
// and enters a full screen chosen before.
mergeInto(LibraryManager.library, {
  $WebInput__deps: ['$Web', '$WebTouch'],
  $WebInput: {
    // Every known key (platform/key_names.h) by the browser's key code; a
    // test holds this map to that list.
    codes: {
      Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
      Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C,
      Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
      KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19,
      BracketLeft: 0x1A, BracketRight: 0x1B, Enter: 0x1C, ControlLeft: 0x1D, KeyA: 0x1E,
      KeyS: 0x1F, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24, KeyK: 0x25,
      KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A,
      Backslash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D, KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31,
      KeyM: 0x32, Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36,
      NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39, CapsLock: 0x3A, F1: 0x3B, F2: 0x3C,
      F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43, F10: 0x44,
      NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49,
      NumpadSubtract: 0x4A, Numpad4: 0x4B, Numpad5: 0x4C, Numpad6: 0x4D, NumpadAdd: 0x4E,
      Numpad1: 0x4F, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53,
      IntlBackslash: 0x56, F11: 0x57, F12: 0x58, F13: 0x64, F14: 0x65, F15: 0x66,
      KanaMode: 0x70, IntlRo: 0x73, Convert: 0x79, NonConvert: 0x7B, IntlYen: 0x7D,
      NumpadEqual: 0x8D, MediaTrackPrevious: 0x90, MediaTrackNext: 0x99, NumpadEnter: 0x9C,
      ControlRight: 0x9D, AudioVolumeMute: 0xA0, LaunchApp2: 0xA1, MediaPlayPause: 0xA2,
      MediaStop: 0xA4, AudioVolumeDown: 0xAE, AudioVolumeUp: 0xB0, BrowserHome: 0xB2,
      NumpadComma: 0xB3, NumpadDivide: 0xB5, PrintScreen: 0xB7, AltRight: 0xB8, Pause: 0xC5,
      Home: 0xC7, ArrowUp: 0xC8, PageUp: 0xC9, ArrowLeft: 0xCB, ArrowRight: 0xCD, End: 0xCF,
      ArrowDown: 0xD0, PageDown: 0xD1, Insert: 0xD2, Delete: 0xD3, MetaLeft: 0xDB,
      MetaRight: 0xDC, ContextMenu: 0xDD, Power: 0xDE, Sleep: 0xDF, BrowserSearch: 0xE5,
      BrowserFavorites: 0xE6, BrowserRefresh: 0xE7, BrowserStop: 0xE8, BrowserForward: 0xE9,
      BrowserBack: 0xEA, LaunchApp1: 0xEB, LaunchMail: 0xEC, MediaSelect: 0xED,
    },
    // Keys the page keeps from the browser (scrolling, its own full screen).
    kept: {
      ArrowUp: 1, ArrowDown: 1, ArrowLeft: 1, ArrowRight: 1, Space: 1, F10: 1, F11: 1,
      Enter: 1, Tab: 1, Backspace: 1, Pause: 1,
    },
    // (Made at start: a library's objects are copied into the program as text.)
    held: null,
    pressed: null,  // went down since the round began
    tapped: null,   // went down in the last round
    altHeld: false,
    padBits: 0,
    padPause: false,
    pauseCode: 0x19,     // P, unless the game names another key
    pausePadBit: 0x800,  // Start, unless the game names another button
    unlocked: false,
    typing: false,  // the game asks for typed text
    typed: '',

    // The first key press or click: sound on, and a full screen chosen before.
    gesture: function() {
      if (WebInput.unlocked) return;
      WebInput.unlocked = true;
      if (Module['spellrunUnlockAudio']) Module['spellrunUnlockAudio']();
      if (Web.wantFullScreen && !document.fullscreenElement) Web.toggleFullScreen();
    },

    keyDown: function(event) {
      var code = WebInput.codes[event.code];
      // The page asks whether to end: Escape ends, any other key goes back.
      if (Web.asking) {
        event.preventDefault();
        if (!event.repeat) Web.answer(event.code === 'Escape');
        if (event.code !== 'Escape' || code === undefined) return;
        WebInput.held[code] = 1;
        WebInput.pressed[code] = 1;
        return;
      }
      WebInput.altHeld = event.altKey;
      if (!event.repeat) {
        if (code === WebInput.pauseCode || event.code === 'Pause') Web.requestPause(1);
        if (event.code === 'F10') Web.fitToggles++;
        if (event.code === 'F11' || (event.altKey && (event.code === 'Enter' ||
                                                      event.code === 'NumpadEnter'))) {
          Web.toggleFullScreen();
        }
      }
      if (WebInput.kept[event.code]) event.preventDefault();
      WebInput.gesture();
      if (WebTouch.touches) WebTouch.keyUsed();
      // A character typed, as the keyboard's layout makes it (not a
      // shortcut); kept within bounds until the game takes it.
      if (WebInput.typing && !event.ctrlKey && !event.metaKey && [...event.key].length === 1 &&
          WebInput.typed.length < 256) {
        WebInput.typed += event.key;
      }
      if (code === undefined) return;
      WebInput.held[code] = 1;
      WebInput.pressed[code] = 1;
    },

    keyUp: function(event) {
      var code = WebInput.codes[event.code];
      WebInput.altHeld = event.altKey;
      if (code !== undefined) WebInput.held[code] = 0;
    },

    // A page that loses the focus hears no more key releases.
    releaseAll: function() {
      WebInput.held.fill(0);
      WebInput.altHeld = false;
    },

    // What kind of pad it is (platform.h's PadKind: none 0, raw 1, common 2,
    // PlayStation 3, Nintendo 4): raw without the standard mapping, else by
    // its maker's USB vendor id in its name ("Vendor: 054c" in Chrome,
    // "054c-" in Firefox).
    kindOf: function(pad) {
      if (!pad) return 0;
      if (pad.mapping !== 'standard') return 1;
      var maker = function(id) { return new RegExp('(^|[^0-9a-f])' + id + '([^0-9a-f]|$)', 'i'); };
      if (maker('054c').test(pad.id)) return 3;
      if (maker('057e').test(pad.id)) return 4;
      return 2;
    },

    // The first pad still there. A pad of the standard mapping gives the
    // same bits as a mapped pad on the desktop; any other is read raw:
    // directions from its first two axes, buttons 0 to 11 as bits 4 to 15.
    readPad: function() {
      var pads = navigator.getGamepads ? navigator.getGamepads() : [];
      var pad = null;
      for (var i = 0; i < pads.length && !pad; i++) {
        if (pads[i] && pads[i].connected) pad = pads[i];
      }
      WebInput.padConnected = !!pad;
      WebInput.padKind = WebInput.kindOf(pad);
      if (!pad) return 0;
      var down = function(i) {
        var b = pad.buttons[i];
        return b ? (typeof b === 'object' ? b.pressed : b > 0.5) : false;
      };
      var bits = 0, x = pad.axes[0] || 0, y = pad.axes[1] || 0;
      if (pad.axes.length >= 2) {
        if (x < -0.5) bits |= 2;
        if (x > 0.5) bits |= 4;
        if (y < -0.5) bits |= 8;
        if (y > 0.5) bits |= 1;
      }
      if (pad.mapping === 'standard') {
        // Standard buttons: A B X Y, shoulders, triggers, Back, Start,
        // stick presses, then the D-pad's up, down, left and right.
        var bitOf = [4, 5, 6, 7, 8, 9, 14, 15, 10, 11, 12, 13, 3, 0, 1, 2];
        for (var b = 0; b < bitOf.length; b++) {
          if (down(b)) bits |= 1 << bitOf[b];
        }
      } else {
        for (var r = 0; r < 12; r++) {
          if (down(r)) bits |= 1 << (4 + r);
        }
      }
      return bits;
    },
  },

  web_input_start__deps: ['$WebInput'],
  web_input_start: function() {
    WebInput.held = new Uint8Array(256);
    WebInput.pressed = new Uint8Array(256);
    WebInput.tapped = new Uint8Array(256);
    WebInput.releaseAll();
    WebInput.pressed.fill(0);
    WebInput.tapped.fill(0);
    WebInput.padBits = 0;
    WebInput.padPause = false;
    Web.listen(window, 'keydown', WebInput.keyDown, true);
    Web.listen(window, 'keyup', WebInput.keyUp, true);
    Web.listen(window, 'pointerdown', WebInput.gesture, true);
    Web.onGesture = WebInput.gesture;
    Web.pressEscape = function() { WebInput.pressed[0x01] = 1; };
    Web.listen(window, 'blur', WebInput.releaseAll);
  },

  web_set_typing__deps: ['$WebInput'],
  web_set_typing: function(on) {
    WebInput.typing = !!on;
    WebInput.typed = '';
  },

  web_take_typed__deps: ['$WebInput'],
  web_take_typed: function(out, size) {
    var text = WebInput.typed;
    WebInput.typed = '';
    stringToUTF8(text, out, size);
    return lengthBytesUTF8(text);
  },

  web_input_end__deps: ['$WebInput'],
  web_input_end: function() { WebInput.releaseAll(); },

  web_input_new_round__deps: ['$WebInput', '$WebTouch'],
  web_input_new_round: function() {
    WebInput.tapped.set(WebInput.pressed);
    WebInput.pressed.fill(0);
    WebInput.padBits = WebInput.readPad();
    // A pad that is there, or pressed, puts the touch controls away.
    if (WebTouch.touches && WebTouch.shown && (WebInput.padBits || WebInput.padConnected)) {
      WebTouch.keyUsed();
    }
    WebTouch.newRound();
    WebInput.padBits |= WebTouch.padBits();
    var pause = (WebInput.padBits & WebInput.pausePadBit) !== 0;
    if (pause && !WebInput.padPause) Web.requestPause(1);
    WebInput.padPause = pause;
  },

  web_set_pause_inputs__deps: ['$WebInput'],
  web_set_pause_inputs: function(keyCode, padButton) {
    WebInput.pauseCode = keyCode;
    WebInput.pausePadBit = 1 << padButton;
  },

  web_read_keys__deps: ['$WebInput'],
  web_read_keys: function(keys) {
    for (var i = 0; i < 256; i++) HEAP8[keys + i] = WebInput.held[i] | WebInput.tapped[i];
    // Alt+Enter switches full screen; the Enter of it is not game input.
    if (WebInput.altHeld) {
      HEAP8[keys + 0x1C] = 0;
      HEAP8[keys + 0x9C] = 0;
    }
  },

  web_read_pad__deps: ['$WebInput'],
  web_read_pad: function() { return WebInput.padBits; },

  web_read_pad_kind__deps: ['$WebInput'],
  web_read_pad_kind: function() { return WebInput.padKind || 0; },
});
