// The page around the game: reads its address into the game's command line,
// shows a progress bar while the program and its data download, loads the
// font the texts are drawn with, keeps the settings folder in the browser's
// storage (IndexedDB), and says when the sound is waiting for a key press.
//
// The address: ?mute (no sound at all), ?replay=URL (plays a recording, as
// --replay does), ?arg=OPTION (any option of the game's command line, once
// each); and, for the tests and benchmarks, ?fast=N and ?hold=K (see the
// web backend's window.cpp).
(function() {
  'use strict';
  var query = new URLSearchParams(location.search);
  var args = query.getAll('arg');
  var options = {};
  ['fast', 'hold'].forEach(function(name) {
    if (query.has(name)) options[name] = query.get(name);
  });
  var mute = query.has('mute');
  if (mute) args.push('--mute');
  var replay = query.get('replay');
  var replayPath = '/tmp/replay.txt';
  if (replay) args.push('--replay', replayPath);

  // The page's sound switch, kept in the browser's storage: off silences
  // everything the game plays (?mute plays without opening sound at all).
  var soundButton = document.getElementById('sound');
  var soundOff = false;
  try { soundOff = localStorage.getItem('spellrun-sound') === 'off'; } catch (e) {}
  function ShowSound() { soundButton.textContent = 'Sound: ' + (soundOff ? 'off' : 'on'); }
  ShowSound();
  soundButton.hidden = mute;
  soundButton.addEventListener('click', function(event) {
    soundOff = !soundOff;
    try { localStorage.setItem('spellrun-sound', soundOff ? 'off' : 'on'); } catch (e) {}
    if (Module.spellrunSetMuted) Module.spellrunSetMuted(soundOff);
    ShowSound();
    Module.canvas.focus();
  });

  var bar = document.getElementById('bar-done');
  var what = document.getElementById('loading-what');
  var notice = document.getElementById('notice');
  var home = '/home/web_user';
  var settingsFolder = home + '/.config';

  // Fetched while the game starts, so the music is ready when sound is.
  var soundFont = mute ? null : fetch('media/TimGM6mb.sf2').then(function(response) {
    if (!response.ok) throw new Error('the soundfont did not download');
    return response.arrayBuffer();
  });
  if (soundFont) soundFont.catch(function() {});
  var font = new FontFace('VL Gothic', 'url(media/VL-Gothic-Regular.ttf)');
  var fontLoaded = font.load().then(function(face) { document.fonts.add(face); });

  function Wait(name, promise) {
    Module.addRunDependency(name);
    promise.then(function() { Module.removeRunDependency(name); }, function(error) {
      console.log('spellrun: ' + name + ': ' + error);
      Module.removeRunDependency(name);
    });
  }

  function Persist() {
    return new Promise(function(resolve) {
      FS.syncfs(false, function() { resolve(); });
    });
  }

  window.Module = {
    canvas: document.getElementById('canvas'),
    arguments: args,
    spellrunOptions: options,
    spellrunSoundFont: soundFont,
    spellrunMuted: soundOff,
    print: function(text) { console.log(text); },
    printErr: function(text) { console.log(text); },
    preRun: [function() {
      Wait('font', fontLoaded);
      // The settings file lives where the game writes it, in IndexedDB.
      FS.mkdirTree(settingsFolder);
      FS.mount(IDBFS, {}, settingsFolder);
      Wait('settings', new Promise(function(resolve) {
        FS.syncfs(true, function() { resolve(); });
      }));
      if (replay) {
        Wait('replay', fetch(replay).then(function(response) {
          if (!response.ok) throw new Error(replay + ': ' + response.status);
          return response.arrayBuffer();
        }).then(function(data) {
          FS.mkdirTree('/tmp');
          FS.writeFile(replayPath, new Uint8Array(data));
        }));
      }
    }],
    setStatus: function(text) {
      var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) {
        bar.style.width = (100 * Number(m[1]) / Number(m[2])) + '%';
        what.textContent = 'Loading the game… ' + Math.round(Number(m[2]) / 1048576) + ' MB';
      } else if (text) {
        what.textContent = text;
      }
    },
    onFirstFrame: function() {
      document.getElementById('loading').hidden = true;
      Module.canvas.focus();
    },
    onAudioLocked: function() { notice.hidden = false; },
    onAudioUnlocked: function() { notice.hidden = true; },
    // main() returns at once when the game does not start (a bad option or
    // replay, --help); otherwise the game ends through onGameEnded.
    postRun: [function() {
      if (!window.spellrunStarted) Module.onGameEnded();
    }],
    onGameEnded: function() {
      notice.hidden = true;
      Persist().then(function() {
        document.getElementById('ended').hidden = false;
        window.spellrunEnded = true;
      });
    },
  };
  // The settings written while playing are kept when the page goes away.
  window.addEventListener('pagehide', function() { if (window.FS) Persist(); });

  var script = document.createElement('script');
  script.src = 'spellrun.js';
  document.body.appendChild(script);
})();
