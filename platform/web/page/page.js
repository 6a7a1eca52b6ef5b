// The page around the game: reads its address into the game's command line,
// shows a progress bar while the program and its data download, loads the
// font the texts are drawn with, keeps the settings folder in the browser's
// storage (IndexedDB) with the player's own stages (brought in and out
// through the game's --import and --export), and says when the sound is
// waiting for a key press.
//
// The address: ?mute (no sound at all), ?replay=URL (plays a recording, as
// --replay does), ?arg=OPTION (any option of the game's command line, once
// each); and, for the tests and benchmarks, ?fast=N and ?hold=K (see the
// web backend's window.cpp).
//
// What the page refuses, and why, it says on the page with a "Play" button
// that starts the game without it: an address it cannot use, a replay it
// cannot fetch, an option the game turns down (the game's own reason, from
// its output), and, before the game starts, what a page cannot do well:
// --edit (the editor's files would live only in the page's memory, and its
// fairness check runs a program) and --record onto a file the page keeps.
// A game that has ended offers "Play again".
(function() {
  'use strict';
  var query = new URLSearchParams(location.search);
  var args = query.getAll('arg');
  var mute = query.has('mute');
  var replay = query.get('replay');
  // Named as its address names it, so the game's words about it are plain.
  var replayPath = '/replay/' + ((replay || '').split(/[?#]/)[0].split('/').pop()
                                     .replace(/[^A-Za-z0-9._-]/g, '').slice(0, 80) || 'replay.txt');
  var home = '/home/web_user';
  var settingsFolder = home + '/.config';
  // The player's own stages and sets, as the desktop keeps them in
  // $XDG_DATA_HOME/spellrun/stages.
  var dataFolder = home + '/.local/share/spellrun';
  // What the page keeps across visits, and the game's own files: a
  // recording may be written into neither.
  var keptFolders = [settingsFolder, dataFolder];
  var gameFolders = ['/graph', '/bgm', '/key', '/magic', '/enemydata', '/mapdata', '/locale'];
  var stagesFolder = dataFolder + '/stages';
  var stagesInbox = dataFolder + '/page-import';
  var MaxStageArchiveBytes = 64 * 1048576;  // the most the game imports
  var StagesTaskKey = 'spellrun-stages';
  var saidOnStdout = false;
  // A start that only imports or exports stages of one's own (see
  // OfferStages): the game's --import or --export, and nothing else.
  var stagesTask = TakeStagesTask();
  if (stagesTask) {
    args = stagesTask.args;
    replay = null;
  }
  // A replay as large as the game plays (its limit), fetched within these.
  var MaxReplayBytes = 256 * 1048576;
  var ReplaySeconds = 30;      // the whole download
  var ReplayQuietSeconds = 10;  // no byte at all

  var japanese = /^ja\b/i.test((navigator.languages && navigator.languages[0]) ||
                               navigator.language || '');
  // The page's own texts, in the game's two languages.
  function Text(english, inJapanese) { return japanese ? inJapanese : english; }

  // The page's test options: whole numbers within their bounds.
  var bounds = {fast: [1, 1000], hold: [1, 10000000]};
  var options = {};
  var refusal = null;
  // How the frame is drawn (js/graphics.js): ?draw=memory (the default),
  // ?draw=2d (a canvas call a picture) or ?draw=webgl.
  if (query.has('draw')) {
    if (['memory', '2d', 'webgl'].indexOf(query.get('draw')) >= 0) {
      options.draw = query.get('draw');
    } else {
      refusal = Text('?draw takes memory, 2d or webgl',
                     '?draw には memory か 2d か webgl を指定してください');
    }
  }
  Object.keys(bounds).forEach(function(name) {
    if (!query.has(name) || refusal) return;
    var value = query.get(name), low = bounds[name][0], high = bounds[name][1];
    if (!/^\d{1,9}$/.test(value) || Number(value) < low || Number(value) > high) {
      refusal = Text('?' + name + ' takes a whole number from ' + low + ' to ' + high,
                     '?' + name + ' には ' + low + ' から ' + high + ' までの整数を指定してください');
    } else {
      options[name] = Number(value);
    }
  });

  // An option's value as the game reads it: --name=value or the next one.
  function OptionValue(name) {
    for (var i = 0; i < args.length; i++) {
      if (args[i] === name) return i + 1 < args.length ? args[i + 1] : '';
      if (args[i].indexOf(name + '=') === 0) return args[i].slice(name.length + 1);
    }
    return null;
  }
  // A path of the page's file system made absolute, without . and ..
  function Absolute(path) {
    var parts = [];
    (path.charAt(0) === '/' ? path : '/' + path).split('/').forEach(function(part) {
      if (part === '..') parts.pop();
      else if (part && part !== '.') parts.push(part);
    });
    return '/' + parts.join('/');
  }
  function Within(path, folders) {
    return folders.some(function(folder) {
      return path === folder || path.indexOf(folder + '/') === 0;
    });
  }
  var recordPath = OptionValue('--record');
  if (!refusal && args.some(function(a) { return a === '--edit' || a.indexOf('--edit=') === 0; })) {
    refusal = Text('The stage editor (--edit) is not in the page: its files would live only in the ' +
                   'page\'s memory and be lost with it, and its fairness check (F6) runs a ' +
                   'program of its own, which a page cannot. Edit stages in the game on the desktop.',
                   'ステージエディター（--edit）はページでは使えません。ファイルはページのメモリにしか' +
                   '残らずページとともに失われ、公平さの検査（F6）は別のプログラムを動かしますが、' +
                   'ページにはそれができません。ステージの編集はデスクトップのゲームでどうぞ。');
  }
  if (!refusal && recordPath) {
    var target = Absolute(recordPath);
    if (Within(target, keptFolders)) {
      refusal = Text('--record ' + recordPath + ': the page keeps its settings there; a recording ' +
                     'would replace them. Name another file, e.g. --record=run.txt.',
                     '--record ' + recordPath + '：そこにはページが設定を保存しています。記録で' +
                     '上書きされてしまいます。別のファイル名（例：--record=run.txt）を指定してください。');
    } else if (Within(target, gameFolders)) {
      refusal = Text('--record ' + recordPath + ': that is one of the game\'s own files. Name another ' +
                     'file, e.g. --record=run.txt.',
                     '--record ' + recordPath + '：それはゲーム自身のファイルです。別のファイル名' +
                     '（例：--record=run.txt）を指定してください。');
    }
  }

  if (mute && !stagesTask) args.push('--mute');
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

  // On an upright device with touch, a hint to turn it.
  var turn = document.getElementById('turn');
  turn.textContent = Text('Turn the phone sideways for a larger picture',
                          '画面を大きくするには端末を横にしてください');
  function ShowTurn() {
    turn.hidden = !(navigator.maxTouchPoints > 0 && window.innerHeight > window.innerWidth);
  }
  ShowTurn();
  window.addEventListener('resize', ShowTurn);
  var bar = document.getElementById('bar-done');
  var what = document.getElementById('loading-what');
  var notice = document.getElementById('notice');

  // The game's output (stdout and stderr), kept to show why it did not
  // start: its first lines (the reason comes first, the usage after it) and
  // its last, each cut short.
  var said = [];
  function Keep(text) {
    console.log(text);
    said.push(String(text).slice(0, 400));
    if (said.length > 40) said.splice(10, 1);
  }

  // The panel over the picture that says why the game did not start, or
  // that it has ended; its button starts the game (again).
  function ShowPanel(title, text, buttonText, start) {
    document.getElementById('loading').hidden = true;
    notice.hidden = true;
    document.getElementById('said-title').textContent = title;
    var body = document.getElementById('said-text');
    body.textContent = text || '';
    body.hidden = !text;
    var button = document.getElementById('play');
    button.textContent = buttonText;
    button.onclick = start;
    document.getElementById('said').hidden = false;
    button.focus();
  }
  // The game without what was refused: the address's sound choice only.
  function PlayNormally() { location.href = location.pathname + (mute ? '?mute' : ''); }
  function Refuse(reason) {
    if (window.spellrunRefused !== undefined) return;
    window.spellrunRefused = reason;
    console.log('spellrun: ' + reason);
    ShowPanel(Text('Spellrun did not start', 'Spellrun を始められませんでした'), reason,
              Text('Play', 'プレイ'), PlayNormally);
  }

  if (refusal) {
    Refuse(refusal);
    return;
  }

  // The soundfont (6 MB) is fetched once the title is up (or when the sound
  // is turned on, if that comes first), so it never delays the title.
  var soundFont = null;
  function SoundFont() {
    if (!soundFont && !mute) {
      soundFont = fetch('media/TimGM6mb.sf2').then(function(response) {
        if (!response.ok) throw new Error('the soundfont did not download');
        return response.arrayBuffer();
      });
      soundFont.catch(function() {});
    }
    return soundFont;
  }
  // The face cut to the game's characters; any other character is drawn
  // from the whole face, fetched only if one is ever needed.
  var font = new FontFace('VL Gothic', 'url(media/VL-Gothic-Game.woff2)');
  var fontLoaded = font.load().then(function(face) { document.fonts.add(face); });
  document.fonts.add(new FontFace('VL Gothic Whole', 'url(media/VL-Gothic-Regular.ttf)'));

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

  // The replay, as far as the limits allow: a reason (and no game) when it
  // is missing, too large or too slow.
  function FetchReplay(url) {
    var control = new AbortController();
    var why = null;
    function Stop(reason) {
      if (why) return;
      why = reason;
      control.abort();
    }
    var whole = setTimeout(function() {
      Stop(Text('it did not download within ' + ReplaySeconds + ' s',
                ReplaySeconds + ' 秒以内にダウンロードできませんでした'));
    }, ReplaySeconds * 1000);
    var quiet = null;
    function Quiet() {
      clearTimeout(quiet);
      quiet = setTimeout(function() {
        Stop(Text('nothing came for ' + ReplayQuietSeconds + ' s',
                  ReplayQuietSeconds + ' 秒間何も届きませんでした'));
      }, ReplayQuietSeconds * 1000);
    }
    var tooLarge = Text('it is larger than ' + MaxReplayBytes / 1048576 + ' MB, the most a replay holds',
                        'リプレイの上限 ' + MaxReplayBytes / 1048576 + ' MB より大きいファイルです');
    Quiet();
    return fetch(url, {signal: control.signal}).then(function(response) {
      if (!response.ok) {
        throw new Error(Text('the server answered ' + response.status, 'サーバーの応答は ' +
                             response.status + ' でした'));
      }
      var length = Number(response.headers.get('Content-Length'));
      if (length > MaxReplayBytes) throw new Error(tooLarge);
      var reader = response.body.getReader();
      var parts = [], size = 0;
      function Next() {
        Quiet();
        return reader.read().then(function(step) {
          if (step.done) return;
          size += step.value.length;
          if (size > MaxReplayBytes) {
            Stop(tooLarge);
            throw new Error(tooLarge);
          }
          parts.push(step.value);
          return Next();
        });
      }
      return Next().then(function() {
        var bytes = new Uint8Array(size), at = 0;
        parts.forEach(function(part) { bytes.set(part, at); at += part.length; });
        return bytes;
      });
    }).then(function(bytes) {
      clearTimeout(whole);
      clearTimeout(quiet);
      return bytes;
    }, function(error) {
      clearTimeout(whole);
      clearTimeout(quiet);
      throw new Error(why || (error && error.message) || String(error));
    });
  }

  window.Module = {
    spellrunSoundFont: SoundFont,
    canvas: document.getElementById('canvas'),
    arguments: args,
    spellrunOptions: options,
    spellrunTouchLabels: {jump: '\u25B2', fire: Text('Fire', '火'), wind: Text('Wind', '風'),
                          ice: Text('Ice', '氷'), pause: 'II', menu: '\u2261'},
    spellrunMuted: soundOff,
    print: function(text) {
      Keep(text);
      saidOnStdout = true;
    },
    printErr: Keep,
    preRun: [function() {
      Wait('font', fontLoaded);
      // The settings file lives where the game writes it, in IndexedDB.
      FS.mkdirTree(settingsFolder);
      FS.mount(IDBFS, {}, settingsFolder);
      FS.mkdirTree(dataFolder);
      FS.mount(IDBFS, {}, dataFolder);
      if (stagesTask && stagesTask.export) FS.mkdirTree('/export');
      Wait('settings', new Promise(function(resolve) {
        FS.syncfs(true, function() { resolve(); });
      }));
      if (replay) {
        // The game does not start without its replay.
        Module.addRunDependency('replay');
        FetchReplay(replay).then(function(bytes) {
          FS.mkdirTree('/replay');
          FS.writeFile(replayPath, bytes);
          Module.removeRunDependency('replay');
        }, function(error) {
          Refuse(Text('The replay ' + replay + ' cannot be played: ' + error.message,
                      'リプレイ ' + replay + ' を再生できません：' + error.message));
        });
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
      SoundFont();
      KeepSite();
      OfferSettingsFile();
      OfferStages();
      Module.canvas.focus();
    },
    // Escape asks before the game ends: Escape again (or "End") ends it,
    // any other key (or "Go on") goes back.
    onEndAsked: function(asking, answer) {
      var panel = document.getElementById('asking');
      panel.hidden = !asking;
      window.spellrunAsking = asking;
      if (!asking) {
        Module.canvas.focus();
        return;
      }
      document.getElementById('asking-text').textContent =
          Text('End Spellrun? Escape again ends it; any other key goes back to the game.',
               'Spellrun を終了しますか？ もう一度 Escape で終了、ほかのキーでゲームに戻ります。');
      var end = document.getElementById('asking-end');
      var back = document.getElementById('asking-back');
      end.textContent = Text('End', '終了');
      back.textContent = Text('Go on', '続ける');
      end.onclick = function() { answer(true); };
      back.onclick = function() { answer(false); };
    },
    onAudioLocked: function() { notice.hidden = false; },
    onAudioUnlocked: function() { notice.hidden = true; },
    // main() returns at once when the game does not start (a bad option or
    // replay, --help): what it said is the reason. Otherwise the game ends
    // through onGameEnded.
    postRun: [function() {
      if (window.spellrunStarted) return;
      if (stagesTask) return FinishStagesTask();
      var lines = said.filter(function(line) { return line.trim() !== ''; });
      Refuse(lines.join('\n') || Text('The game ended before it started.',
                                      'ゲームは始まる前に終わりました。'));
    }],
    onGameEnded: function() {
      notice.hidden = true;
      Persist().then(function() {
        ShowPanel(Text('Spellrun has ended.', 'Spellrun は終了しました。'), '',
                  Text('Play again', 'もう一度プレイ'), function() { location.reload(); });
        OfferRecording();
        window.spellrunEnded = true;
      });
    },
  };
  // The site kept for playing offline (sw.js), from the first visit on;
  // a visit that brings a new version says so.
  function KeepSite() {
    // Storage a browser keeps until the player clears it, where it grants
    // that (some delete a site's storage after days unused): the settings
    // and stages live there. The answer is noted for the tests.
    if (navigator.storage && navigator.storage.persist) {
      navigator.storage.persist().then(function(kept) { window.spellrunPersisted = kept; },
                                       function() { window.spellrunPersisted = false; });
    }
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.addEventListener('message', function(event) {
      if (!event.data || !event.data.spellrunUpdated) return;
      var updated = document.getElementById('updated');
      updated.textContent = Text('Spellrun has been updated; this is the new version, kept for ' +
                                 'playing offline.', 'Spellrun を新しい版に更新しました。' +
                                 'オフラインでも遊べるよう保存してあります。');
      updated.hidden = false;
      window.spellrunUpdated = event.data.spellrunUpdated;
      setTimeout(function() { updated.hidden = true; }, 10000);
    });
    navigator.serviceWorker.register('sw.js').then(function() {
      return navigator.serviceWorker.ready;
    }).then(function() {
      window.spellrunKept = true;
    }, function(error) {
      console.log('spellrun: the site cannot be kept for playing offline: ' + error);
    });
  }

  // The settings file, which a browser may delete with the site's storage,
  // saved as a file of the player's and loaded back: written beside and
  // renamed over, kept, and read by the game as the page starts again.
  var settingsFile = settingsFolder + '/spellrun/settings';
  var MaxSettingsBytes = 65536;
  function OfferSettingsFile() {
    var save = document.getElementById('settings-save');
    var load = document.getElementById('settings-load');
    var chooser = document.getElementById('settings-file');
    save.textContent = Text('Save settings', '設定を保存');
    save.title = Text('Your settings as a file of your own', '設定をファイルとして保存します');
    load.textContent = Text('Load settings', '設定を読み込む');
    load.title = Text('Settings saved before; the game starts again with them',
                      '保存した設定を読み込み、ゲームをその設定で始め直します');
    save.hidden = load.hidden = false;
    save.onclick = function() {
      var bytes;
      try {
        bytes = FS.readFile(settingsFile);
      } catch (e) {
        Say(Text('No settings yet: the game writes them when you change an option or end it.',
                 'まだ設定はありません。オプションを変えるかゲームを終えると書き込まれます。'));
        return;
      }
      var link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], {type: 'text/plain'}));
      link.download = 'spellrun-settings.txt';
      link.click();
      setTimeout(function() { URL.revokeObjectURL(link.href); }, 10000);
      Module.canvas.focus();
    };
    load.onclick = function() { chooser.click(); };
    chooser.onchange = function() {
      var file = chooser.files && chooser.files[0];
      chooser.value = '';
      if (!file) return;
      if (file.size > MaxSettingsBytes) {
        Say(Text(file.name + ' is larger than ' + MaxSettingsBytes / 1024 + ' KB: not a settings file.',
                 file.name + ' は ' + MaxSettingsBytes / 1024 + ' KB より大きく、設定ファイルではありません。'));
        return;
      }
      file.arrayBuffer().then(function(data) {
        FS.mkdirTree(settingsFolder + '/spellrun');
        FS.writeFile(settingsFile + '.partial', new Uint8Array(data));
        FS.rename(settingsFile + '.partial', settingsFile);
        return Persist();
      }).then(function() {
        window.spellrunSettingsLoaded = true;
        location.reload();
      }, function(error) {
        Say(Text('The settings could not be loaded: ' + error, '設定を読み込めませんでした：' + error));
      });
    };
  }
  // Stages of one's own in and out of the page, through the game's own
  // --import and --export: the chosen archive (or a stage's two files, put
  // in one) is written beside and renamed into the kept data folder, and
  // the page starts again with the game importing it, as loading settings
  // does; the game's answer is shown, the archive removed, and "Play"
  // starts the game. An export starts again the same way and offers the
  // archive the game wrote as a download.
  function TakeStagesTask() {
    var task = null;
    try {
      task = JSON.parse(sessionStorage.getItem(StagesTaskKey) || 'null');
      sessionStorage.removeItem(StagesTaskKey);
    } catch (e) {
      return null;
    }
    if (task && typeof task.import === 'string') {
      return {import: task.import, args: ['--import', stagesInbox + '/' + task.import]};
    }
    if (task && typeof task.export === 'string') {
      task.file = '/export/' + task.export.replace(/\//g, '-') + '.tar';
      return {export: task.export, file: task.file, args: ['--export', task.export, task.file]};
    }
    return null;
  }
  function StartStagesTask(task) {
    try {
      sessionStorage.setItem(StagesTaskKey, JSON.stringify(task));
    } catch (e) {
      Say(Text('The page cannot start the game again here (no session storage): ' + e,
               'ここではページがゲームを始め直せません（セッションストレージがありません）：' + e));
      return false;
    }
    PlayNormally();
    return true;
  }
  // The game's main may still be asleep in an fsync that IndexedDB finishes
  // later (Asyncify) when postRun comes: its answer is taken once it has
  // returned, or what it said by then after 30 s.
  function FinishStagesTask(waited) {
    waited = waited || 0;
    if (typeof Asyncify !== 'undefined' && Asyncify.currData && waited < 30000) {
      setTimeout(function() { FinishStagesTask(waited + 50); }, 50);
      return;
    }
    var lines = said.filter(function(line) { return line.trim() !== ''; });
    var answer = lines.join('\n') || Text('The game said nothing.', 'ゲームは何も答えませんでした。');
    var done = saidOnStdout;
    if (stagesTask.import) {
      try { FS.unlink(stagesInbox + '/' + stagesTask.import); } catch (e) {}
    }
    Persist().then(function() {
      var title = stagesTask.import
          ? (done ? Text('Stages imported', 'ステージを取り込みました')
                  : Text('Nothing was imported', '何も取り込みませんでした'))
          : (done ? Text('Stages exported', 'ステージを書き出しました')
                  : Text('Nothing was exported', '何も書き出しませんでした'));
      ShowPanel(title, answer, Text('Play', 'プレイ'), PlayNormally);
      if (stagesTask.export && done) {
        var link = document.getElementById('save-recording');
        link.href = URL.createObjectURL(new Blob([FS.readFile(stagesTask.file)],
                                                 {type: 'application/x-tar'}));
        link.download = stagesTask.file.split('/').pop();
        link.textContent = Text('Save ' + link.download, link.download + ' を保存');
        link.hidden = false;
      }
      window.spellrunStagesDone = {done: done, said: answer};
    });
  }
  // A stage's files as one plain (ustar) archive, as the game's export
  // writes one.
  function TarOf(files) {
    var blocks = [];
    var now = Math.floor(Date.now() / 1000);
    files.forEach(function(file) {
      var header = new Uint8Array(512);
      function Put(at, text) {
        for (var i = 0; i < text.length; i++) header[at + i] = text.charCodeAt(i) & 0xff;
      }
      function Octal(at, width, value) {
        Put(at, ('0000000000000' + value.toString(8)).slice(-(width - 1)));
      }
      header.set(new TextEncoder().encode(file.name).slice(0, 99), 0);
      Octal(100, 8, 420);  // 0644
      Octal(108, 8, 0);
      Octal(116, 8, 0);
      Octal(124, 12, file.bytes.length);
      Octal(136, 12, now);
      Put(148, '        ');
      Put(156, '0');
      Put(257, 'ustar\u000000');
      var sum = header.reduce(function(a, b) { return a + b; }, 0);
      Put(148, ('000000' + sum.toString(8)).slice(-6) + '\u0000 ');
      blocks.push(header, file.bytes, new Uint8Array((512 - file.bytes.length % 512) % 512));
    });
    blocks.push(new Uint8Array(1024));
    return new Blob(blocks);
  }
  // The stages (NAME) and sets (folders) the folder of one's own holds.
  function OwnStageNames() {
    var names = [];
    var entries = [];
    try { entries = FS.readdir(stagesFolder); } catch (e) {}
    entries.forEach(function(entry) {
      var m = /^stage(.+)\.txt$/.exec(entry);
      if (m) names.push(m[1]);
      else if (entry.charAt(0) !== '.' && FS.isDir(FS.stat(stagesFolder + '/' + entry).mode)) {
        names.push(entry);
      }
    });
    return names.sort();
  }
  function OfferStages() {
    var load = document.getElementById('stages-import');
    var chooser = document.getElementById('stages-file');
    var out = document.getElementById('stages-export');
    load.textContent = Text('Import stages', 'ステージを取り込む');
    load.title = Text('A stage or a set exported by the game (.tar), or a stage\'s two .txt files; ' +
                      'it goes to My stages (M on the title)',
                      'ゲームが書き出したステージやセット（.tar）、またはステージの .txt ファイル2つを' +
                      '「マイステージ」（タイトルで M）に取り込みます');
    load.hidden = false;
    load.onclick = function() { chooser.click(); };
    chooser.onchange = function() {
      var files = Array.prototype.slice.call(chooser.files || []);
      chooser.value = '';
      if (!files.length) return;
      var size = files.reduce(function(a, f) { return a + f.size; }, 0);
      if (size > MaxStageArchiveBytes) {
        Say(Text('Not imported: ' + files[0].name + ' is larger than ' + MaxStageArchiveBytes / 1048576 +
                 ' MB, the most the game imports.',
                 '取り込みませんでした：' + files[0].name + ' はゲームが取り込める ' +
                 MaxStageArchiveBytes / 1048576 + ' MB より大きいファイルです。'));
        return;
      }
      var texts = files.every(function(f) { return /\.txt$/i.test(f.name); });
      var archive = texts ? Promise.all(files.map(function(f) {
        return f.arrayBuffer().then(function(data) {
          return {name: f.name, bytes: new Uint8Array(data)};
        });
      })).then(function(members) { return TarOf(members).arrayBuffer(); }) : files[0].arrayBuffer();
      var name = (texts ? files[0].name.replace(/\.txt$/i, '') + '.tar' : files[0].name)
                     .replace(/[^A-Za-z0-9._-]/g, '_').replace(/^[.]/, '_').slice(0, 80);
      archive.then(function(data) {
        FS.mkdirTree(stagesInbox);
        FS.writeFile(stagesInbox + '/' + name + '.partial', new Uint8Array(data));
        FS.rename(stagesInbox + '/' + name + '.partial', stagesInbox + '/' + name);
        return Persist();
      }).then(function() {
        StartStagesTask({import: name});
      }, function(error) {
        Say(Text('The stages could not be imported: ' + error,
                 'ステージを取り込めませんでした：' + error));
      });
    };
    var names = OwnStageNames();
    out.hidden = names.length === 0;
    out.textContent = '';
    out.title = Text('A stage or a set of yours as one file (.tar)',
                     'マイステージのステージやセットを1つのファイル（.tar）に書き出します');
    [Text('Export…', '書き出す…')].concat(names).forEach(function(name, i) {
      var option = document.createElement('option');
      option.textContent = name;
      option.value = i ? name : '';
      out.appendChild(option);
    });
    out.onchange = function() {
      if (out.value) StartStagesTask({export: out.value});
    };
  }

  // A short message of the page's at the top.
  function Say(text) {
    var updated = document.getElementById('updated');
    updated.textContent = text;
    updated.hidden = false;
    setTimeout(function() { updated.hidden = true; }, 8000);
  }

  // A recording lives in the page's memory: offered as a download.
  function OfferRecording() {
    var link = document.getElementById('save-recording');
    if (!recordPath) return;
    try {
      var bytes = FS.readFile(Absolute(recordPath));
      link.href = URL.createObjectURL(new Blob([bytes], {type: 'text/plain'}));
      link.download = Absolute(recordPath).split('/').pop();
      link.textContent = Text('Save the recording', '記録を保存');
      link.hidden = false;
    } catch (e) {
      // no recording was made
    }
  }
  // The settings written while playing are kept when the page goes away.
  window.addEventListener('pagehide', function() { if (window.FS) Persist(); });

  var script = document.createElement('script');
  script.src = 'spellrun.js';
  document.body.appendChild(script);
})();
