// Sound effects, MIDI music and the alert beep through SDL_mixer. Without an
// audio device or a soundfont the game runs on in silence, after one line on
// stderr saying so.
//
// Once the device is open, one worker thread makes every mixer call that
// plays or stops something. Those calls wait for the audio device's lock,
// which the audio thread holds while the synthesizer renders; the game's
// thread only posts requests, so neither a frame nor the way out ever waits
// on the sound. At shut-down the worker gets AudioStopBudgetMs to close the
// mixer; a sound system stuck past that is left behind and the program ends
// at once, with 0 as it would anyway.
//
// Music: each piece's file is read and checked at start-up and kept in
// memory; its music object, and with it a synthesizer, is made only when the
// piece starts, and the one it replaces is freed once the new one plays, so
// one synthesizer lives at a time. The soundfont's samples stay cached
// between the two, so it is read from disk once.
#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/internal.h"
#include "platform/shared/data_file.h"
#include "platform/shared/platform_rules.h"
#include "platform/shared/stderr_lines.h"

namespace {

constexpr int MixRate = 44100;
constexpr int MixChannels = 2;
constexpr int AudioStopBudgetMs = 400;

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
  int nextChannel;  // the worker's
};

Sound sounds[MaxSounds];
int soundCount;
int nextFreeChannel = BeepChannel + 1;

constexpr int MaxMusic = 32;
DataBytes pieces[MaxMusic];  // checked Standard MIDI Files
int pieceCount;
Mix_Music* playingMusic;  // the worker's: the one synthesizer, or none

bool audioOpen;
bool mixerStarted;
bool midiReady;

// 880 Hz for 80 ms, made once when the device opens.
constexpr int BeepFrames = MixRate * 80 / 1000;
int16_t beepSamples[BeepFrames * MixChannels];
Mix_Chunk* beepChunk;

// ---- requests from the game's thread to the worker ----

SDL_Thread* worker;
SDL_sem* workerWake;
SDL_sem* workerFinished;
std::atomic<bool> workerQuit;

// Requests: a ring the game's thread fills and the worker empties, in
// order. A request that finds it full is dropped; with the worker awake that
// takes more effects in one frame than could ever be heard.
enum RequestKind : int32_t {
  PlaySoundRequest,
  BeepRequest,
  StartMusicRequest,
  HaltMusicRequest,
  PauseMusicRequest,
  ResumeMusicRequest,
  MusicVolumeRequest,
  SoundVolumeRequest,
};

struct Request {
  RequestKind kind;
  int32_t index;  // the sound or the piece; the mixer's volume
  bool loop;
};

// The player's volumes, 0..100, kept for a mixer opened later.
int musicPercent = 100;
int soundPercent = 100;

int MixerVolume(int percent) { return percent * MIX_MAX_VOLUME / 100; }

constexpr int RequestRingSize = 256;
Request requestRing[RequestRingSize];
std::atomic<uint32_t> requestsPosted;
std::atomic<uint32_t> requestsTaken;

// General MIDI soundfonts, most wanted first: the one the game installs
// (timgm6mb-soundfont), then the usual others.
const char* const SoundFonts[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/soundfonts/default.sf2",
};

// ---- library messages ----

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

// FluidSynth, which SDL_mixer plays MIDI with, logs through functions of its
// own (to stderr by default, from the audio thread, once per rendered block
// when it cannot read a file); its errors and warnings go to the collapsed
// library lines, the chatter nowhere.
using FluidLogFunction = void (*)(int level, const char* message, void* data);
using FluidSetLogFunction = FluidLogFunction (*)(int level, FluidLogFunction, void* data);
constexpr int FluidLevels = 5;  // panic, error, warning, information, debugging
constexpr int FluidWarning = 2;
void* fluidLibrary;

void FluidLog(int, const char* message, void*) { LibraryLine("fluidsynth", message); }

void RouteFluidSynthLog(bool toUs) {
  if (!fluidLibrary) return;
  auto set = reinterpret_cast<FluidSetLogFunction>(
      SDL_LoadFunction(fluidLibrary, "fluid_set_log_function"));
  auto standard = reinterpret_cast<FluidLogFunction>(
      SDL_LoadFunction(fluidLibrary, "fluid_default_log_function"));
  if (!set) return;
  for (int level = 0; level < FluidLevels; level++) {
    if (toUs) {
      set(level, level <= FluidWarning ? FluidLog : nullptr, nullptr);
    } else {
      set(level, standard, nullptr);
    }
  }
}

// SDL and SDL_mixer write their own messages through SDL's log.
void SdlLog(void*, int, SDL_LogPriority, const char* message) { LibraryLine("SDL", message); }
SDL_LogOutputFunction standardSdlLog;
void* standardSdlLogData;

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
  StderrLine("no music: no General MIDI soundfont found (install timgm6mb-soundfont)");
}

// ---- the worker's side ----

void PlaySound(int sound, bool loop) {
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
  Mix_PlayChannel(channel, s.chunk, loop ? -1 : 0);
}

// Starts a piece from its beginning with a fresh synthesizer, then frees the
// one it replaces; piece -1 only stops the music (its synthesizer is kept,
// so the soundfont stays cached for the next piece).
void PlayMusic(int piece, bool loop) {
  if (piece < 0) {
    Mix_HaltMusic();
    return;
  }
  Mix_Music* next = nullptr;
  if (SDL_RWops* rw =
          SDL_RWFromConstMem(pieces[piece].bytes, static_cast<int>(pieces[piece].size))) {
    next = Mix_LoadMUSType_RW(rw, MUS_MID, SDL_TRUE);
  }
  if (next && Mix_PlayMusic(next, loop ? -1 : 0) == 0) {
    if (playingMusic) Mix_FreeMusic(playingMusic);
    playingMusic = next;
    return;
  }
  LibraryLine("SDL_mixer", Mix_GetError());
  if (next) Mix_FreeMusic(next);
  Mix_HaltMusic();
}

// Halts and frees everything the mixer holds and closes the device.
void CloseMixer() {
  if (audioOpen) {
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
  }
  if (playingMusic) Mix_FreeMusic(playingMusic);
  playingMusic = nullptr;
  for (int i = 0; i < soundCount; i++) {
    if (sounds[i].chunk) Mix_FreeChunk(sounds[i].chunk);
    sounds[i] = Sound{};
  }
  if (beepChunk) Mix_FreeChunk(beepChunk);
  beepChunk = nullptr;
  if (audioOpen) Mix_CloseAudio();
  if (mixerStarted) Mix_Quit();
}

bool ReplacesMusic(RequestKind kind) {
  return kind == StartMusicRequest || kind == HaltMusicRequest;
}

// A piece that another start or stop further on in the ring replaces is not
// started at all: making its synthesizer would only delay the next one.
bool Superseded(uint32_t position, uint32_t posted) {
  for (uint32_t later = position + 1; later != posted; later++) {
    if (ReplacesMusic(requestRing[later % RequestRingSize].kind)) return true;
  }
  return false;
}

void Carry(const Request& request) {
  switch (request.kind) {
    case PlaySoundRequest: PlaySound(request.index, request.loop); break;
    case BeepRequest: Mix_PlayChannel(BeepChannel, beepChunk, 0); break;
    case StartMusicRequest: PlayMusic(request.index, request.loop); break;
    case HaltMusicRequest: PlayMusic(-1, false); break;
    case PauseMusicRequest: Mix_PauseMusic(); break;
    case ResumeMusicRequest: Mix_ResumeMusic(); break;
    case MusicVolumeRequest: Mix_VolumeMusic(request.index); break;
    case SoundVolumeRequest: Mix_Volume(-1, request.index); break;
  }
}

int RunWorker(void*) {
  uint32_t taken = 0;
  for (;;) {
    SDL_SemWait(workerWake);
    if (workerQuit.load()) break;
    uint32_t posted = requestsPosted.load(std::memory_order_acquire);
    for (; taken != posted && !workerQuit.load(); taken++) {
      Request request = requestRing[taken % RequestRingSize];
      if (!(request.kind == StartMusicRequest && Superseded(taken, posted))) Carry(request);
      requestsTaken.store(taken + 1, std::memory_order_release);
    }
  }
  CloseMixer();
  SDL_SemPost(workerFinished);
  return 0;
}

// ---- the game's side ----

void Post(RequestKind kind, int index = 0, bool loop = false) {
  uint32_t posted = requestsPosted.load(std::memory_order_relaxed);
  if (posted - requestsTaken.load(std::memory_order_acquire) >= RequestRingSize) return;
  requestRing[posted % RequestRingSize] = Request{kind, index, loop};
  requestsPosted.store(posted + 1, std::memory_order_release);
  SDL_SemPost(workerWake);
}

bool StartWorker() {
  workerQuit = false;
  workerWake = SDL_CreateSemaphore(0);
  workerFinished = SDL_CreateSemaphore(0);
  if (workerWake && workerFinished) worker = SDL_CreateThread(RunWorker, "spellrun-sound", nullptr);
  if (worker) return true;
  StderrLine("no sound: %s", SDL_GetError());
  return false;
}

// Stops the worker, which closes the mixer. False when it did not finish in
// time: the audio thread holds the mixer and will not let go.
bool StopWorker() {
  if (!worker) return true;
  workerQuit = true;
  SDL_SemPost(workerWake);
  if (SDL_SemWaitTimeout(workerFinished, AudioStopBudgetMs) != 0) return false;
  SDL_WaitThread(worker, nullptr);
  worker = nullptr;
  return true;
}

}  // namespace

void AudioInit() {
  if (audioOpen) return;
  SDL_LogGetOutputFunction(&standardSdlLog, &standardSdlLogData);
  SDL_LogSetOutputFunction(SdlLog, nullptr);
  if (!alsaLibrary) alsaLibrary = SDL_LoadObject("libasound.so.2");
  SetAlsaErrorHandler(IgnoreAlsaError);
  if (!fluidLibrary) fluidLibrary = SDL_LoadObject("libfluidsynth.so.3");
  RouteFluidSynthLog(true);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    StderrLine("no sound: %s", SDL_GetError());
    return;
  }
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MID);
  mixerStarted = true;
  // Exact format (no changes allowed): SDL converts for the device, and the
  // beep can be made in the mixer's own format.
  if (Mix_OpenAudioDevice(MixRate, AUDIO_S16SYS, MixChannels, 1024, nullptr, 0) != 0) {
    StderrLine("no sound: %s", Mix_GetError());
    AudioEnd();  // else SDL keeps looking for devices in the background
    return;
  }
  audioOpen = true;
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver && strcmp(driver, "dummy") == 0) {
    StderrLine("no sound: no audio device (the dummy driver is in use)");
  }
  Mix_AllocateChannels(ChannelPool);
  Mix_ReserveChannels(ChannelPool);  // channels are only ever picked by number
  // Nothing plays yet, so the volumes are set here rather than by the worker.
  Mix_VolumeMusic(MixerVolume(musicPercent));
  Mix_Volume(-1, MixerVolume(soundPercent));
  MakeBeep();
  PrepareMidi();
  if (!StartWorker()) AudioEnd();
}

bool AudioEnd() {
  if (worker) {
    if (!StopWorker()) {
      // The audio thread holds the mixer: closing it, or SDL's audio, would
      // wait for ever. The process ends without them.
      StderrLine("the sound system was still busy after %d ms; leaving without it",
                 AudioStopBudgetMs);
      worker = nullptr;
      audioOpen = false;
      return false;
    }
  } else {
    CloseMixer();
  }
  if (workerWake) SDL_DestroySemaphore(workerWake);
  if (workerFinished) SDL_DestroySemaphore(workerFinished);
  workerWake = workerFinished = nullptr;
  requestsPosted = requestsTaken = 0;
  for (int i = 0; i < pieceCount; i++) FreeDataBytes(&pieces[i]);
  pieceCount = 0;
  soundCount = 0;
  nextFreeChannel = BeepChannel + 1;
  audioOpen = false;
  midiReady = false;
  mixerStarted = false;
  musicPercent = soundPercent = 100;  // a platform started again starts at full volume
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SetAlsaErrorHandler(nullptr);
  if (alsaLibrary) SDL_UnloadObject(alsaLibrary);
  alsaLibrary = nullptr;
  RouteFluidSynthLog(false);
  if (fluidLibrary) SDL_UnloadObject(fluidLibrary);
  fluidLibrary = nullptr;
  if (standardSdlLog) SDL_LogSetOutputFunction(standardSdlLog, standardSdlLogData);
  standardSdlLog = nullptr;
  return true;
}

int LoadSoundFile(const char* path, int buffers, int) {
  if (!audioOpen || !path || soundCount >= MaxSounds) return -1;
  int channels = buffers < 1 ? 1 : buffers > MaxPlaysPerSound ? MaxPlaysPerSound : buffers;
  if (nextFreeChannel + channels > ChannelPool) return -1;
  DataBytes bytes;
  if (!ReadDataBytes(path, DataSound, &bytes)) return -1;
  if (bytes.size == 0) {
    ReportDataFile(path, "not loaded: empty file");
    FreeDataBytes(&bytes);
    return -1;
  }
  Mix_Chunk* chunk = nullptr;
  char said[256] = "";
  if (SDL_RWops* rw = SDL_RWFromConstMem(bytes.bytes, static_cast<int>(bytes.size))) {
    BeginStderrCapture();  // a decoder library may print its own complaint
    chunk = Mix_LoadWAV_RW(rw, SDL_TRUE);
    EndStderrCapture(said, sizeof said);
  }
  FreeDataBytes(&bytes);
  if (!chunk) {
    ReportDataFile(path, "not loaded: cannot decode: %s%s%s%s", Mix_GetError(), said[0] ? " (" : "",
                   said, said[0] ? ")" : "");
    return -1;
  }
  sounds[soundCount] = {chunk, nextFreeChannel, channels, 0};
  nextFreeChannel += channels;
  return MakeHandle(HandleSound, soundCount++);
}

int StartSound(int sound, int playType, int) {
  if (OutputHeld()) return 0;
  int index = HandleIndex(HandleSound, sound, soundCount);
  if (!audioOpen || index < 0 || !sounds[index].chunk) return -1;
  Post(PlaySoundRequest, index, playType == PlayLoop);
  return 0;
}

int LoadMusicMem(const char* path) {
  if (!audioOpen || !midiReady || !path || pieceCount >= MaxMusic) return -1;
  if (!ReadMusicBytes(path, &pieces[pieceCount])) return -1;
  return MakeHandle(HandleMusic, pieceCount++);
}

// A handle that loaded nothing still stops what plays, and plays nothing.
int StartMusic(int music, int playType) {
  if (OutputHeld()) return 0;
  if (!audioOpen) return -1;
  int piece = HandleIndex(HandleMusic, music, pieceCount);
  bool known = piece >= 0;
  if (known) {
    Post(StartMusicRequest, piece, playType == PlayLoop);
  } else {
    Post(HaltMusicRequest);
  }
  return known ? 0 : -1;
}

int PauseMusic(int paused) {
  if (!audioOpen) return -1;
  Post(paused ? PauseMusicRequest : ResumeMusicRequest);
  return 0;
}

int HaltMusic() {
  if (OutputHeld()) return 0;
  if (audioOpen) Post(HaltMusicRequest);
  return 0;
}

int SetMusicVolume(int percent) {
  musicPercent = ClampedVolume(percent);
  if (audioOpen) Post(MusicVolumeRequest, MixerVolume(musicPercent));
  return 0;
}

int SetSoundVolume(int percent) {
  soundPercent = ClampedVolume(percent);
  if (audioOpen) Post(SoundVolumeRequest, MixerVolume(soundPercent));
  return 0;
}

void MessageBeep(int) {
  if (audioOpen && beepChunk) Post(BeepRequest);
}
