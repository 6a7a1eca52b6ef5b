// soundgen: synthesizes the game's sound effects from sounds.txt and writes
// them as mono Ogg Vorbis files.
//
//   soundgen SOUNDS_TXT OUT_DIR
//
// Each sound is a sum of layers (a tone or noise with an envelope, optional
// pitch and filter sweeps); see sounds.txt for the format. Noise comes from a
// seeded generator and the encoder stream has a fixed serial number, so every
// build writes the same files.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Parses the whole list into Sound and Layer records first, then takes one sound at a time from
// record to samples to encoded file. The layers of a sound are added into one float buffer whose
// length fixes where the sound ends, and the sum is scaled to a common peak and faded. Oscillator,
// filter and random state last only while one layer is being added, so layers meet only in that
// sum. Bad input ends the process during parsing, before an output file is opened.
constexpr int SampleRate = 44100;
constexpr double Pi = 3.14159265358979323846;

struct Layer {
  std::string wave;  // sine, triangle, square, saw or noise
  std::vector<double> freq{440};
  std::vector<double> cutoff;  // empty: no filter
  std::string filter = "lowpass";
  // Divides the band feedback in the filter, so a larger q damps less and rings more at the
  // cutoff.
  double q = 0.7;
  // Start, attack and decay are seconds; curve is the power applied to the falling part, where 1
  // is a straight line and 2 drops faster at first.
  double gain = 0.5, start = 0, attack = 0.005, decay = 0.3, curve = 2;
  double duty = 0.5;
  double vibratoRate = 0, vibratoDepth = 0;  // Hz, semitones
  double grainRate = 0, grainDepth = 0;      // random loudness steps
  uint32_t seed = 1;
};

struct Sound {
  std::string file;
  double length = 0.5;
  std::vector<Layer> layers;
};

[[noreturn]] void Fail(const std::string& where, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), message.c_str());
  std::exit(1);
}

// Splits at commas and accepts a part only if strtod consumes all of it, so "1,,2" and "3x" fail.
// The result holds at least one value, which lets ReadSounds use v[0] and Sweep skip a check for
// an empty list.
std::vector<double> Numbers(const std::string& where, const std::string& text) {
  std::vector<double> values;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    char* end = nullptr;
    double v = std::strtod(part.c_str(), &end);
    if (end == part.c_str() || *end != '\0') Fail(where, "not a number: " + part);
    values.push_back(v);
  }
  if (values.empty()) Fail(where, "missing value");
  return values;
}

std::vector<Sound> ReadSounds(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail(path, "cannot open");
  std::vector<Sound> sounds;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    std::string where = path + ":" + std::to_string(lineNumber);
    // With no '#', find gives npos and substr keeps the whole line.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string verb;
    if (!(words >> verb)) continue;
    if (verb == "sound") {
      Sound sound;
      if (!(words >> sound.file >> sound.length)) Fail(where, "sound FILE LENGTH");
      sounds.push_back(sound);
      continue;
    }
    if (sounds.empty()) Fail(where, "layer before any sound");
    Layer layer;
    layer.wave = verb;
    if (verb != "sine" && verb != "triangle" && verb != "square" && verb != "saw" &&
        verb != "noise")
      Fail(where, "unknown wave " + verb);
    std::string setting;
    while (words >> setting) {
      size_t eq = setting.find('=');
      if (eq == std::string::npos) Fail(where, "expected key=value: " + setting);
      std::string key = setting.substr(0, eq);
      std::vector<double> v = Numbers(where, setting.substr(eq + 1));
      if (key == "freq")
        layer.freq = v;
      else if (key == "cutoff")
        layer.cutoff = v;
      else if (key == "gain")
        layer.gain = v[0];
      else if (key == "start")
        layer.start = v[0];
      else if (key == "attack")
        layer.attack = v[0];
      else if (key == "decay")
        layer.decay = v[0];
      else if (key == "curve")
        layer.curve = v[0];
      else if (key == "duty")
        layer.duty = v[0];
      else if (key == "q")
        layer.q = v[0];
      else if (key == "seed")
        layer.seed = static_cast<uint32_t>(v[0]);
      else if (key == "vibrato" && v.size() == 2) {
        // A vibrato or grain without exactly two values misses its branch and ends up reported as
        // an unknown setting.
        layer.vibratoRate = v[0];
        layer.vibratoDepth = v[1];
      } else if (key == "grain" && v.size() == 2) {
        layer.grainRate = v[0];
        layer.grainDepth = v[1];
      } else if (key == "lowpass" || key == "highpass" || key == "bandpass") {
        // Naming the filter type also sets its sweep points, whereas plain cutoff= leaves the type
        // as it was.
        layer.filter = key;
        layer.cutoff = v;
      } else {
        Fail(where, "unknown setting " + key);
      }
    }
    sounds.back().layers.push_back(layer);
  }
  return sounds;
}

// A value that moves through a list of points, evenly spaced over 0..1,
// geometrically (pitch and cutoff sweeps sound even that way).
double Sweep(const std::vector<double>& points, double t) {
  // A single point has no segment to move along, and the size() - 2 below would wrap around.
  if (points.size() == 1) return points[0];
  t = std::clamp(t, 0.0, 1.0) * static_cast<double>(points.size() - 1);
  // The cap keeps t = 1 in the last segment with f = 1, giving the last point without reading past
  // the list. For 100, 200, 800 at t = 0.75, the scaled t is 1.5, so i = 1, f = 0.5 and the result
  // is 200 * 4^0.5 = 400.
  size_t i = std::min(static_cast<size_t>(t), points.size() - 2);
  double f = t - static_cast<double>(i);
  return points[i] * std::pow(points[i + 1] / points[i], f);
}

uint32_t NextRandom(uint32_t& state) {
  // Unsigned arithmetic wraps modulo 2^32, giving the same sequence on every platform. The low
  // bits of such a generator repeat quickly, so the shift drops them.
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

double RandomUnit(uint32_t& state) { return NextRandom(state) / 8388608.0 * 2.0 - 1.0; }

// Softens the jump of a square or saw wave so it does not alias into hiss.
double PolyBlep(double t, double dt) {
  // Both t and dt are in cycles, with the jump at t = 0. Only the sample on each side is
  // corrected: with dt = 0.01, t = 0.005 gives -0.25 and t = 0.995 gives 0.25.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

void AddLayer(const Layer& layer, std::vector<float>& out) {
  double life = layer.attack + layer.decay;
  // Multiplying spreads neighbouring seeds apart. Noise and grain draw from this one state, so
  // turning grain on also changes the noise that follows.
  uint32_t random = layer.seed * 2654435761u + 12345u;
  // grainPhase starts at 1 so that the first sample already picks a loudness target.
  double phase = 0, grain = 1, grainTarget = 1, grainPhase = 1;
  double low = 0, band = 0;  // state-variable filter
  int first = static_cast<int>(layer.start * SampleRate);
  int count = static_cast<int>(life * SampleRate);
  // A layer running past the buffer is cut: in a 0.5 s sound, one starting at 0.4 s gets at most
  // 4410 samples.
  for (int n = 0; n < count && first + n < static_cast<int>(out.size()); ++n) {
    double t = n / static_cast<double>(SampleRate);
    double along = t / life;
    // An attack of 0 goes straight to the decay branch, so it never divides by zero. With attack
    // 0.005, decay 0.3 and curve 2, t = 0.155 is halfway down and gives 0.5^2 = 0.25.
    double env = t < layer.attack ? t / layer.attack
                                  : std::pow(1.0 - (t - layer.attack) / layer.decay, layer.curve);
    double freq = Sweep(layer.freq, along);
    if (layer.vibratoRate > 0)
      freq *= std::pow(2.0, layer.vibratoDepth / 12.0 * std::sin(2 * Pi * layer.vibratoRate * t));
    double dt = freq / SampleRate;
    // Phase is accumulated, not computed from t, so the wave stays continuous while freq changes.
    phase += dt;
    phase -= std::floor(phase);
    double s = 0;
    if (layer.wave == "sine") {
      s = std::sin(2 * Pi * phase);
    } else if (layer.wave == "triangle") {
      s = 4 * std::fabs(phase - 0.5) - 1;
    } else if (layer.wave == "square") {
      // Shifts the phase so the falling edge at duty lands on 0, where PolyBlep expects a jump; it
      // is subtracted because this jump goes down.
      double fall = phase + 1 - layer.duty;
      s = (phase < layer.duty ? 1 : -1) + PolyBlep(phase, dt) -
          PolyBlep(fall - std::floor(fall), dt);
    } else if (layer.wave == "saw") {
      s = 2 * phase - 1 - PolyBlep(phase, dt);
    } else {
      s = RandomUnit(random);
    }
    if (!layer.cutoff.empty()) {
      // At a sixth of the sample rate f is 2 * sin(pi / 6) = 1; the cap holds it there because
      // this kind of filter becomes unstable with large coefficients.
      double fc = std::min(Sweep(layer.cutoff, along), SampleRate / 6.0);
      double f = 2 * std::sin(Pi * fc / SampleRate);
      // The order matters: high uses the previous low and band, then band uses the new high, and
      // low the new band.
      double high = s - low - band / layer.q;
      band += f * high;
      low += f * band;
      s = layer.filter == "lowpass" ? low : layer.filter == "highpass" ? high : band;
    }
    if (layer.grainRate > 0) {
      grainPhase += layer.grainRate / SampleRate;
      if (grainPhase >= 1) {
        grainPhase -= 1;
        grainTarget = 1 - layer.grainDepth * (RandomUnit(random) * 0.5 + 0.5);
      }
      grain += (grainTarget - grain) * 0.02;  // about 1 ms to settle: crackle, not clicks
      s *= grain;
    }
    out[first + n] += static_cast<float>(s * env * layer.gain);
  }
}

std::vector<float> Render(const Sound& sound) {
  std::vector<float> samples(static_cast<size_t>(sound.length * SampleRate), 0.0f);
  for (const Layer& layer : sound.layers) AddLayer(layer, samples);
  // Peak at 0.8, then a 5 ms fade so the end never clicks.
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  // Because of this scaling, layer gains matter only relative to each other. A silent sound gets 0
  // instead of a division by zero.
  float scale = peak > 0 ? 0.8f / peak : 0;
  size_t fade = SampleRate / 200;
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] *= scale;
    // Counts down to 1 at the last sample, which is therefore scaled by 1/220.
    size_t left = samples.size() - i;
    if (left < fade) samples[i] *= static_cast<float>(left) / fade;
  }
  return samples;
}

bool WriteOgg(const std::string& path, const std::vector<float>& samples) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, SampleRate, 0.5f) != 0) {
    std::fclose(file);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "ENCODER", "spellrun soundgen");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x5e11);  // fixed serial: same bytes every build
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  bool ok = true;
  // Once a write fails, ok stays false and later pages are skipped, while encoding runs on to the
  // common cleanup.
  auto writePage = [&]() {
    ok = ok &&
         std::fwrite(page.header, 1, page.header_len, file) == static_cast<size_t>(page.header_len);
    ok = ok && std::fwrite(page.body, 1, page.body_len, file) == static_cast<size_t>(page.body_len);
  };
  while (ogg_stream_flush(&stream, &page) != 0) writePage();

  const size_t chunk = 1024;
  for (size_t at = 0;; at += chunk) {
    // The inner min stops the unsigned subtraction from wrapping once at passes the end. For 22050
    // samples the chunks are 21 of 1024, one of 546, then 0, which ends the stream.
    size_t n = std::min(chunk, samples.size() - std::min(at, samples.size()));
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);  // end of stream
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      std::copy(samples.begin() + static_cast<long>(at),
                samples.begin() + static_cast<long>(at + n), buffer[0]);
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
    }
    // Drained even after the end marker, since the encoder still holds buffered audio then.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) writePage();
      }
    }
    if (n == 0) break;
  }
  while (ogg_stream_flush(&stream, &page) != 0) writePage();

  ogg_stream_clear(&stream);
  // The block goes before the dsp state it was set up from, and info last, since the dsp state
  // refers to it.
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  // fclose comes first so the file is closed even when ok is false; it can also report a failed
  // final write.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: soundgen SOUNDS_TXT OUT_DIR\n");
    return 2;
  }
  std::vector<Sound> sounds = ReadSounds(argv[1]);
  for (const Sound& sound : sounds) {
    // fopen creates no folders, so OUT_DIR must already exist; a repeated file name overwrites the
    // earlier sound.
    std::string path = std::string(argv[2]) + "/" + sound.file;
    if (!WriteOgg(path, Render(sound))) {
      std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("soundgen: %zu sounds written to %s\n", sounds.size(), argv[2]);
  return 0;
}
