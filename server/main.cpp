// spellrun-server: the command line, the settings file, and the run of the
// HTTP side and the workers until SIGTERM or SIGINT.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "core/core.h"
#include "server/common.h"
#include "server/exchange.h"
#include "server/sandbox.h"
#include "server/server.h"

namespace exchange {

// Since C++17 a constexpr static member is implicitly inline, which makes this a permitted
// redeclaration; under earlier standards it is the one definition that gives the array storage.
constexpr double Metrics::Bounds[];

void Metrics::Answered(int status, double seconds) {
  const int kind = status / 100;
  // 404 / 100 is 4. A status outside 100 to 599 is left out of these counts, though its latency
  // still counts below.
  if (kind >= 1 && kind <= 5) requests[kind]++;
  // Stops at the first bound not below the time, so a time equal to a bound falls in that bound's
  // bucket. Past the last bound b is Buckets, so latency needs Buckets + 1 slots.
  int b = 0;
  while (b < Buckets && seconds > Bounds[b]) b++;
  latency[b]++;
  latencyMicros += static_cast<int64_t>(seconds * 1e6);
}

namespace {

// The handler only sets this flag, since little else is allowed inside a signal handler. RunServer
// polls it while it waits for the database and in its main loop.
std::atomic<bool> stopping{false};
void OnSignal(int) { stopping = true; }

// The game's reader of a whole number, for the options' and settings' text.
bool WholeNumber(const std::string& text, int low, int high, int& out) {
  return ::WholeNumber(text.c_str(), low, high, &out);
}

// The folder of the running binary, read from the kernel's link and so independent of the working
// directory and argv[0]; "." when the link cannot be read.
std::string ExecutableFolder() {
  char path[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for it.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  return std::filesystem::path(path).parent_path().string();
}

// A variable that is set but empty counts as unset. With only HOME=/srv/u the result is
// sqlite:/srv/u/.local/share/spellrun/exchange.sqlite; with neither, the file lies in the working
// directory.
std::string DefaultDatabase() {
  const char* data = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  std::string folder = data && *data   ? std::string(data) + "/spellrun"
                       : home && *home ? std::string(home) + "/.local/share/spellrun"
                                       : ".";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return "sqlite:" + folder + "/exchange.sqlite";
}

void Usage(FILE* to) {
  fprintf(to,
          "usage: spellrun-server [--listen ADDRESS:PORT] [--database URL] [--workers N]\n"
          "                       [--no-http] [--web DIR] [--data DIR] [--settings FILE]\n"
          "                       [--threads N]\n"
          "       spellrun-server --write-index DIR [--database URL] [--data DIR]\n"
          "       spellrun-server --key-hash < KEY\n"
          "The exchange listens on 127.0.0.1:%d with its database in the desktop's data\n"
          "folder; see man spellrun-server.\n",
          DefaultPort);
}

}  // namespace

// The first bad line ends the reading, with file and line number in error. Lines before it have
// already changed config, so a caller must not go on with it after false. A count given twice
// keeps the last value, while moderator, trusted-proxy and fairness-arguments add up.
bool ReadSettings(const std::string& path, Config& config, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  std::string line;
  int number = 0;
  struct Count {
    const char* name;
    int* value;
    int low, high;
  };
  const Count counts[] = {
      {"flags-to-hide", &config.flagsToHide, 1, 1000},
      {"uploads-per-hour", &config.uploadsPerHour, 0, 1000000},
      {"uploads-per-hour-per-address", &config.uploadsPerHourPerAddress, 0, 1000000},
      {"runs-per-hour", &config.runsPerHour, 0, 1000000},
      {"runs-per-hour-per-address", &config.runsPerHourPerAddress, 0, 1000000},
      {"ratings-per-hour", &config.ratingsPerHour, 0, 1000000},
      {"flags-per-hour", &config.flagsPerHour, 0, 1000000},
      {"players-per-hour-per-address", &config.playersPerHourPerAddress, 0, 1000000},
      {"connections-per-address", &config.http_.connectionsPerAddress, 1, 100000},
      {"request-seconds", &config.http_.requestSeconds, 1, 3600},
      {"idle-seconds", &config.http_.idleSeconds, 1, 3600},
      {"lease-seconds", &config.leaseSeconds, 3, 86400},
      {"stage-cpu-seconds", &config.stageCpuSeconds, 1, 86400},
      {"stage-wall-seconds", &config.stageWallSeconds, 1, 86400},
      {"stage-memory-mb", &config.stageMemoryMb, 64, 1 << 20},
      {"run-cpu-seconds", &config.runCpuSeconds, 1, 86400},
      {"run-wall-seconds", &config.runWallSeconds, 1, 86400},
      {"run-memory-mb", &config.runMemoryMb, 64, 1 << 20},
      {"attempts", &config.maxAttempts, 1, 100},
  };
  while (std::getline(in, line)) {
    number++;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name, value, more;
    words >> name >> value;
    std::getline(words, more);
    auto fail = [&](const std::string& why) {
      error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    };
    bool known = false;
    for (const Count& c : counts) {
      if (name != c.name) continue;
      known = true;
      if (!WholeNumber(value, c.low, c.high, *c.value))
        return fail(name + " is a whole number from " + std::to_string(c.low) + " to " +
                    std::to_string(c.high));
    }
    if (known) continue;
    if (name == "moderator") {
      // A SHA-256 is 32 bytes, hence 64 hexadecimal digits; the length is what is tested here.
      if (value.size() != 64)
        return fail("moderator is the SHA-256 of a key (spellrun-server --key-hash)");
      config.moderatorKeyHashes.insert(value);
    } else if (name == "trusted-proxy") {
      config.http_.trustedProxies.insert(value);
    } else if (name == "fairness-arguments") {
      // Joins the first word to the rest again: for "a b c" value is "a" and more is " b c", which
      // gives three arguments.
      std::istringstream all(value + more);
      for (std::string word; all >> word;) config.fairnessArguments.push_back(word);
    } else if (name == "measure-shipped-stages") {
      if (value != "yes" && value != "no") return fail("measure-shipped-stages is yes or no");
      config.measureShipped = value == "yes";
    } else {
      return fail("unknown setting \"" + ForLog(name, 40) + "\"");
    }
  }
  return true;
}

// Prepares the database, starts the HTTP side and then the workers, and sleeps until a signal; the
// result is the process's exit status.
int RunServer(const Config& config) {
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  // Without this, a write to a pipe or socket whose reader has gone would end the whole server;
  // RunChild counts on getting EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);  // a file limit reached is an error to report, not an end
  // Declared before the HTTP server and the threads so that it outlives them: both capture it by
  // reference.
  Metrics metrics;
  // The schema and the shipped stages, before anything is served; a
  // database that is not there yet is waited for.
  for (int tries = 0;; tries++) {
    try {
      auto c = Connect(config.database);
      Migrate(*c);
      EnsureShippedStages(*c, config.data, config.measureShipped);
      break;
    } catch (const DatabaseDown& e) {
      // tries counts from 0, so the 61st failure gives up, after 60 waits of a second. An
      // exception of another kind is not waited out and ends the start at once.
      if (stopping || tries >= 60) {
        fprintf(stderr, "spellrun-server: %s\n", ForLog(e.what()).c_str());
        return 1;
      }
      if (tries == 0)
        fprintf(stderr, "spellrun-server: waiting for the database: %s\n",
                ForLog(e.what()).c_str());
      std::this_thread::sleep_for(std::chrono::seconds(1));
    } catch (const std::exception& e) {
      fprintf(stderr, "spellrun-server: %s\n", ForLog(e.what()).c_str());
      return 1;
    }
  }
  if (config.workers > 0 && !FileLimitsAvailable())
    fprintf(stderr,
            "spellrun-server: this kernel has no Landlock, so a verification's reads are not kept "
            "to its files (its writes are, by its own folder and a size limit)\n");
  std::unique_ptr<Exchange> exchange;
  std::unique_ptr<HttpServer> http;
  if (config.http) {
    exchange = std::make_unique<Exchange>(config, metrics);
    http = std::make_unique<HttpServer>(config.http_);
    exchange->AddRoutes(*http);
    // Set before Start, because requests can be answered as soon as the server listens.
    http->onAnswered = [&metrics](const Request& request, const Response& response,
                                  double seconds) {
      metrics.Answered(response.status, seconds);
      fprintf(stderr, "spellrun-server: %s %s %s %d %zu %.1f ms\n", ForLog(request.address).c_str(),
              request.method.c_str(), ForLog(request.path, 120).c_str(), response.status,
              response.body.size(), seconds * 1000);
    };
    std::string error;
    if (!http->Start(error)) {
      fprintf(stderr, "spellrun-server: %s\n", error.c_str());
      return 1;
    }
    fprintf(stderr, "spellrun-server: listening on http://%s:%d/ with %d worker%s\n",
            config.http_.address.c_str(), http->Port(), config.workers,
            config.workers == 1 ? "" : "s");
  } else {
    fprintf(stderr, "spellrun-server: verifying only, with %d worker%s\n", config.workers,
            config.workers == 1 ? "" : "s");
  }
  // Separate from stopping, so that the workers are told to end only after the HTTP side has
  // stopped.
  std::atomic<bool> stopWorkers{false};
  std::vector<std::thread> workers;
  // i is captured by value because the loop changes it; the rest is captured by reference and
  // stays alive until the joins below.
  for (int i = 0; i < config.workers; i++)
    workers.emplace_back([&, i] { RunWorker(config, metrics, stopWorkers, i + 1); });
  while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  fprintf(stderr, "spellrun-server: stopping\n");
  if (http) http->Stop();
  stopWorkers = true;
  // Destroying a thread that is still joinable calls std::terminate, and the workers use this
  // function's locals, so they are joined before the return.
  for (std::thread& t : workers) t.join();
  return 0;
}

namespace {

// Goes through the text once, so the & of a replacement is not escaped again: R&B becomes R&amp;B.
// Bytes beyond ASCII pass as they are, in line with the page's utf-8.
std::string HtmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// Writes each listed stage's two texts, then the index.json and index.html that point at them. The
// indexes come last, so a failure among the stages leaves earlier indexes in place.
int WriteStaticIndex(const Config& config) {
  try {
    auto c = Connect(config.database);
    Migrate(*c);
    // LEFT JOIN keeps the stages without a maker, whose name then comes out null; the id settles
    // the order of equal creation times.
    const Result r = c->Exec(
        "SELECT s.id, s.title, p.name, s.difficulty, s.tiles, s.placement, s.shipped, s.licence"
        " FROM stages s LEFT JOIN players p ON p.id = s.maker"
        " WHERE s.state = 'listed' AND s.hidden = 0 ORDER BY s.created, s.id");
    namespace fs = std::filesystem;
    nlohmann::json stages = nlohmann::json::array();
    std::string rows;
    for (const Row& row : r.rows) {
      const std::string id = row[0].Str();
      const fs::path folder = fs::path(config.writeIndex) / "api" / "stages" / id;
      fs::create_directories(folder);
      for (const auto& [name, text] :
           {std::pair<std::string, std::string>{"stage.txt", row[4].Str()},
            {"enemypos.txt", row[5].Str()}}) {
        // Written beside the target and renamed over it: a rename within one folder replaces the
        // file in one step, so a reader finds the old text or the new. The temporary stream closes
        // at the end of its statement, before the rename.
        const fs::path target = folder / name, beside = folder / (name + ".partial");
        std::ofstream(beside, std::ios::binary) << text;
        fs::rename(beside, target);
      }
      nlohmann::json j = {
          {"id", id},
          {"title", row[1].Str()},
          {"maker", row[2].IsNull() ? nlohmann::json(nullptr) : nlohmann::json(row[2].Str())},
          {"licence", row[7].Str()},
          {"files",
           {{"stage", "api/stages/" + id + "/stage.txt"},
            {"enemypos", "api/stages/" + id + "/enemypos.txt"}}}};
      if (!row[3].IsNull()) j["difficulty"] = row[3].Int64();
      if (!row[6].IsNull()) j["shipped"] = row[6].Int64();
      stages.push_back(j);
      rows += "<tr><td>" + HtmlEscaped(row[1].Str()) + "</td><td>" +
              HtmlEscaped(row[2].IsNull() ? "" : row[2].Str()) + "</td><td>" +
              (row[3].IsNull() ? "" : std::to_string(row[3].Int64()) + " %") +
              "</td><td><a href=\"api/stages/" + id +
              "/stage.txt\">stage.txt</a> <a href=\"api/stages/" + id +
              "/enemypos.txt\">enemypos.txt</a></td></tr>\n";
    }
    auto write = [&](const std::string& name, const std::string& text) {
      const fs::path target = fs::path(config.writeIndex) / name;
      const fs::path beside = fs::path(config.writeIndex) / (name + ".partial");
      std::ofstream(beside, std::ios::binary) << text;
      fs::rename(beside, target);
    };
    write("index.json", nlohmann::json{{"stages", stages}}.dump(1) + "\n");
    write("index.html",
          "<!doctype html>\n<meta charset=\"utf-8\">\n<title>Spellrun stages</title>\n"
          "<table>\n<tr><th>Title</th><th>Maker</th><th>Difficulty</th><th>Files</th></tr>\n" +
              rows + "</table>\n");
    fprintf(stderr, "spellrun-server: wrote %zu stages to %s\n", r.rows.size(),
            config.writeIndex.c_str());
    return 0;
  } catch (const std::exception& e) {
    fprintf(stderr, "spellrun-server: %s\n", ForLog(e.what()).c_str());
    return 1;
  }
}

}  // namespace exchange

// Takes the options, then the settings file, then derives the remaining values; --key-hash and
// --write-index leave before a server starts. Status 2 means a bad command line or settings file.
int main(int argc, char** argv) {
  using namespace exchange;
  Config config;
  // hardware_concurrency may return 0 when it cannot tell, hence the lower bounds: 4 processors
  // give 4 workers and 16 threads, an unknown number 1 and 8.
  config.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  config.http_.threads = static_cast<int>(std::max(8u, 4 * std::thread::hardware_concurrency()));
  std::string settings;
  bool keyHash = false;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option;
    // false, with out untouched, when nothing follows.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string text;
    bool ok = true;
    if (arg == "--listen") {
      ok = value(config.listen);
    } else if (arg == "--database") {
      ok = value(config.database);
    } else if (arg == "--workers") {
      ok = value(text) && WholeNumber(text, 0, 256, config.workers);
    } else if (arg == "--threads") {
      ok = value(text) && WholeNumber(text, 1, 1024, config.http_.threads);
    } else if (arg == "--no-http") {
      config.http = false;
    } else if (arg == "--web") {
      ok = value(config.web);
    } else if (arg == "--data") {
      ok = value(config.data);
    } else if (arg == "--settings") {
      ok = value(settings);
    } else if (arg == "--write-index") {
      ok = value(config.writeIndex);
    } else if (arg == "--key-hash") {
      keyHash = true;
    } else if (arg == "--help") {
      Usage(stdout);
      return 0;
    } else {
      ok = false;
    }
    if (!ok) {
      Usage(stderr);
      return 2;
    }
  }
  // The key comes as one line on standard input, which keeps it out of the process list.
  if (keyHash) {
    std::string key;
    std::getline(std::cin, key);
    printf("%s\n", HashHex(key).c_str());
    return 0;
  }
  // Read after the whole command line, so the place of --settings among the options does not
  // matter.
  if (!settings.empty()) {
    std::string error;
    if (!ReadSettings(settings, config, error)) {
      fprintf(stderr, "spellrun-server: %s\n", error.c_str());
      return 2;
    }
  }
  // The last colon, since an IPv6 address has its own: [::1]:8417 splits into [::1] and 8417, and
  // the brackets are dropped below.
  const size_t colon = config.listen.rfind(':');
  if (colon == std::string::npos ||
      !WholeNumber(config.listen.substr(colon + 1), 0, 65535, config.http_.port)) {
    fprintf(stderr, "spellrun-server: --listen takes ADDRESS:PORT, not %s\n",
            ForLog(config.listen).c_str());
    return 2;
  }
  config.http_.address = config.listen.substr(0, colon);
  if (!config.http_.address.empty() && config.http_.address.front() == '[')
    config.http_.address = config.http_.address.substr(1, config.http_.address.size() - 2);
  const std::string here = ExecutableFolder();
  if (config.data.empty()) config.data = here;
  config.programs = here;
  if (config.database.empty()) config.database = DefaultDatabase();
  if (!config.web.empty()) config.web = std::filesystem::absolute(config.web).string();
  // Made absolute because RunChild changes the child's working directory, where a relative path
  // would lead elsewhere.
  config.data = std::filesystem::absolute(config.data).string();
  // A build's data folders are links into the source tree: a verification
  // may read where they lead.
  config.readable = {config.data, config.programs};
  std::error_code noEntries;
  for (const auto& entry : std::filesystem::directory_iterator(config.data, noEntries)) {
    std::error_code unresolved;
    // Follows the links; one that leads nowhere sets unresolved and is skipped.
    const auto real = std::filesystem::canonical(entry.path(), unresolved);
    if (!unresolved && std::filesystem::is_directory(real))
      config.readable.push_back(real.string());
  }
  // The zeroed array and the byte held back keep the name terminated even if gethostname cuts it
  // short.
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  config.workerName = std::string(host) + ":" + std::to_string(getpid());
  const char* tmp = getenv("TMPDIR");
  // The process id keeps two servers on one machine out of each other's folder, which is removed
  // whole at the end.
  config.scratch =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/spellrun-server-" + std::to_string(getpid());
  if (!config.writeIndex.empty()) return WriteStaticIndex(config);
  std::filesystem::create_directories(config.scratch);
  const int status = RunServer(config);
  std::error_code ignored;
  // The workers are joined or were never started by now; a failure to remove the folder does not
  // change the exit status.
  std::filesystem::remove_all(config.scratch, ignored);
  return status;
}
