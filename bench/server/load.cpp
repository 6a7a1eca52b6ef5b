// spellrun_load: many clients browsing and downloading from an exchange at
// once, each on a keep-alive connection of its own, for a while; then the
// requests per second, the latency's median and 99th percentile and the
// errors (any answer but 200 or 304, or a connection that failed).
//
//   spellrun_load --port P [--port P2...] --stage ID [--clients N] [--seconds S]
//
// The clients take the ports in turn. Each request is one of: the list of
// stages (4 in 10), a stage's page (3), its tile file (2), its leaderboard (1).
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  std::vector<int> ports;
  std::string stage;
  int clients = 200;
  double seconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--port") ports.push_back(std::atoi(argv[i + 1]));
    if (arg == "--stage") stage = argv[i + 1];
    if (arg == "--clients") clients = std::atoi(argv[i + 1]);
    if (arg == "--seconds") seconds = std::atof(argv[i + 1]);
  }
  if (ports.empty() || stage.empty() || clients < 1) {
    fprintf(stderr,
            "usage: spellrun_load --port P [--port P2...] --stage ID [--clients N] "
            "[--seconds S]\n");
    return 2;
  }
  const std::string paths[10] = {"/api/stages?sort=newest&limit=20",
                                 "/api/stages?sort=plays&limit=20",
                                 "/api/stages?sort=difficulty&limit=20",
                                 "/api/stages?q=stage&limit=20",
                                 "/api/stages/" + stage,
                                 "/api/stages/" + stage,
                                 "/api/stages/" + stage,
                                 "/api/stages/" + stage + "/stage.txt",
                                 "/api/stages/" + stage + "/enemypos.txt",
                                 "/api/stages/" + stage + "/leaderboard"};
  std::atomic<int64_t> errors{0};
  std::vector<std::vector<float>> latencies(static_cast<size_t>(clients));
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; c++) {
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", ports[static_cast<size_t>(c) % ports.size()]);
      client.set_keep_alive(true);
      client.set_connection_timeout(10);
      client.set_read_timeout(10);
      std::vector<float>& mine = latencies[static_cast<size_t>(c)];
      mine.reserve(100000);
      for (int n = c; std::chrono::steady_clock::now() < end; n++) {
        const auto sent = std::chrono::steady_clock::now();
        auto answer = client.Get(paths[n % 10].c_str());
        const float ms =
            std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - sent)
                .count();
        if (!answer || (answer->status != 200 && answer->status != 304)) errors++;
        mine.push_back(ms);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<float> all;
  for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  auto at = [&](double share) {
    return all.empty() ? 0.0
                       : all[std::min(all.size() - 1, static_cast<size_t>(share * all.size()))];
  };
  printf("requests %zu rps %.0f p50 %.2f ms p99 %.2f ms errors %lld clients %d seconds %.1f\n",
         all.size(), all.size() / took, at(0.5), at(0.99), static_cast<long long>(errors.load()),
         clients, took);
  return errors > 0 ? 1 : 0;
}
