// The browser backend's glue for window.cpp: the page's frame and clock,
// pausing when the page is hidden or loses the focus, full screen and the
// canvas's scale on the page, and the figures the benchmarks read.
mergeInto(LibraryManager.library, {
  $Web: {
    canvas: null,
    frameTime: null,
    pauseRequest: 0,
    fitToggles: 0,
    fit: 0,
    wantFullScreen: 0,
    held: false,
    asking: false,        // the page asks whether Escape ends the game
    endConfirmed: false,
    answer: null,
    stats: null,
    listeners: [],
    // Adds a listener that web_end removes.
    listen: function(target, type, handler, options) {
      target.addEventListener(type, handler, options);
      Web.listeners.push([target, type, handler, options]);
    },
    requestPause: function(request) {
      if (request > Web.pauseRequest) Web.pauseRequest = request;
    },
    toggleFullScreen: function() {
      var holder = Web.canvas.parentElement || Web.canvas;
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(function() {});
      } else if (holder.requestFullscreen) {
        holder.requestFullscreen().catch(function() {});
      }
    },
    // The canvas scaled by the largest whole number of device pixels that
    // fits (sharp pixels), or as large as fits: with fit scaling chosen, on
    // a page smaller than the picture, and wherever the sharp picture would
    // leave more than a third of the page empty (a phone, a high-DPI
    // laptop's browser, a page in full screen).
    layout: function() {
      var canvas = Web.canvas;
      if (!canvas) return;
      var holder = canvas.parentElement;
      var width = holder ? holder.clientWidth : window.innerWidth;
      var height = holder ? holder.clientHeight : window.innerHeight;
      var ratio = window.devicePixelRatio || 1;
      var whole = Math.floor(Math.min(width * ratio / canvas.width, height * ratio / canvas.height));
      var sharpArea = canvas.width * canvas.height * (whole / ratio) * (whole / ratio);
      var scale, sharp = !Web.fit && whole >= 1 && sharpArea >= width * height * 2 / 3;
      if (sharp) {
        scale = whole / ratio;
      } else {
        scale = Math.min(width / canvas.width, height / canvas.height);
      }
      canvas.style.width = (canvas.width * scale) + 'px';
      canvas.style.height = (canvas.height * scale) + 'px';
      canvas.style.imageRendering = sharp ? 'pixelated' : 'auto';
    },
  },

  web_start__deps: ['$Web'],
  web_start: function() {
    window.spellrunStarted = true;
    Web.canvas = Module['canvas'];
    Web.pauseRequest = 0;
    Web.fitToggles = 0;
    Web.frameTime = null;
    Web.asking = Web.endConfirmed = false;
    Web.stats = {passes: 0, first: 0, last: 0, longestGap: 0, firstShown: 0};
    // The figures so far; 'phase' starts the longest gap afresh.
    Module['spellrunStats'] = function(phase) {
      if (phase === 'phase') Web.stats.longestGap = 0;
      return Object.assign({}, Web.stats);
    };
    Web.listen(window, 'resize', Web.layout);
    Web.listen(document, 'fullscreenchange', Web.layout);
    // A hidden page gets no display frames: the game pauses, and its sound
    // holds at once rather than at the next pass.
    Web.listen(document, 'visibilitychange', function() {
      if (document.visibilityState === 'hidden') {
        Web.requestPause(2);
        if (Module['spellrunAudioHold']) Module['spellrunAudioHold'](true);
      }
    });
    Web.listen(window, 'blur', function() { Web.requestPause(2); });
    Web.layout();
  },

  web_end__deps: ['$Web'],
  web_end: function() {
    Web.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2], l[3]); });
    Web.listeners = [];
    // The program's main() finishes without another wait (it saves the
    // settings and returns), so once this task is over the game has ended.
    setTimeout(function() { if (Module['onGameEnded']) Module['onGameEnded'](); }, 0);
  },

  web_now: function() { return performance.now(); },

  web_frame_time__deps: ['$Web'],
  web_frame_time: function() { return Web.frameTime === null ? performance.now() : Web.frameTime; },

  web_wait_for_display__deps: ['$Web'],
  web_wait_for_display: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      requestAnimationFrame(function(time) {
        Web.frameTime = time;
        wakeUp();
      });
    });
  },

  // Another task's turn without waiting for the display: a message to
  // ourselves comes back as soon as the browser has run what was queued.
  web_yield: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var channel = new MessageChannel();
      channel.port1.onmessage = function() { wakeUp(); };
      channel.port2.postMessage(0);
    });
  },

  // Escape is ending the game. Asked once; the page's keys, its buttons or a
  // tap answer (js/input.js, the page's onEndAsked).
  web_confirm_end__deps: ['$Web'],
  web_confirm_end: function() {
    if (Web.endConfirmed) return 1;
    if (!Web.asking) {
      Web.asking = true;
      Web.answer = function(end) {
        Web.asking = false;
        Web.endConfirmed = end;
        if (end && Web.pressEscape) Web.pressEscape();  // the pass that ends it sees Escape
        if (Module['onEndAsked']) Module['onEndAsked'](false);
        if (!end && Module['spellrunAudioHold']) Module['spellrunAudioHold'](false);
      };
      if (Module['spellrunAudioHold']) Module['spellrunAudioHold'](true);
      if (Module['onEndAsked']) Module['onEndAsked'](true, Web.answer);
    }
    return 0;
  },

  web_asking__deps: ['$Web'],
  web_asking: function() { return Web.asking ? 1 : 0; },

  web_frame_shown__deps: ['$Web'],
  web_frame_shown: function(pass) {
    var stats = Web.stats, now = performance.now();
    if (stats.passes > 0 && now - stats.last > stats.longestGap) stats.longestGap = now - stats.last;
    if (stats.passes === 0) {
      stats.first = now;
      // The first picture is on the screen once the browser has painted
      // after it: the display frame after this one.
      requestAnimationFrame(function() {
        stats.firstShown = performance.now();
        if (Module['onFirstFrame']) Module['onFirstFrame']();
      });
    }
    stats.passes = pass;
    stats.last = now;
    if (Module['spellrunAudioHold'] && document.visibilityState !== 'hidden') {
      Module['spellrunAudioHold'](false);
    }
  },

  web_hold__deps: ['$Web'],
  web_hold: function() {
    return Asyncify.handleSleep(function() {
      requestAnimationFrame(function() { Web.held = true; Module['spellrunHeld'] = true; });
    });
  },

  web_option: function(name, absent) {
    var options = Module['spellrunOptions'] || {};
    var value = Number(options[UTF8ToString(name)]);
    return Number.isInteger(value) && Math.abs(value) <= 2147483647 ? value : absent;
  },

  web_random_seed: function() {
    var seed = new Uint32Array(1);
    crypto.getRandomValues(seed);
    return seed[0];
  },

  web_full_screen: function() { return document.fullscreenElement ? 1 : 0; },

  web_want_full_screen__deps: ['$Web'],
  web_want_full_screen: function(full) { Web.wantFullScreen = full; },

  web_toggle_full_screen__deps: ['$Web'],
  web_toggle_full_screen: function() { Web.toggleFullScreen(); },

  web_set_fit_scaling__deps: ['$Web'],
  web_set_fit_scaling: function(fit) {
    Web.fit = fit;
    Web.layout();
  },

  web_take_fit_toggles__deps: ['$Web'],
  web_take_fit_toggles: function() {
    var toggles = Web.fitToggles;
    Web.fitToggles = 0;
    return toggles;
  },

  web_take_pause_request__deps: ['$Web'],
  web_take_pause_request: function() {
    var request = Web.pauseRequest;
    Web.pauseRequest = 0;
    return request;
  },

  web_save_picture__deps: ['$Web'],
  web_save_picture: function(path) {
    try {
      var url = Web.canvas.toDataURL('image/png');
      var text = atob(url.substring(url.indexOf(',') + 1));
      var bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      FS.writeFile(UTF8ToString(path), bytes);
      return 1;
    } catch (e) {
      return 0;
    }
  },
});
