// The exchange's routes (docs/API.md) over the database.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "server/common.h"
#include "server/http.h"
#include "server/server.h"

namespace exchange {

constexpr int LastShippedStage = 7;

struct Player {
  int64_t id = 0;
  std::string name;
  bool moderator = false;
};

// A stage's two files as uploaded, and as the stage writer gives them.
struct StageFiles {
  std::string rawTiles, rawPlacement;
  std::string tiles, placement;  // the stage writer's text
  std::string id;
};
void Canonical(StageFiles& files);
StageFiles ReadShippedStage(const std::string& data, int number);
// The game's seven stages, listed from the start (their difficulty measured
// by a job of low priority when `measure`).
void EnsureShippedStages(Connection& c, const std::string& data, bool measure);

class Exchange {
 public:
  Exchange(const Config& config, Metrics& metrics);
  void AddRoutes(HttpServer& http);

 private:
  std::optional<Player> Authorized(const Request& request);
  std::optional<nlohmann::json> Body(const Request& request, Response& refusal);
  bool WithinLimit(const std::string& sql, const std::vector<Value>& params, int most,
                   Response& refusal, const char* what);
  std::optional<Row> StageRow(const std::string& id);
  Response Unauthorized();

  Response NewPlayer(const Request& request);
  Response Me(const Request& request);
  Response UploadStage(const Request& request);
  Response GetStage(const Request& request);
  Response StageFile(const Request& request, bool tiles);
  Response TileFile(const Request& request) { return StageFile(request, true); }
  Response PlacementFile(const Request& request) { return StageFile(request, false); }
  Response ListStages(const Request& request);
  Response SubmitRun(const Request& request);
  Response GetRun(const Request& request);
  Response RunReplay(const Request& request);
  Response Leaderboard(const Request& request);
  Response Rate(const Request& request);
  Response Play(const Request& request);
  Response Flag(const Request& request);
  Response Moderate(const Request& request);
  Response Withdraw(const Request& request);
  Response Health(const Request& request);
  Response MetricsText(const Request& request);
  Response WebFile(const Request& request);

  const Config& config;
  Metrics& metrics;
  Pool pool;
};

}  // namespace exchange
