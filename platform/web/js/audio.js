// The browser backend's glue for audio.cpp: Web Audio. A page may make sound
// only after a key press or a click, so the AudioContext is made then (the
// page says so until it is); plays before it are dropped, and the piece of
// music that should be playing starts with it.
//
// Music: FluidSynth (js-synthesizer's build of it, the synthesizer the
// desktop's SDL_mixer plays MIDI with) in an AudioWorklet, with the same
// TimGM6mb soundfont, fetched by the page while the game starts. Effects and
// music go through two buses, each with an analyser the tests read.
mergeInto(LibraryManager.library, {
  $WebAudio: {
    context: null,
    effectsBus: null,
    musicBus: null,
    effectsProbe: null,
    musicProbe: null,
    volumes: [1, 1],  // the effects' and the music's, kept for buses made later
    sounds: [],  // {channels: [Float32Array], rate, frames, plays, buffer, playing: []}
    pieces: [],  // Uint8Array: a checked Standard MIDI File
    synth: null,
    synthReady: false,
    piece: -1,   // what should be playing
    loop: false,
    paused: false,
    queue: null,  // the synthesizer's calls, one after another (made at start)
    counts: {effectsStarted: 0, effectsDropped: 0, musicStarts: 0, lastEffect: -1},

    // Runs synthesizer calls in order; a failure is said once and ends the music.
    enqueue: function(step) {
      WebAudio.queue = WebAudio.queue.then(step).catch(function(error) {
        if (!WebAudio.failed) console.log('spellrun: no music: ' + error);
        WebAudio.failed = true;
      });
    },

    // Makes the synthesizer play what should be playing now, from its start.
    playCurrent: function() {
      var piece = WebAudio.piece, loop = WebAudio.loop;
      WebAudio.enqueue(function() {
        var synth = WebAudio.synth;
        synth.stopPlayer();
        for (var channel = 0; channel < 16; channel++) synth.midiAllSoundsOff(channel);
        return synth.resetPlayer().then(function() {
          if (piece < 0) return;
          WebAudio.counts.musicStarts++;
          return synth.addSMFDataToPlayer(WebAudio.pieces[piece].slice().buffer).then(function() {
            synth.setPlayerLoop(loop ? -1 : 1);
            if (!WebAudio.paused) return synth.playPlayer();
          });
        });
      });
    },

    startSynth: function() {
      var context = WebAudio.context;
      var media = Module['spellrunMedia'] || 'media/';
      // The page's fetch of it (which may have begun), else one of our own.
      var pageSoundFont = Module['spellrunSoundFont'];
      var soundFont = (pageSoundFont && pageSoundFont()) || fetch(media + 'TimGM6mb.sf2').then(
          function(r) { if (!r.ok) throw new Error('no soundfont'); return r.arrayBuffer(); });
      WebAudio.enqueue(function() {
        return context.audioWorklet.addModule(media + 'libfluidsynth-2.3.0.js').then(function() {
          return context.audioWorklet.addModule(media + 'js-synthesizer.worklet.min.js');
        }).then(function() {
          var synth = new JSSynth.AudioWorkletNodeSynthesizer();
          synth.init(context.sampleRate);
          synth.createAudioNode(context).connect(WebAudio.musicBus);
          WebAudio.synth = synth;
          return soundFont;
        }).then(function(data) {
          return WebAudio.synth.loadSFont(data);
        }).then(function() {
          WebAudio.synthReady = true;
          WebAudio.playCurrent();
        });
      });
    },

    master: null,  // the page's sound switch: all sound through it

    bus: function(context) {
      var gain = context.createGain();
      var probe = context.createAnalyser();
      probe.fftSize = 2048;
      gain.connect(probe);
      probe.connect(WebAudio.master);
      return [gain, probe];
    },

    setMuted: function(muted) {
      WebAudio.muted = muted;
      if (WebAudio.master) WebAudio.master.gain.value = muted ? 0 : 1;
    },

    unlock: function() {
      if (WebAudio.context || !window.AudioContext) return;
      // The desktop's mixing rate, and the desktop's buffer of about 23 ms
      // rather than the shortest the device allows: the audio thread wakes
      // a few times less often for the same sound.
      var context = new AudioContext({sampleRate: 44100, latencyHint: 'playback'});
      WebAudio.context = context;
      WebAudio.master = context.createGain();
      WebAudio.master.connect(context.destination);
      WebAudio.setMuted(WebAudio.muted);
      var effects = WebAudio.bus(context), music = WebAudio.bus(context);
      WebAudio.effectsBus = effects[0];
      WebAudio.effectsProbe = effects[1];
      WebAudio.musicBus = music[0];
      WebAudio.musicProbe = music[1];
      WebAudio.effectsBus.gain.value = WebAudio.volumes[0];
      WebAudio.musicBus.gain.value = WebAudio.volumes[1];
      if (Module['onAudioUnlocked']) Module['onAudioUnlocked']();
      WebAudio.startSynth();
    },

    // The loudest sample an analyser sees now.
    peak: function(probe) {
      if (!probe) return 0;
      var samples = new Float32Array(probe.fftSize);
      probe.getFloatTimeDomainData(samples);
      var peak = 0;
      for (var i = 0; i < samples.length; i++) peak = Math.max(peak, Math.abs(samples[i]));
      return peak;
    },

    bufferOf: function(sound) {
      if (!sound.buffer) {
        var buffer = new AudioBuffer({length: sound.frames, numberOfChannels: sound.channels.length,
                                      sampleRate: sound.rate});
        sound.channels.forEach(function(data, c) { buffer.copyToChannel(data, c); });
        sound.buffer = buffer;
      }
      return sound.buffer;
    },
  },

  web_audio_start__deps: ['$WebAudio'],
  web_audio_start: function() {
    if (!window.AudioContext || !window.AudioWorkletNode || typeof JSSynth === 'undefined') return 0;
    WebAudio.queue = Promise.resolve();
    Module['spellrunUnlockAudio'] = WebAudio.unlock;
    WebAudio.muted = !!Module['spellrunMuted'];
    Module['spellrunSetMuted'] = WebAudio.setMuted;
    // A hidden page holds its sound until the game has paused.
    Module['spellrunAudioHold'] = function(hold) {
      var context = WebAudio.context;
      if (!context) return;
      if (hold && context.state === 'running') context.suspend();
      if (!hold && context.state === 'suspended') context.resume();
    };
    Module['spellrunAudio'] = function() {
      return {
        unlocked: WebAudio.context !== null,
        synthReady: WebAudio.synthReady,
        muted: !!WebAudio.muted,
        musicWanted: WebAudio.piece >= 0,
        musicPlaying: WebAudio.synth !== null && WebAudio.synth.isPlayerPlaying(),
        musicPeak: WebAudio.peak(WebAudio.musicProbe),
        effectsPeak: WebAudio.peak(WebAudio.effectsProbe),
        counts: Object.assign({}, WebAudio.counts),
      };
    };
    Module['spellrunMusicTick'] = function() {
      return WebAudio.synth ? WebAudio.synth.retrievePlayerCurrentTick() : Promise.resolve(-1);
    };
    if (Module['onAudioLocked']) Module['onAudioLocked']();
    return 1;
  },

  web_audio_end__deps: ['$WebAudio'],
  web_audio_end: function() {
    if (WebAudio.context) WebAudio.context.close();
    WebAudio.context = null;
    WebAudio.synth = null;
    WebAudio.synthReady = false;
    WebAudio.volumes = [1, 1];  // a platform started again starts at full volume
    Module['spellrunUnlockAudio'] = null;
  },

  web_make_sound__deps: ['$WebAudio'],
  web_make_sound: function(samples, frames, channels, rate, plays) {
    var data = [];
    for (var c = 0; c < channels; c++) data.push(new Float32Array(frames));
    var base = samples >> 1;
    for (var i = 0; i < frames; i++) {
      for (var k = 0; k < channels; k++) data[k][i] = HEAP16[base + i * channels + k] / 32768;
    }
    WebAudio.sounds.push({channels: data, rate: rate, frames: frames, plays: plays, buffer: null,
                          playing: []});
    return WebAudio.sounds.length - 1;
  },

  // Up to the effect's own number of plays overlap; a further play cuts the
  // one that started longest ago.
  web_play_sound__deps: ['$WebAudio'],
  web_play_sound: function(index, loop) {
    var sound = WebAudio.sounds[index], context = WebAudio.context;
    if (!sound) return;
    if (!context) {
      WebAudio.counts.effectsDropped++;
      return;
    }
    if (sound.playing.length >= sound.plays) sound.playing.shift().stop();
    var source = context.createBufferSource();
    source.buffer = WebAudio.bufferOf(sound);
    source.loop = loop !== 0;
    source.connect(WebAudio.effectsBus);
    source.onended = function() {
      var at = sound.playing.indexOf(source);
      if (at >= 0) sound.playing.splice(at, 1);
    };
    sound.playing.push(source);
    source.start();
    WebAudio.counts.effectsStarted++;
    WebAudio.counts.lastEffect = index;
  },

  web_make_music__deps: ['$WebAudio'],
  web_make_music: function(bytes, size) {
    WebAudio.pieces.push(HEAPU8.slice(bytes, bytes + size));
    return WebAudio.pieces.length - 1;
  },

  web_start_music__deps: ['$WebAudio'],
  web_start_music: function(piece, loop) {
    WebAudio.piece = piece;
    WebAudio.loop = loop !== 0;
    WebAudio.paused = false;
    if (WebAudio.synthReady) WebAudio.playCurrent();
  },

  // Holding stops the player where it stands and silences its notes; going
  // on plays on from there.
  web_pause_music__deps: ['$WebAudio'],
  web_pause_music: function(paused) {
    WebAudio.paused = paused !== 0;
    if (!WebAudio.synthReady || WebAudio.piece < 0) return;
    WebAudio.enqueue(function() {
      var synth = WebAudio.synth;
      if (paused) {
        synth.stopPlayer();
        for (var channel = 0; channel < 16; channel++) synth.midiAllSoundsOff(channel);
        return;
      }
      return synth.playPlayer();
    });
  },

  // The game's volumes: each bus's gain, what plays already included.
  web_set_volume__deps: ['$WebAudio'],
  web_set_volume: function(music, percent) {
    WebAudio.volumes[music ? 1 : 0] = percent / 100;
    var bus = music ? WebAudio.musicBus : WebAudio.effectsBus;
    if (bus) bus.gain.value = percent / 100;
  },

  // 880 Hz for 80 ms, faded at both ends.
  web_beep__deps: ['$WebAudio'],
  web_beep: function() {
    var context = WebAudio.context;
    if (!context) return;
    var tone = context.createOscillator(), gain = context.createGain(), now = context.currentTime;
    tone.frequency.value = 880;
    gain.gain.setValueAtTime(0, now);
    gain.gain.linearRampToValueAtTime(0.25, now + 0.005);
    gain.gain.setValueAtTime(0.25, now + 0.075);
    gain.gain.linearRampToValueAtTime(0, now + 0.08);
    tone.connect(gain);
    gain.connect(WebAudio.effectsBus);
    tone.start(now);
    tone.stop(now + 0.08);
  },
});
