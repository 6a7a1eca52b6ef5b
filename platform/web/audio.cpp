// Sound effects, MIDI music and the alert beep through Web Audio
// (js/audio.js). A browser lets a page make sound only after the player has
// pressed a key or clicked; until then every play is dropped and the page
// says why, and the piece that should be playing starts with the first one.
//
// Effects: each file is read through the guarded open and decoded here, at
// start-up: Ogg Vorbis with stb_vorbis, and uncompressed WAV (8- or 16-bit
// PCM), which the desktop's mixer takes too. Up to its buffer count of plays
// (at most 4) overlap, and a further play restarts the oldest, as on the
// desktop.
// Music: each piece's file is read and checked (ReadMusicBytes) at start-up
// and handed to the page, which plays it with FluidSynth (the synthesizer
// the desktop's SDL_mixer uses) and the same TimGM6mb soundfont.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/shared/data_file.h"
#include "platform/shared/platform_rules.h"
#include "platform/shared/stderr_lines.h"
#include "platform/web/internal.h"

namespace {

constexpr int MaxSounds = 64;
constexpr int MaxPlaysPerSound = 4;
constexpr int MaxMusic = 32;

int sounds[MaxSounds];  // the page's sound of each effect
int soundCount;
int pieces[MaxMusic];  // the page's piece of each music handle
int pieceCount;
bool audioOpen;

uint32_t Little(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; i--) value = value << 8 | p[i];
  return value;
}

// A RIFF WAVE file of 8- or 16-bit PCM, 1 or 2 channels, as 16-bit samples
// (malloc'd, as stb_vorbis gives them); 0 frames when it is not one.
int DecodeWav(const uint8_t* bytes, int64_t size, int* channels, int* rate, short** samples) {
  *samples = nullptr;
  if (size < 12 || memcmp(bytes, "RIFF", 4) != 0 || memcmp(bytes + 8, "WAVE", 4) != 0) return 0;
  int bits = 0;
  bool format = false;
  for (int64_t at = 12; at + 8 <= size;) {
    const uint8_t* chunk = bytes + at;
    int64_t length = Little(chunk + 4, 4);
    int64_t inside = size - at - 8 < length ? size - at - 8 : length;
    if (memcmp(chunk, "fmt ", 4) == 0 && inside >= 16) {
      if (Little(chunk + 8, 2) != 1) return 0;  // PCM only
      *channels = static_cast<int>(Little(chunk + 10, 2));
      *rate = static_cast<int>(Little(chunk + 12, 4));
      bits = static_cast<int>(Little(chunk + 22, 2));
      format = (bits == 8 || bits == 16) && *channels >= 1 && *channels <= 2;
      if (!format) return 0;
    } else if (memcmp(chunk, "data", 4) == 0 && format) {
      int64_t frames = inside / (bits / 8) / *channels;
      if (frames <= 0 || frames > (int64_t{1} << 26)) return 0;
      *samples =
          static_cast<short*>(malloc(static_cast<size_t>(frames * *channels) * sizeof(short)));
      if (!*samples) return 0;
      const uint8_t* data = chunk + 8;
      for (int64_t i = 0; i < frames * *channels; i++) {
        (*samples)[i] = bits == 8 ? static_cast<short>((data[i] - 128) << 8)
                                  : static_cast<short>(Little(data + 2 * i, 2));
      }
      return static_cast<int>(frames);
    }
    at += 8 + length + (length & 1);
  }
  return 0;
}

}  // namespace

void AudioInit() {
  if (audioOpen) return;
  audioOpen = web_audio_start() != 0;
  if (!audioOpen) StderrLine("no sound: this browser has no Web Audio");
}

void AudioEnd() {
  if (audioOpen) web_audio_end();
  audioOpen = false;
  soundCount = 0;
  pieceCount = 0;
}

int LoadSoundFile(const char* path, int buffers, int) {
  if (!audioOpen || !path || soundCount >= MaxSounds) return -1;
  int plays = buffers < 1 ? 1 : buffers > MaxPlaysPerSound ? MaxPlaysPerSound : buffers;
  DataBytes bytes;
  if (!ReadDataBytes(path, DataSound, &bytes)) return -1;
  if (bytes.size == 0) {
    ReportDataFile(path, "not loaded: empty file");
    FreeDataBytes(&bytes);
    return -1;
  }
  int channels = 0, rate = 0;
  short* samples = nullptr;
  int frames = DecodeWav(bytes.bytes, bytes.size, &channels, &rate, &samples);
  if (frames <= 0) {
    frames = stb_vorbis_decode_memory(bytes.bytes, static_cast<int>(bytes.size), &channels, &rate,
                                      &samples);
  }
  FreeDataBytes(&bytes);
  if (frames <= 0 || channels < 1 || channels > 2 || rate < 8000 || rate > 192000) {
    free(samples);
    ReportDataFile(path,
                   "not loaded: cannot decode: not an Ogg Vorbis or PCM WAV sound of 1 or 2 "
                   "channels at 8 to 192 kHz");
    return -1;
  }
  int sound = web_make_sound(samples, frames, channels, rate, plays);
  free(samples);
  if (sound < 0) return -1;
  sounds[soundCount] = sound;
  return MakeHandle(HandleSound, soundCount++);
}

int StartSound(int sound, int playType, int) {
  if (OutputHeld()) return 0;
  int index = HandleIndex(HandleSound, sound, soundCount);
  if (!audioOpen || index < 0) return -1;
  web_play_sound(sounds[index], playType == PlayLoop ? 1 : 0);
  return 0;
}

int LoadMusicMem(const char* path) {
  if (!audioOpen || !path || pieceCount >= MaxMusic) return -1;
  DataBytes bytes;
  if (!ReadMusicBytes(path, &bytes)) return -1;
  int piece = web_make_music(bytes.bytes, static_cast<int>(bytes.size));
  FreeDataBytes(&bytes);
  if (piece < 0) return -1;
  pieces[pieceCount] = piece;
  return MakeHandle(HandleMusic, pieceCount++);
}

// A handle that loaded nothing still stops what plays, and plays nothing.
int StartMusic(int music, int playType) {
  if (OutputHeld()) return 0;
  if (!audioOpen) return -1;
  int index = HandleIndex(HandleMusic, music, pieceCount);
  bool known = index >= 0;
  web_start_music(known ? pieces[index] : -1, playType == PlayLoop ? 1 : 0);
  return known ? 0 : -1;
}

int PauseMusic(int paused) {
  if (!audioOpen) return -1;
  web_pause_music(paused ? 1 : 0);
  return 0;
}

int SetMusicVolume(int percent) {
  if (audioOpen) web_set_volume(1, ClampedVolume(percent));
  return 0;
}

int SetSoundVolume(int percent) {
  if (audioOpen) web_set_volume(0, ClampedVolume(percent));
  return 0;
}

int HaltMusic() {
  if (OutputHeld()) return 0;
  if (audioOpen) web_start_music(-1, 0);
  return 0;
}

void MessageBeep(int) {
  if (audioOpen) web_beep();
}
