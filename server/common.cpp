/*
 * Gives each thread its own database connection through Pool, and supplies the clock, random hex,
 * hashing and checks for player-written text. Get returns the thread's connection while it is
 * healthy and otherwise opens another, unless a connect failed within the last half second. The
 * two fault checks decode UTF-8 into code points, so their limits count characters rather than
 * bytes, and they return an empty string when nothing is wrong.
 */
#include "server/common.h"

#include <sys/random.h>

#include <cstdio>

#include "core/sha256.h"

namespace exchange {

namespace {
// Being thread-local, it is read and reset by Get and Lost without the mutex.
thread_local std::unique_ptr<Connection> threadConnection;
}

Connection& Pool::Get() {
  if (threadConnection && threadConnection->Healthy()) return *threadConnection;
  threadConnection.reset();
  {
    // The mutex guards only retryAfter and is not held during Connect, so one thread's slow
    // connect does not hold up the others.
    std::lock_guard<std::mutex> lock(mutex);
    if (std::chrono::steady_clock::now() < retryAfter)
      throw DatabaseDown("the database was unreachable a moment ago");
  }
  try {
    threadConnection = Connect(url);
  } catch (const DatabaseDown&) {
    std::lock_guard<std::mutex> lock(mutex);
    // The clock is read again here, so the 500 ms run from the failure: an attempt that fails
    // after 3000 ms bars new ones until 3500.
    retryAfter = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    throw;
  }
  return *threadConnection;
}

void Pool::Lost() { threadConnection.reset(); }

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string RandomHex(int bytes) {
  std::vector<unsigned char> raw(static_cast<size_t>(bytes));
  size_t got = 0;
  // getrandom may fill only part of the buffer or be interrupted by a signal, so the loop goes on
  // from `got`.
  while (got < raw.size()) {
    ssize_t n = getrandom(raw.data() + got, raw.size() - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  std::string hex;
  char pair[3];
  for (unsigned char c : raw) {
    snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return hex;
}

std::string HashHex(const std::string& text) {
  char hex[Sha256HexLength + 1];
  Sha256OfBytes(text.data(), static_cast<int64_t>(text.size()), hex);
  return hex;
}

namespace {

// The code points of valid UTF-8 text.
std::vector<uint32_t> CodePoints(const std::string& text) {
  std::vector<uint32_t> points;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length. For C3 A9 the length is 2, the lead leaves 3, and 3 << 6 |
    // 0x29 gives 0xE9.
    int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t point = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < length && i + static_cast<size_t>(k) < text.size(); k++)
      point = point << 6 | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
    points.push_back(point);
    i += static_cast<size_t>(length);
  }
  return points;
}

// Besides the control ranges this refuses line separators, direction marks and zero-width
// characters, U+200D among them, so joined emoji fail too.
bool IsControl(uint32_t p) {
  return p < 0x20 || (p >= 0x7F && p < 0xA0) || p == 0x2028 || p == 0x2029 ||
         (p >= 0x200B && p <= 0x200F) || (p >= 0x202A && p <= 0x202E) ||
         (p >= 0x2066 && p <= 0x2069) || p == 0xFEFF;
}

}  // namespace

std::string TextFault(const std::string& text, size_t most, bool lineBreaks, const char* what) {
  const std::vector<uint32_t> points = CodePoints(text);
  if (points.size() > most)
    return std::string(what) + " may have at most " + std::to_string(most) + " characters";
  for (uint32_t p : points) {
    if (lineBreaks && (p == '\n' || p == '\t')) continue;
    if (IsControl(p)) return std::string(what) + " may not hold control characters";
  }
  return "";
}

std::string NameFault(const std::string& name) {
  const std::vector<uint32_t> points = CodePoints(name);
  if (points.empty()) return "a name needs at least one character";
  if (points.size() > 32) return "a name may have at most 32 characters";
  for (uint32_t p : points) {
    if (IsControl(p)) return "a name may not hold control characters";
    if (p == '<' || p == '>' || p == '&' || p == '"' || p == '\'' || p == '`')
      return "a name may not hold markup (< > & \" ' `)";
  }
  if (points.front() == ' ' || points.back() == ' ')
    return "a name may not begin or end with a space";
  return "";
}

std::string NameKey(const std::string& name) {
  std::string key = name;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// The cut counts bytes before escaping, so 200 bytes can become 800 characters. Backslashes are
// escaped too, so a written \x0A cannot pass for an escaped line break.
std::string ForLog(const std::string& text, size_t most) {
  std::string out;
  for (unsigned char c : text.substr(0, most)) {
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace exchange
