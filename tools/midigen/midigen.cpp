// midigen: writes Standard MIDI Files from the note lists in songs/*.txt.
//
//   midigen OUT_DIR SONG.txt...
//
// A song file names its output, tempo and metre, then lists tracks of notes
// (see songs/README.md). Every bar line is checked against the metre and all
// tracks must end together, so a looping piece loops cleanly.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every note length comes out as a whole number of ticks: a whole note is 1920, so /32 is 60 and a
// dotted /32 is 90.
constexpr int TicksPerQuarter = 480;

// One MIDI message at an absolute tick; TrackChunk turns ticks into the gaps the file stores. On a
// shared tick, order runs -1 for setup, 0 for note-offs, 1 for note-ons and 2 for the end of the
// track.
struct Event {
  int tick = 0;
  int order = 0;  // note-offs sort before note-ons on the same tick
  std::vector<uint8_t> bytes;
};

// Channels count from 0 here, so 9 is percussion. The length is filled in when ReadSong meets the
// track's "end".
struct Track {
  std::string name;
  int program = 0, channel = 0, volume = 100, pan = 64, reverb = 40;
  std::vector<Event> events;
  int length = 0;
};

// Phrases are kept as unread words and played afresh at each play=, so the same phrase can sound
// different under another transpose, velocity or gate.
struct Song {
  std::string file;
  double tempo = 120;
  int beats = 4, beatUnit = 4;
  std::map<std::string, std::vector<std::string>> phrases;
  std::vector<Track> tracks;
};

// The writing position and the settings that carry over from word to word, across lines and in and
// out of phrases. Each track starts with a fresh one.
struct Cursor {
  int tick = 0, lastBar = 0, bar = 1;
  int length = TicksPerQuarter;
  int velocity = 90, transpose = 0;
  double gate = 0.9;
};

// The prefix of Fail's messages: ReadSong keeps it at the file and line being read, or at the file
// alone for checks on the whole song.
std::string where;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), message.c_str());
  std::exit(1);
}

// A "#" starts a comment only at the start of a word, since f#4 is a note.
std::string StripComment(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))))
      return line.substr(0, i);
  return line;
}

// Gives -1 when the word is not this key, so a negative value also looks like no match and ends as
// an error in the caller. That is why transpose, which may be negative, and gate, a fraction, are
// parsed separately in PlayWord.
int Setting(const std::string& word, const std::string& key) {
  if (word.rfind(key + "=", 0) != 0) return -1;
  return std::atoi(word.c_str() + key.size() + 1);
}

// General MIDI percussion by name (channel 10).
int DrumNote(const std::string& name) {
  static const std::map<std::string, int> drums = {
      {"kick", 36}, {"rim", 37},  {"snare", 38},  {"clap", 39},     {"hat", 42},      {"pedal", 44},
      {"ohat", 46}, {"tom1", 50}, {"tom2", 47},   {"tom3", 43},     {"crash", 49},    {"ride", 51},
      {"tamb", 54}, {"bell", 53}, {"shaker", 70}, {"triangle", 81}, {"otriangle", 81}};
  auto found = drums.find(name);
  return found == drums.end() ? -1 : found->second;
}

// Drum names are tried first because some, such as "clap" or "bell", begin with a note letter.
int NoteNumber(const std::string& text) {
  int drum = DrumNote(text);
  if (drum >= 0) return drum;
  // Semitones above the c of the same octave, which is why a and b, first in the table, hold the
  // highest values.
  static const int semitone[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  if (text.empty() || text[0] < 'a' || text[0] > 'g') Fail("not a note: " + text);
  int note = semitone[text[0] - 'a'];
  size_t at = 1;
  if (at < text.size() && text[at] == '#') {
    ++note;
    ++at;
  } else if (at < text.size() && text[at] == 'b' && at + 1 < text.size()) {
    // A "b" in second place is a flat only when something follows it: bb3 is 11 - 1 + 12 * 4 = 58.
    --note;
    ++at;
  }
  char* end = nullptr;
  long octave = std::strtol(text.c_str() + at, &end, 10);
  if (end == text.c_str() + at || *end != '\0') Fail("not a note: " + text);
  return note + 12 * (static_cast<int>(octave) + 1);  // c4 is middle C, 60
}

// The number is read up to the dot, so "4." gives division 4: 480 ticks, made 720 by the dot.
int LengthTicks(const std::string& text) {
  bool dotted = !text.empty() && text.back() == '.';
  int division = std::atoi(text.c_str());
  if (division != 1 && division != 2 && division != 4 && division != 8 && division != 16 &&
      division != 32)
    Fail("length must be /1 /2 /4 /8 /16 or /32: /" + text);
  int ticks = TicksPerQuarter * 4 / division;
  return dotted ? ticks * 3 / 2 : ticks;
}

// The gate is the share of the length that sounds: 480 ticks at 0.9 end after 432. At least one
// tick is kept, since a note-off on its own note-on's tick would sort before it and leave the note
// hanging.
void AddNoteEvents(Track& track, int tick, int ticks, int note, int velocity, double gate) {
  if (note < 0 || note > 127) Fail("note out of range");
  uint8_t status = static_cast<uint8_t>(track.channel);
  int off = tick + std::max(1, static_cast<int>(ticks * gate));
  track.events.push_back({tick,
                          1,
                          {static_cast<uint8_t>(0x90 | status), static_cast<uint8_t>(note),
                           static_cast<uint8_t>(std::clamp(velocity, 1, 127))}});
  track.events.push_back(
      {off, 0, {static_cast<uint8_t>(0x80 | status), static_cast<uint8_t>(note), 0}});
}

// Carries out one word of a track, calling itself for the words of a phrase. Song is read for its
// metre and phrases; the results go into the track's events and the cursor.
void PlayWord(Song& song, Track& track, Cursor& cursor, const std::string& word, int depth) {
  // In ticks, 4/4 gives 1920, while 3/4 and 6/8 both give 1440.
  int barTicks = song.beats * TicksPerQuarter * 4 / song.beatUnit;
  if (word == "|") {
    // A bar line with nothing since the last one is accepted, so a track may open with one, or put
    // one after a phrase that already ended on its own.
    int since = cursor.tick - cursor.lastBar;
    if (since != 0 && since != barTicks)
      Fail("track " + track.name + ", bar " + std::to_string(cursor.bar) + ": " +
           std::to_string(since) + " ticks where a bar has " + std::to_string(barTicks));
    if (since != 0) ++cursor.bar;
    cursor.lastBar = cursor.tick;
    return;
  }
  if (int v = Setting(word, "v"); v >= 0) {
    cursor.velocity = v;
    return;
  }
  if (word.rfind("transpose=", 0) == 0) {
    cursor.transpose = std::atoi(word.c_str() + 10);
    return;
  }
  if (word.rfind("gate=", 0) == 0) {
    cursor.gate = std::atof(word.c_str() + 5);
    return;
  }
  if (word.rfind("play=", 0) == 0) {
    // play=NAME or play=NAMExN
    std::string name = word.substr(5);
    int times = 1;
    // The last "x" followed by a digit splits off the count: "riffx4" plays riff four times. A
    // phrase whose own name ends that way, such as "max2", needs an explicit count: "max2x1".
    size_t x = name.rfind('x');
    if (x != std::string::npos && x + 1 < name.size() &&
        std::isdigit(static_cast<unsigned char>(name[x + 1]))) {
      times = std::atoi(name.c_str() + x + 1);
      name = name.substr(0, x);
    }
    auto found = song.phrases.find(name);
    if (found == song.phrases.end()) Fail("no phrase named " + name);
    // This also stops a phrase that plays itself, which would otherwise recurse without end.
    if (depth > 8) Fail("phrases nested too deeply");
    for (int i = 0; i < times; ++i)
      for (const std::string& inner : found->second)
        PlayWord(song, track, cursor, inner, depth + 1);
    return;
  }
  // NOTE[+NOTE...][/LENGTH][!]
  std::string text = word;
  // The accent works on a copy, so it lasts for this word only; AddNoteEvents caps the result at
  // 127.
  int velocity = cursor.velocity;
  if (!text.empty() && text.back() == '!') {
    velocity += 20;
    text.pop_back();
  }
  size_t slash = text.find('/');
  if (slash != std::string::npos) {
    // The length stays for the words after it: in "c4/8 d4" both notes are eighths. A rest's
    // length carries over too.
    cursor.length = LengthTicks(text.substr(slash + 1));
    text = text.substr(0, slash);
  }
  if (text != "r") {
    std::stringstream notes(text);
    std::string one;
    while (std::getline(notes, one, '+')) {
      // Drums are not transposed, because another number would be another instrument.
      bool drum = DrumNote(one) >= 0;
      int note = NoteNumber(one) + (drum ? 0 : cursor.transpose);
      AddNoteEvents(track, cursor.tick, cursor.length, note, velocity, cursor.gate);
    }
  }
  // The notes of a chord share one start, so the cursor moves once per word; a rest does nothing
  // but move it.
  cursor.tick += cursor.length;
}

// Reads line by line, with phrase or track set while inside a block and both null outside. Track
// words are played as they are read, so the metre and any phrase a track uses must come before it;
// the tempo is used only in WriteSong and may stand anywhere.
Song ReadSong(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    where = path;
    Fail("cannot open");
  }
  Song song;
  std::string line;
  int lineNumber = 0;
  std::vector<std::string>* phrase = nullptr;
  // Points into song.tracks, which may move when it grows. That cannot happen while this is set,
  // since a new track is added only outside a block.
  Track* track = nullptr;
  Cursor cursor;
  while (std::getline(in, line)) {
    ++lineNumber;
    where = path + ":" + std::to_string(lineNumber);
    std::istringstream words(StripComment(line));
    std::string word;
    if (!(words >> word)) continue;
    if (phrase || track) {
      if (word == "end") {
        if (track) {
          // The cursor must stand on a bar line here, or the last bar would have escaped the
          // length check.
          if (cursor.tick != cursor.lastBar)
            Fail("track " + track->name + " does not end on a bar line");
          track->length = cursor.tick;
        }
        phrase = nullptr;
        track = nullptr;
        continue;
      }
      do {
        // Phrase words are not checked here; a mistake in one shows when a track plays it,
        // reported at the track's line.
        if (phrase)
          phrase->push_back(word);
        else
          PlayWord(song, *track, cursor, word, 0);
      } while (words >> word);
      continue;
    }
    if (word == "song") {
      words >> song.file;
    } else if (word == "tempo") {
      words >> song.tempo;
    } else if (word == "meter") {
      char slash = 0;
      words >> song.beats >> slash >> song.beatUnit;
    } else if (word == "phrase") {
      std::string name;
      if (!(words >> name)) Fail("phrase needs a name");
      // A second block with the same name adds its words to the first.
      phrase = &song.phrases[name];
    } else if (word == "track") {
      song.tracks.push_back(Track{});
      track = &song.tracks.back();
      cursor = Cursor{};
      if (!(words >> track->name)) Fail("track needs a name");
      while (words >> word) {
        if (int v = Setting(word, "program"); v >= 0)
          track->program = v;
        else if (int v = Setting(word, "channel"); v >= 0)
          track->channel = v;
        else if (int v = Setting(word, "volume"); v >= 0)
          track->volume = v;
        else if (int v = Setting(word, "pan"); v >= 0)
          track->pan = v;
        else if (int v = Setting(word, "reverb"); v >= 0)
          track->reverb = v;
        else if (int v = Setting(word, "velocity"); v >= 0)
          cursor.velocity = v;
        else
          Fail("unknown track setting " + word);
      }
      if (track->channel > 15) Fail("channel must be 0..15 (9 is percussion)");
    } else {
      Fail("unknown line '" + word + "'");
    }
  }
  where = path;
  if (phrase || track) Fail("missing end");
  if (song.file.empty() || song.tracks.empty()) Fail("a song needs a file name and a track");
  for (const Track& t : song.tracks)
    if (t.length != song.tracks[0].length)
      Fail("track " + t.name + " is " + std::to_string(t.length) + " ticks long, track " +
           song.tracks[0].name + " " + std::to_string(song.tracks[0].length));
  return song;
}

// Writes seven bits a byte, highest group first, with the top bit set on all but the last: 480
// becomes 0x83 0x60. Zero still takes one byte, and five bytes are enough for 32 bits.
void PutVarLength(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[5];
  int n = 0;
  do {
    bytes[n++] = value & 0x7f;
    value >>= 7;
  } while (value);
  while (n--) out.push_back(static_cast<uint8_t>(bytes[n] | (n ? 0x80 : 0)));
}

void PutBig(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The stable sort keeps events of equal tick and order as they were added. The end marker goes on
// after sorting, and the data is built before the header because the header holds its size.
std::vector<uint8_t> TrackChunk(std::vector<Event> events, int endTick) {
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  events.push_back({endTick, 2, {0xff, 0x2f, 0x00}});
  std::vector<uint8_t> data;
  int now = 0;
  for (const Event& e : events) {
    PutVarLength(data, static_cast<uint32_t>(e.tick - now));
    data.insert(data.end(), e.bytes.begin(), e.bytes.end());
    now = e.tick;
  }
  std::vector<uint8_t> chunk = {'M', 'T', 'r', 'k'};
  PutBig(chunk, static_cast<uint32_t>(data.size()), 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  return chunk;
}

// Order -1 puts it ahead of the notes at tick 0, even when it is added after them.
Event Meta(int type, const std::vector<uint8_t>& payload) {
  Event e{0, -1, {0xff, static_cast<uint8_t>(type)}};
  PutVarLength(e.bytes, static_cast<uint32_t>(payload.size()));
  e.bytes.insert(e.bytes.end(), payload.begin(), payload.end());
  return e;
}

bool WriteSong(const std::string& path, const Song& song) {
  int endTick = song.tracks[0].length;
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  // The extra track is the one that holds tempo and metre.
  PutBig(out, static_cast<uint32_t>(song.tracks.size() + 1), 2);
  PutBig(out, TicksPerQuarter, 2);

  // Track 0: tempo and metre.
  uint32_t microsPerQuarter = static_cast<uint32_t>(60000000.0 / song.tempo + 0.5);
  // The file stores the beat unit as a power of two: 8 becomes 3.
  int unitPower = 0;
  while ((1 << unitPower) < song.beatUnit) ++unitPower;
  // The tempo is three bytes of microseconds per quarter: 120 gives 500000, or 07 a1 20.
  std::vector<Event> conductor = {
      Meta(0x03, std::vector<uint8_t>(song.file.begin(), song.file.end())),
      Meta(0x51,
           {static_cast<uint8_t>(microsPerQuarter >> 16),
            static_cast<uint8_t>(microsPerQuarter >> 8), static_cast<uint8_t>(microsPerQuarter)}),
      Meta(0x58, {static_cast<uint8_t>(song.beats), static_cast<uint8_t>(unitPower), 24, 8})};
  std::vector<uint8_t> chunk = TrackChunk(conductor, endTick);
  out.insert(out.end(), chunk.begin(), chunk.end());

  for (const Track& track : song.tracks) {
    // A copy, as the song is const; the setup events added at its end are sorted to the front by
    // TrackChunk.
    std::vector<Event> events = track.events;
    uint8_t ch = static_cast<uint8_t>(track.channel);
    events.push_back(Meta(0x03, std::vector<uint8_t>(track.name.begin(), track.name.end())));
    events.push_back(
        {0, -1, {static_cast<uint8_t>(0xb0 | ch), 7, static_cast<uint8_t>(track.volume)}});
    events.push_back(
        {0, -1, {static_cast<uint8_t>(0xb0 | ch), 10, static_cast<uint8_t>(track.pan)}});
    events.push_back(
        {0, -1, {static_cast<uint8_t>(0xb0 | ch), 91, static_cast<uint8_t>(track.reverb)}});
    if (track.channel != 9)
      events.push_back(
          {0, -1, {static_cast<uint8_t>(0xc0 | ch), static_cast<uint8_t>(track.program)}});
    chunk = TrackChunk(events, endTick);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }

  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  // Closing writes out what is still buffered, so a full disk may show only here; the file is
  // closed even after a short write.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

// Songs are handled in turn and the first failure ends the run, leaving the files already written
// in place.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: midigen OUT_DIR SONG.txt...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    Song song = ReadSong(argv[i]);
    std::string path = std::string(argv[1]) + "/" + song.file;
    std::error_code ignored;  // a folder that cannot be made fails the write below
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (!WriteSong(path, song)) {
      std::fprintf(stderr, "midigen: cannot write %s\n", path.c_str());
      return 1;
    }
    // Tempo counts quarters whatever the metre: 7680 ticks are 16 quarters, 8 seconds at 120.
    double seconds =
        song.tracks[0].length / static_cast<double>(TicksPerQuarter) * 60.0 / song.tempo;
    std::printf("midigen: %s, %.1f s\n", path.c_str(), seconds);
  }
  return 0;
}
