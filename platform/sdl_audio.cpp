// Sound effects, MIDI music and the alert beep through SDL_mixer. Without an
// audio device or a soundfont the game runs on in silence, after one line on
// stderr saying so.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl_internal.h"

namespace {

constexpr int MixRate = 44100;
constexpr int MixChannels = 2;

// Each effect owns a few mixer channels of its own, given out at load time,
// so overlapping plays of one effect never cut another effect short.
constexpr int MaxSounds = 64;
constexpr int MaxPlaysPerSound = 4;
constexpr int BeepChannel = 0;
constexpr int ChannelPool = 1 + MaxSounds * MaxPlaysPerSound;

struct Sound {
  Mix_Chunk* chunk;
  int firstChannel;
  int channels;
  int nextChannel;
};

Sound sounds[MaxSounds];
int soundCount;
int nextFreeChannel = BeepChannel + 1;

constexpr int MaxMusic = 32;
Mix_Music* music[MaxMusic];
int musicCount;

bool audioOpen;
bool mixerStarted;
bool midiReady;

// 880 Hz for 80 ms, made once when the device opens.
constexpr int BeepFrames = MixRate * 80 / 1000;
int16_t beepSamples[BeepFrames * MixChannels];
Mix_Chunk* beepChunk;

// General MIDI soundfonts, most wanted first: the one the game installs
// (timgm6mb-soundfont), then the usual others.
const char* const SoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/soundfonts/default.sf2",
};

// ALSA prints its own lines on stderr when there is no sound card; SDL
// reports the same failure in one line, so ALSA's are silenced.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
void* alsaLibrary;

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SetAlsaErrorHandler(AlsaErrorHandler handler) {
  if (!alsaLibrary) return;
  using SetHandler = int (*)(AlsaErrorHandler);
  auto set =
      reinterpret_cast<SetHandler>(SDL_LoadFunction(alsaLibrary, "snd_lib_error_set_handler"));
  if (set) set(handler);
}

bool FileExists(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  fclose(file);
  return true;
}

void MakeBeep() {
  for (int i = 0; i < BeepFrames; i++) {
    double t = static_cast<double>(i) / MixRate;
    // A short fade at both ends keeps the tone free of clicks.
    double edge = 0.005 * MixRate;
    double envelope = 1.0;
    if (i < edge) envelope = i / edge;
    if (BeepFrames - i < edge) envelope = (BeepFrames - i) / edge;
    int16_t sample = static_cast<int16_t>(8000 * envelope * std::sin(2 * M_PI * 880 * t));
    for (int c = 0; c < MixChannels; c++) beepSamples[i * MixChannels + c] = sample;
  }
  beepChunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(beepSamples), sizeof beepSamples);
}

// Whether a list of soundfont paths, separated as SDL_mixer does (':' or
// ';'), names a file that exists.
bool AnySoundFontIn(const char* paths) {
  if (!paths) return false;
  char path[1024];
  int length = 0;
  for (const char* c = paths;; c++) {
    if (*c == ':' || *c == ';' || *c == '\0') {
      path[length < static_cast<int>(sizeof path) ? length : 0] = '\0';
      if (length > 0 && length < static_cast<int>(sizeof path) && FileExists(path)) return true;
      length = 0;
      if (*c == '\0') return false;
    } else {
      if (length < static_cast<int>(sizeof path)) path[length] = *c;
      length++;
    }
  }
}

// FluidSynth, which SDL_mixer uses for MIDI, needs a soundfont; SDL_mixer's
// own fallback looks only for FluidR3_GM, so name the one that exists.
void PrepareMidi() {
  if (AnySoundFontIn(SDL_getenv("SDL_SOUNDFONTS"))) {
    midiReady = true;  // SDL_mixer reads it when nothing is set here
    return;
  }
  for (const char* path : SoundFonts) {
    if (FileExists(path)) {
      Mix_SetSoundFonts(path);
      midiReady = true;
      return;
    }
  }
  fprintf(stderr,
          "spellrun: no music: no General MIDI soundfont found "
          "(install timgm6mb-soundfont)\n");
}

}  // namespace

void AudioInit() {
  if (audioOpen) return;
  if (!alsaLibrary) alsaLibrary = SDL_LoadObject("libasound.so.2");
  SetAlsaErrorHandler(IgnoreAlsaError);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    fprintf(stderr, "spellrun: no sound: %s\n", SDL_GetError());
    return;
  }
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MID);
  mixerStarted = true;
  // Exact format (no changes allowed): SDL converts for the device, and the
  // beep can be made in the mixer's own format.
  if (Mix_OpenAudioDevice(MixRate, AUDIO_S16SYS, MixChannels, 1024, nullptr, 0) != 0) {
    fprintf(stderr, "spellrun: no sound: %s\n", Mix_GetError());
    AudioEnd();  // else SDL keeps looking for devices in the background
    return;
  }
  audioOpen = true;
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver && strcmp(driver, "dummy") == 0) {
    fprintf(stderr, "spellrun: no sound: no audio device (the dummy driver is in use)\n");
  }
  Mix_AllocateChannels(ChannelPool);
  Mix_ReserveChannels(ChannelPool);  // channels are only ever picked by number
  MakeBeep();
  PrepareMidi();
}

void AudioEnd() {
  if (audioOpen) {
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
  }
  for (int i = 0; i < musicCount; i++) {
    if (music[i]) Mix_FreeMusic(music[i]);
    music[i] = nullptr;
  }
  musicCount = 0;
  for (int i = 0; i < soundCount; i++) {
    if (sounds[i].chunk) Mix_FreeChunk(sounds[i].chunk);
    sounds[i] = Sound{};
  }
  soundCount = 0;
  nextFreeChannel = BeepChannel + 1;
  if (beepChunk) Mix_FreeChunk(beepChunk);
  beepChunk = nullptr;
  if (audioOpen) Mix_CloseAudio();
  audioOpen = false;
  midiReady = false;
  if (mixerStarted) Mix_Quit();
  mixerStarted = false;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SetAlsaErrorHandler(nullptr);
  if (alsaLibrary) SDL_UnloadObject(alsaLibrary);
  alsaLibrary = nullptr;
}

int LoadSoundFile(const char* path, int buffers, int) {
  if (!audioOpen || !path || soundCount >= MaxSounds) return -1;
  int channels = buffers < 1 ? 1 : buffers > MaxPlaysPerSound ? MaxPlaysPerSound : buffers;
  if (nextFreeChannel + channels > ChannelPool) return -1;
  char resolved[1024];
  if (!ResolveDataPath(path, resolved, sizeof resolved)) return -1;
  Mix_Chunk* chunk = Mix_LoadWAV(resolved);
  if (!chunk) return -1;
  sounds[soundCount] = {chunk, nextFreeChannel, channels, 0};
  nextFreeChannel += channels;
  return soundCount++;
}

int StartSound(int sound, int playType, int) {
  if (!audioOpen || sound < 0 || sound >= soundCount || !sounds[sound].chunk) return -1;
  Sound& s = sounds[sound];
  // A free channel of this effect if there is one; otherwise the one that
  // started longest ago is cut and restarted.
  int channel = s.firstChannel + s.nextChannel;
  for (int i = 0; i < s.channels; i++) {
    int candidate = s.firstChannel + (s.nextChannel + i) % s.channels;
    if (!Mix_Playing(candidate)) {
      channel = candidate;
      break;
    }
  }
  s.nextChannel = (channel - s.firstChannel + 1) % s.channels;
  int loops = playType == PlayLoop ? -1 : 0;
  return Mix_PlayChannel(channel, s.chunk, loops) == channel ? 0 : -1;
}

int LoadMusicMem(const char* path) {
  if (!audioOpen || !midiReady || !path || musicCount >= MaxMusic) return -1;
  char resolved[1024];
  if (!ResolveDataPath(path, resolved, sizeof resolved)) return -1;
  Mix_Music* piece = Mix_LoadMUS(resolved);
  if (!piece) return -1;
  music[musicCount] = piece;
  return musicCount++;
}

int StartMusic(int piece, int playType) {
  if (!audioOpen || piece < 0 || piece >= musicCount || !music[piece]) return -1;
  // Mix_PlayMusic replaces what plays; 0 plays once, -1 loops.
  return Mix_PlayMusic(music[piece], playType == PlayLoop ? -1 : 0) == 0 ? 0 : -1;
}

int PauseMusic(int paused) {
  if (!audioOpen) return -1;
  if (paused) {
    Mix_PauseMusic();
  } else {
    Mix_ResumeMusic();
  }
  return 0;
}

int HaltMusic() {
  if (audioOpen) Mix_HaltMusic();
  return 0;
}

void MessageBeep(int) {
  if (audioOpen && beepChunk) Mix_PlayChannel(BeepChannel, beepChunk, 0);
}
