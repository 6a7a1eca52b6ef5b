// What the request handlers and the workers share: a connection per thread,
// the clock, ids and keys, and the check of texts players wrote.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/database.h"

namespace exchange {

// Each thread keeps its own connection, made again when it was lost. After a
// failed connect, the next tries wait a moment, so a database that is down
// costs requests a quick 503, not a connect timeout each.
class Pool {
 public:
  explicit Pool(std::string url) : url(std::move(url)) {}
  Connection& Get();
  void Lost();  // the connection of this thread failed: drop it
  const std::string& Url() const { return url; }

 private:
  std::string url;
  std::mutex mutex;
  std::chrono::steady_clock::time_point retryAfter{};
};

int64_t NowMs();
std::string RandomHex(int bytes);              // from the kernel's random source
std::string HashHex(const std::string& text);  // SHA-256, lowercase hex

// A text a player wrote: valid UTF-8 (the JSON reader makes sure), within
// `most` characters, without control characters but those allowed. "" when
// it is fine, else why not.
std::string TextFault(const std::string& text, size_t most, bool lineBreaks, const char* what);
// A display name: 1 to 32 characters, no control characters, no markup
// (< > & " ' `), no spaces at either end.
std::string NameFault(const std::string& name);
// The name as names are compared: ASCII letters in lowercase.
std::string NameKey(const std::string& name);
// A text for one log line: control characters escaped, cut at `most`.
std::string ForLog(const std::string& text, size_t most = 200);

}  // namespace exchange
