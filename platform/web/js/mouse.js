// The browser backend's glue for mouse.cpp: the pointer over the canvas,
// placed on the picture by the canvas's place and size on the page (the
// page scales it with CSS), its buttons (a press between two reads still
// counts once) and the wheel, in steps.
mergeInto(LibraryManager.library, {
  $WebMouse__deps: ['$Web'],
  $WebMouse: {
    x: 0,
    y: 0,
    over: false,
    buttons: 0,
    pressed: 0,
    wheel: 0,
    sideways: 0,
    // DOM button numbers 0 left, 1 middle, 2 right as the game's bits.
    bitOf: function(button) { return button === 0 ? 1 : button === 1 ? 2 : button === 2 ? 4 : 0; },
    heldBits: function(buttons) {
      return (buttons & 1 ? 1 : 0) | (buttons & 4 ? 2 : 0) | (buttons & 2 ? 4 : 0);
    },
    move: function(event) {
      WebMouse.x = event.clientX;
      WebMouse.y = event.clientY;
      WebMouse.over = true;
      WebMouse.buttons = WebMouse.heldBits(event.buttons);
    },
    down: function(event) {
      WebMouse.move(event);
      WebMouse.pressed |= WebMouse.bitOf(event.button);
      // The middle button would scroll the page, the right one open a menu.
      if (event.target === Web.canvas) event.preventDefault();
    },
    leave: function() { WebMouse.over = false; },
    // Lines or pages of scrolling as steps; a pixel delta of 100 is one step.
    scroll: function(event) {
      if (event.target !== Web.canvas) return;
      var unit = event.deltaMode === 0 ? 1 / 100 : event.deltaMode === 1 ? 1 / 3 : 1;
      WebMouse.wheel -= event.deltaY * unit;
      WebMouse.sideways += event.deltaX * unit;
      event.preventDefault();
    },
  },

  web_mouse_start__deps: ['$WebMouse'],
  web_mouse_start: function() {
    WebMouse.over = false;
    WebMouse.buttons = WebMouse.pressed = 0;
    WebMouse.wheel = WebMouse.sideways = 0;
    Web.listen(window, 'pointermove', WebMouse.move, true);
    Web.listen(window, 'pointerdown', WebMouse.down, true);
    Web.listen(window, 'pointerup', WebMouse.move, true);
    Web.listen(document, 'pointerleave', WebMouse.leave, true);
    Web.listen(window, 'wheel', WebMouse.scroll, {passive: false, capture: true});
    Web.listen(Web.canvas, 'contextmenu', function(event) { event.preventDefault(); });
  },

  // values: x, y, inside, buttons, wheel steps, sideways steps.
  web_read_mouse__deps: ['$WebMouse'],
  web_read_mouse: function(values, width, height) {
    var rect = Web.canvas.getBoundingClientRect();
    var x = rect.width > 0 ? Math.floor((WebMouse.x - rect.left) * width / rect.width) : 0;
    var y = rect.height > 0 ? Math.floor((WebMouse.y - rect.top) * height / rect.height) : 0;
    var inside = WebMouse.over && x >= 0 && y >= 0 && x < width && y < height;
    var wheel = Math.trunc(WebMouse.wheel), sideways = Math.trunc(WebMouse.sideways);
    WebMouse.wheel -= wheel;
    WebMouse.sideways -= sideways;
    HEAP32[(values >> 2) + 0] = x;
    HEAP32[(values >> 2) + 1] = y;
    HEAP32[(values >> 2) + 2] = inside ? 1 : 0;
    HEAP32[(values >> 2) + 3] = WebMouse.buttons | WebMouse.pressed;
    HEAP32[(values >> 2) + 4] = wheel;
    HEAP32[(values >> 2) + 5] = sideways;
    WebMouse.pressed = 0;
  },
});
