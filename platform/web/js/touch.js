// The browser backend's glue for the touch controls: on a device with touch,
// until a key or a pad is used, a direction pad and four buttons (jump,
// fire, wind, ice) are drawn half transparent over the picture, with a
// pause and a menu button at the top left. Every finger counts at once (walk,
// jump and cast together). Each control's touch area is larger than its
// drawing, and the pad's directions and the buttons share their areas
// without a gap: a finger on the pad's side presses the direction it points
// from the pad's centre (a diagonal presses two), one on the buttons' side
// the nearest button, and a finger that slides on moves with it. A tap on
// the picture elsewhere is a tap of jump (it starts the game on the title
// and chooses a row in the menus, as the jump key does).
//
// What a control presses is an action's key (touch.h), read with the
// keyboard; the pause button asks for a pause as P does, the menu button
// is the pad's Back (it opens the options on the title and the pause screen
// and goes back in them). No swipe, pinch, double tap or long press
// reaches the browser: the page never scrolls, zooms or goes back.
mergeInto(LibraryManager.library, {
  $WebTouch__deps: ['$Web', '$WebMouse'],
  $WebTouch: {
    // Bits of the mask: left, right, up, down, jump, fire, wind, ice (touch.h).
    Left: 1, Right: 2, Up: 4, Down: 8, Jump: 16, Fire: 32, Wind: 64, Ice: 128,
    BackPadBit: 1 << 10,
    overlay: null,
    shown: false,
    used: false,       // a key or a pad was used: the controls stay away until a touch
    size: 1,           // the player's choice: 0.75 to 1.5
    mirrored: false,   // left-handed: the pad on the right, the buttons on the left
    menu: false,       // a screen of rows is up: only pause and menu are drawn
    touches: null,     // identifier -> what it presses: {bits, back, pause}
    pressed: 0,        // pressed since the round began
    tapped: 0,         // pressed in the last round
    backPressed: 0,
    backTapped: 0,
    layoutOf: null,    // the controls' places, in CSS pixels of the viewport

    // Whether the device has touch at all.
    hasTouch: function() { return navigator.maxTouchPoints > 0 || 'ontouchstart' in window; },

    // Where everything is, for the viewport's size and the player's choices.
    place: function() {
      var width = window.innerWidth, height = window.innerHeight;
      // Room for the pad, the buttons and a gap between them across the
      // page, whichever way it is held.
      // A larger size grows only as far as the page has room for.
      var unit = Math.min(Math.min(width / 1.15, height, 600) * WebTouch.size, width / 1.15,
                          height / 0.8);
      var margin = 0.05 * unit;
      var pad = {r: 0.19 * unit};
      var button = 0.085 * unit, apart = 0.19 * unit;
      var padX = margin + pad.r, buttonsX = width - margin - apart - button;
      if (WebTouch.mirrored) {
        padX = width - padX;
        buttonsX = width - buttonsX;
      }
      pad.x = padX;
      pad.y = height - margin - pad.r;
      var buttonsY = height - margin - apart - button;
      var buttons = [
        {bit: WebTouch.Jump, x: buttonsX, y: buttonsY + apart, name: 'jump'},
        {bit: WebTouch.Fire, x: buttonsX + apart, y: buttonsY, name: 'fire'},
        {bit: WebTouch.Wind, x: buttonsX, y: buttonsY - apart, name: 'wind'},
        {bit: WebTouch.Ice, x: buttonsX - apart, y: buttonsY, name: 'ice'},
      ];
      var top = {r: 0.06 * unit, y: margin + 0.06 * unit};
      // Top left, away from the page's own buttons at the top right.
      var pause = {x: margin + top.r, y: top.y, r: top.r};
      var menu = {x: margin + 3.8 * top.r, y: top.y, r: top.r};
      // Below the page's own buttons where they reach that far (an upright phone).
      var corner = document.getElementById('corner');
      var c = corner ? corner.getBoundingClientRect() : null;
      if (c && c.width > 0 && c.left < menu.x + menu.r + 4 && c.bottom + 4 > top.y - top.r) {
        pause.y = menu.y = c.bottom + 4 + top.r;
      }
      // The pad's and the buttons' areas meet halfway between the pad's
      // edge and the nearest button's, below the page's top quarter.
      var padEdge = WebTouch.mirrored ? pad.x - pad.r : pad.x + pad.r;
      var buttonEdge = WebTouch.mirrored ? buttonsX + apart + button : buttonsX - apart - button;
      WebTouch.layoutOf = {width: width, height: height, pad: pad, button: button, buttons: buttons,
                           pause: pause, menu: menu, split: (padEdge + buttonEdge) / 2,
                           areaTop: 0.25 * height};
      return WebTouch.layoutOf;
    },

    // What a finger at (x, y) presses.
    at: function(x, y) {
      var l = WebTouch.layoutOf || WebTouch.place();
      var near = function(c, reach) { return Math.hypot(x - c.x, y - c.y) <= reach; };
      if (near(l.pause, 1.6 * l.pause.r)) return {bits: 0, pause: true};
      if (near(l.menu, 1.6 * l.menu.r)) return {bits: 0, back: true};
      if (WebTouch.menu) return {bits: WebTouch.Jump, tap: true};  // a row
      var padSide = (x < l.split) !== WebTouch.mirrored;
      if (y >= l.areaTop && padSide) {
        var dx = x - l.pad.x, dy = y - l.pad.y;
        if (Math.hypot(dx, dy) < 0.2 * l.pad.r) return {bits: 0};  // the pad's resting middle
        var angle = Math.atan2(-dy, dx) * 180 / Math.PI;  // 0 right, 90 up
        var bits = 0;
        if (angle > -67.5 && angle < 67.5) bits |= WebTouch.Right;
        if (angle > 112.5 || angle < -112.5) bits |= WebTouch.Left;
        if (angle > 22.5 && angle < 157.5) bits |= WebTouch.Up;
        if (angle < -22.5 && angle > -157.5) bits |= WebTouch.Down;
        return {bits: bits};
      }
      if (y >= l.areaTop) {
        var best = null, bestDistance = Infinity;
        l.buttons.forEach(function(b) {
          var d = Math.hypot(x - b.x, y - b.y);
          if (d < bestDistance) {
            best = b;
            bestDistance = d;
          }
        });
        if (bestDistance <= 3.2 * l.button) return {bits: best.bit};
      }
      return {bits: WebTouch.Jump, tap: true};  // elsewhere on the picture
    },

    held: function() {
      var bits = 0, back = false;
      WebTouch.touches.forEach(function(t) {
        bits |= t.bits;
        back = back || !!t.back;
      });
      return {bits: bits, back: back};
    },

    // The controls' drawing: the pad's four arrows and the buttons, lit
    // while pressed.
    make: function() {
      if (WebTouch.overlay) return;
      var overlay = document.createElement('div');
      overlay.id = 'touch-controls';
      overlay.setAttribute('aria-hidden', 'true');
      var labels = Module['spellrunTouchLabels'] ||
                   {jump: '\u25B2', fire: 'F', wind: 'W', ice: 'I', pause: 'II', menu: '\u2261'};
      var part = function(name, text) {
        var element = document.createElement('div');
        element.className = 'touch-' + name;
        element.dataset.control = name;
        if (text) element.textContent = text;
        overlay.appendChild(element);
        return element;
      };
      part('pad');
      ['left', 'right', 'up', 'down'].forEach(function(d) { part('arrow-' + d); });
      ['jump', 'fire', 'wind', 'ice'].forEach(function(b) { part('button touch-' + b, labels[b]); });
      part('top touch-pause', labels.pause);
      part('top touch-menu', labels.menu);
      overlay.classList.toggle('menu', WebTouch.menu);
      document.body.appendChild(overlay);
      WebTouch.overlay = overlay;
    },

    draw: function() {
      var overlay = WebTouch.overlay;
      if (!overlay) return;
      overlay.hidden = !WebTouch.shown;
      if (!WebTouch.shown) return;
      var l = WebTouch.place();
      var held = WebTouch.held();
      var put = function(selector, x, y, r, lit) {
        var e = overlay.querySelector(selector);
        e.style.left = (x - r) + 'px';
        e.style.top = (y - r) + 'px';
        e.style.width = e.style.height = (2 * r) + 'px';
        e.style.fontSize = Math.round((e.textContent.length > 2 ? 0.5 : 0.8) * r) + 'px';
        e.classList.toggle('lit', !!lit);
      };
      put('.touch-pad', l.pad.x, l.pad.y, l.pad.r, false);
      var a = 0.62 * l.pad.r, s = 0.3 * l.pad.r;
      put('.touch-arrow-left', l.pad.x - a, l.pad.y, s, held.bits & WebTouch.Left);
      put('.touch-arrow-right', l.pad.x + a, l.pad.y, s, held.bits & WebTouch.Right);
      put('.touch-arrow-up', l.pad.x, l.pad.y - a, s, held.bits & WebTouch.Up);
      put('.touch-arrow-down', l.pad.x, l.pad.y + a, s, held.bits & WebTouch.Down);
      l.buttons.forEach(function(b) { put('.touch-' + b.name, b.x, b.y, l.button, held.bits & b.bit); });
      put('.touch-pause', l.pause.x, l.pause.y, l.pause.r, false);
      put('.touch-menu', l.menu.x, l.menu.y, l.menu.r, held.back);
    },

    show: function(shown) {
      if (shown && !WebTouch.hasTouch()) return;
      if (shown) WebTouch.make();
      if (WebTouch.shown === shown) return;
      WebTouch.shown = shown;
      WebTouch.draw();
    },

    // A key press or pad input: the player does not need them.
    keyUsed: function() {
      WebTouch.used = true;
      WebTouch.touches.clear();
      WebTouch.show(false);
    },

    // The page's own buttons and links (sound, Play) take their touches.
    forThePage: function(event) {
      var target = event.target;
      return target && target.closest && target.closest('button, a, input, label, #said, #asking');
    },

    touch: function(event) {
      if (WebTouch.forThePage(event)) return;
      event.preventDefault();
      if (event.type === 'touchend' || event.type === 'touchcancel') {
        // A gesture the browser counts: the sound may begin (iOS asks for a touch's end).
        if (Web.onGesture) Web.onGesture();
      }
      WebTouch.used = false;
      WebTouch.show(true);
      for (var i = 0; i < event.changedTouches.length; i++) {
        var t = event.changedTouches[i];
        if (event.type === 'touchend' || event.type === 'touchcancel') {
          WebTouch.touches.delete(t.identifier);
          continue;
        }
        var before = WebTouch.touches.get(t.identifier);
        var now = WebTouch.at(t.clientX, t.clientY);
        // A tap on the picture stays a tap of jump, wherever it slides.
        if (before && before.tap) continue;
        if (event.type === 'touchmove' && before && (before.pause || before.back)) continue;
        if (event.type === 'touchmove' && now.tap) now = {bits: 0};
        if (event.type === 'touchstart' && now.pause) Web.requestPause(1);
        // A tap beside the controls is also the pointer pressed there, so a
        // menu's row can be tapped (the game takes it where touch controls are).
        if (event.type === 'touchstart' && now.tap) {
          WebMouse.x = t.clientX;
          WebMouse.y = t.clientY;
          WebMouse.over = true;
          WebMouse.pressed |= 1;
        }
        var newly = now.bits & ~(before ? before.bits : 0);
        WebTouch.pressed |= newly;
        if (now.back && !(before && before.back)) WebTouch.backPressed = 1;
        WebTouch.touches.set(t.identifier, now);
      }
      WebTouch.draw();
    },

    newRound: function() {
      WebTouch.tapped = WebTouch.pressed;
      WebTouch.pressed = 0;
      WebTouch.backTapped = WebTouch.backPressed;
      WebTouch.backPressed = 0;
    },

    // The pad's Back while the menu button is held or was tapped.
    padBits: function() {
      if (!WebTouch.touches) return 0;
      return WebTouch.held().back || WebTouch.backTapped ? WebTouch.BackPadBit : 0;
    },
  },

  web_touch_start__deps: ['$WebTouch'],
  web_touch_start: function() {
    WebTouch.touches = new Map();
    WebTouch.pressed = WebTouch.tapped = WebTouch.backPressed = WebTouch.backTapped = 0;
    WebTouch.used = false;
    var options = {passive: false, capture: true};
    ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function(type) {
      Web.listen(document, type, WebTouch.touch, options);
    });
    // No double-tap zoom, no long-press menu, no pinch in any browser.
    Web.listen(document, 'dblclick', function(event) { event.preventDefault(); }, options);
    Web.listen(document, 'gesturestart', function(event) { event.preventDefault(); }, options);
    Web.listen(window, 'resize', WebTouch.draw);
    Web.listen(window, 'orientationchange', WebTouch.draw);
    Module['spellrunTouch'] = function() {
      return {shown: WebTouch.shown, layout: WebTouch.shown ? WebTouch.place() : null,
              held: WebTouch.touches ? WebTouch.held().bits : 0};
    };
    Module['spellrunSetTouchChoices'] = function(size, mirrored) {
      WebTouch.size = Math.min(1.5, Math.max(0.75, Number(size) || 1));
      WebTouch.mirrored = !!mirrored;
      WebTouch.draw();
    };
    WebTouch.show(WebTouch.hasTouch());
  },

  web_touch_offered__deps: ['$WebTouch'],
  web_touch_offered: function() { return WebTouch.hasTouch() ? 1 : 0; },

  // The player's choices: the size in percent (75..150, else as it is) and
  // the left hand's layout.
  web_touch_choices__deps: ['$WebTouch'],
  web_touch_choices: function(sizePercent, leftHanded) {
    if (sizePercent >= 75 && sizePercent <= 150) WebTouch.size = sizePercent / 100;
    if (leftHanded === 0 || leftHanded === 1) WebTouch.mirrored = leftHanded === 1;
    if (WebTouch.shown) WebTouch.draw();
  },

  web_touch_menu__deps: ['$WebTouch'],
  web_touch_menu: function(shown) {
    if (WebTouch.menu === !!shown) return;
    WebTouch.menu = !!shown;
    if (WebTouch.overlay) WebTouch.overlay.classList.toggle('menu', WebTouch.menu);
  },

  web_read_touch__deps: ['$WebTouch'],
  web_read_touch: function() {
    if (!WebTouch.touches) return 0;
    return WebTouch.held().bits | WebTouch.tapped;
  },
});
