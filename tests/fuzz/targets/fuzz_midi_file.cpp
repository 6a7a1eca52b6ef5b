// Fuzzes the MIDI file check, alone and through the headless platform's
// loader, which must agree with it. Built with FluidSynth, every file the
// check accepts is then played, looping, by the synthesizer the game uses:
// it must read it without an error and come back from each block it renders
// (a file it cannot read makes it restart the piece without end).
#include "fuzz_input.h"
#include "platform/shared/media_check.h"

#ifdef FUZZ_WITH_FLUIDSYNTH
#include <fluidsynth.h>

namespace {

int synthErrors;

void CountError(int, const char*, void*) { synthErrors++; }

void PlayInTheSynthesizer(const uint8_t* data, size_t size) {
  static fluid_settings_t* settings = nullptr;
  if (!settings) {
    fluid_set_log_function(FLUID_PANIC, CountError, nullptr);
    fluid_set_log_function(FLUID_ERR, CountError, nullptr);
    for (int level : {FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
      fluid_set_log_function(level, nullptr, nullptr);
    }
    settings = new_fluid_settings();
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
  }
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_player_t* player = new_fluid_player(synth);
  synthErrors = 0;
  fluid_player_add_mem(player, data, size);
  fluid_player_set_loop(player, -1);
  fluid_player_play(player);
  static int16_t samples[4096 * 2];
  for (int block = 0; block < 4; block++) {
    fluid_synth_write_s16(synth, 4096, samples, 0, 2, samples, 1, 2);
  }
  fluid_player_stop(player);
  delete_fluid_player(player);
  delete_fluid_synth(synth);
  if (synthErrors > 0) abort();
}

}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Prepare("bgm");
  char reason[160];
  bool accepted = CheckMidiFile(data, static_cast<int64_t>(size), reason, sizeof reason);
  if (!accepted && reason[0] == '\0') abort();

  HeadlessReset();  // fresh handles every time
  HeadlessSetRecording(false);
  fuzz::WriteInput("bgm/piece.mid", data, size);
  if ((LoadMusicMem("bgm\\piece.mid") >= 0) != accepted) abort();
#ifdef FUZZ_WITH_FLUIDSYNTH
  if (accepted) PlayInTheSynthesizer(data, size);
#endif
  return 0;
}
