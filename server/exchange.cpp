// The exchange's API: each route reads its request, checks it, and answers
// from the database in one statement or one transaction. The routes, bodies
// and answers are those of docs/API.md.
#include "server/exchange.h"

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/common.h"
#include "world/world.h"

namespace exchange {

using nlohmann::json;

namespace {

// Answers the exchange's HTTP requests: AddRoutes ties each path to a handler, and guarded turns
// the exceptions of most of them into error answers. A handler that writes typically finds the
// player by key, reads the JSON body, checks its members, then an hourly limit, and then changes
// the database. Uploads and runs are stored as pending together with a queued job, and the verdict
// on them is not reached here. The handlers share the connection pool, the settings and the
// metrics. EnsureShippedStages stores the game's own stages, which SubmitRun can then find by
// number.
constexpr size_t MostStageFileBytes = 256 * 1024;
// The refusals in UploadStage and SubmitRun spell these two limits out as 262144 and 524288 bytes,
// so a change here needs a change of those texts too.
constexpr size_t MostReplayBytes = 512 * 1024;
constexpr int MostJsonDepth = 8;
// UploadStage compares the whole string, so case and spacing count. Its default licence and the
// text of its refusal repeat these values and have to stay in step with them.
const char* const Licences[] = {"CC BY-SA 4.0", "CC BY 4.0", "CC0 1.0"};

// Deeper nesting than any body of the API has is refused before parsing.
bool TooDeep(const std::string& body) {
  // One pass with a counter and no recursion. With a limit of 8, eight nested arrays pass and the
  // ninth opening bracket ends the scan; brackets inside strings are not counted.
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : body) {
    if (inString) {
      // The character after a backslash is skipped whatever it is. So an escaped quote does not
      // end the string, and after an escaped backslash the next quote does.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > MostJsonDepth) return true;
    } else if (c == '}' || c == ']') {
      depth--;
    }
  }
  // False only means the nesting is shallow enough. Unbalanced brackets or an unclosed string get
  // through here and are refused by json::parse in Body.
  return false;
}

Response Answer(int status, const json& body) { return Json(status, body.dump()); }

// For content that stays the same under its tag: a client may keep it for 31536000 seconds, a
// year, without asking again. The tag is put in quotes to form the ETag, and a request whose
// If-None-Match equals it exactly gets a 304 with the same headers and no body.
Response Immutable(const Request& request, const std::string& tag, const std::string& text,
                   const char* type) {
  Response r;
  r.type = type;
  const std::string etag = "\"" + tag + "\"";
  r.headers = {{"ETag", etag}, {"Cache-Control", "public, max-age=31536000, immutable"}};
  if (request.Header("if-none-match") == etag) {
    r.status = 304;
    return r;
  }
  r.body = text;
  return r;
}

// Uppercase digits are refused, not converted, so an id has a single spelling. Authorized uses the
// same test for players' keys, so the keys NewPlayer hands out must have this form as well.
bool IsId(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// WriteStageRows is given no cell count, so the grid must already have its full size, as the one
// from ReadGrid does. The length it returns decides how much of the buffer becomes the string.
std::string GridText(const std::vector<int32_t>& grid) {
  std::vector<char> text(StageRowsTextMost);
  return std::string(text.data(), WriteStageRows(grid.data(), text.data(), StageRowsTextMost));
}

// Cells that ReadGridText does not write stay zero, and the grid has GridCells entries whatever
// the text holds. Nothing here reports malformed text. The size is narrowed to 32 bits, so long
// input has to be refused earlier, as UploadStage does.
std::vector<int32_t> ReadGrid(const std::string& text) {
  std::vector<int32_t> grid(GridCells, 0);
  ReadGridText(text.data(), static_cast<int32_t>(text.size()), grid.data(), GridCells);
  return grid;
}

// Multiplying before dividing keeps the hundredths, and the remainder is cut off: 3725 passes are
// 6208 hundredths, shown as 1:02.08. Minutes do not carry into hours, so 216000 passes read
// 60:00.00.
std::string Duration(int64_t passes) {
  // A pass is a 60th of a second: m:ss.cc as the game's timer shows it.
  const int64_t centis = passes * 100 / 60;
  char text[32];
  snprintf(text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(centis / 6000),
           static_cast<long long>(centis / 100 % 60), static_cast<long long>(centis % 100));
  return text;
}

}  // namespace

// ---- shipped stages ----

StageFiles ReadShippedStage(const std::string& data, int number) {
  StageFiles files;
  // For stage 1 this reads mapdata/stage1.txt and mapdata/enemypos1.txt. Binary mode keeps the
  // line ends as they are in the file, since this text is stored as the raw form.
  auto read = [&](const char* prefix) {
    std::ifstream in(data + "/mapdata/" + prefix + std::to_string(number) + ".txt",
                     std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  };
  files.rawTiles = read("stage");
  files.rawPlacement = read("enemypos");
  Canonical(files);
  return files;
}

// Needs rawTiles and rawPlacement set, leaves them as they are and fills in the other three
// fields. Both the written-out texts and the id come from the parsed grids, so two uploads that
// read as the same grids are the same stage however their text differs.
void Canonical(StageFiles& files) {
  const std::vector<int32_t> tiles = ReadGrid(files.rawTiles),
                             placement = ReadGrid(files.rawPlacement);
  files.tiles = GridText(tiles);
  files.placement = GridText(placement);
  // One character longer than the id, because the assignment to files.id reads up to a terminating
  // zero.
  char id[StageIdLength + 1];
  StageId(tiles.data(), placement.data(), id);
  files.id = id;
}

// Can be run at each start: a stage already stored is not inserted again. Each stage has its own
// transaction, so a failure at stage 5 leaves 1 to 4 in place. The measuring job is queued only
// for a stage this call has just added.
void EnsureShippedStages(Connection& c, const std::string& data, bool measure) {
  for (int n = 1; n <= LastShippedStage; n++) {
    StageFiles files = ReadShippedStage(data, n);
    InTransaction(c, [&](Transaction& t) {
      // Processes starting together on one database may both get here: the
      // insert that loses is no error, the stage is there.
      const bool added =
          !t.Exec(
                "INSERT INTO stages (id, tiles, placement, raw_tiles, raw_placement, title,"
                " description, licence, shipped, state, address, created, verified)"
                " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, 'listed', '', $10, $10)"
                " ON CONFLICT (id) DO NOTHING RETURNING id",
                {files.id, files.tiles, files.placement, files.rawTiles, files.rawPlacement,
                 "Stage " + std::to_string(n), "One of the game's own seven stages.",
                 "CC BY-SA 4.0", n, NowMs()})
               .Empty();
      // With ON CONFLICT DO NOTHING, RETURNING gives a row only for a real insert, so an empty
      // result means that the id was there before.
      if (!added) {
        // The stage may be there because a player uploaded the same grids. That row keeps its
        // title, maker and state and only gains the number, after which the withdrawing statements
        // pass it over. A number already set is left alone.
        t.Exec("UPDATE stages SET shipped = $2 WHERE id = $1 AND shipped IS NULL", {files.id, n});
        t.Commit();
        return 0;
      }
      // The stage goes in as 'listed' straight away, so its listing does not wait for this job.
      // Both inserts commit together, so the stage is not stored without the job that was asked
      // for.
      if (measure)
        t.Exec(
            "INSERT INTO jobs (kind, subject, priority, state, created) VALUES ('stage', $1, 10,"
            " 'queued', $2)",
            {files.id, NowMs()});
      t.Commit();
      return 0;
    });
  }
}

// ---- the routes ----

Exchange::Exchange(const Config& config, Metrics& metrics)
    : config(config), metrics(metrics), pool(config.database) {}

// Finds the player by the hash of the key, which is what the players table holds. A missing
// header, another scheme, a malformed key and an unknown key all give nullopt, and the handlers
// answer each of them with the same 401.
std::optional<Player> Exchange::Authorized(const Request& request) {
  const std::string header = request.Header("authorization");
  if (header.rfind("Bearer ", 0) != 0) return std::nullopt;
  const std::string key = header.substr(7);
  // A malformed key is turned away before it costs a query. What gets hashed is the text of 64
  // digits, exactly as NewPlayer hashed it.
  if (!IsId(key)) return std::nullopt;
  const std::string hash = HashHex(key);
  const Result r = pool.Get().Exec("SELECT id, name FROM players WHERE key_hash = $1", {hash});
  if (r.Empty()) return std::nullopt;
  Player p;
  p.id = r.rows[0][0].Int64();
  p.name = r.rows[0][1].Str();
  // Moderators come from the settings, not from the database: a player is one when the hash of the
  // key is listed there.
  p.moderator = config.moderatorKeyHashes.count(hash) > 0;
  return p;
}

// When this returns nullopt, refusal holds the answer the handler must send; otherwise refusal is
// untouched. The depth check has to stay ahead of the parser, which is what it shields from deep
// nesting.
std::optional<json> Exchange::Body(const Request& request, Response& refusal) {
  if (request.body.empty()) {
    refusal = Error(400, "bad request", "the request needs a JSON body");
    return std::nullopt;
  }
  if (TooDeep(request.body)) {
    refusal =
        Error(400, "bad request",
              "the JSON body is nested deeper than " + std::to_string(MostJsonDepth) + " levels");
    return std::nullopt;
  }
  // The last argument turns the parser's exceptions off, so bad JSON comes back as a discarded
  // value and gets a 400. An exception would end in guarded as a 500. Arrays and bare values are
  // refused too, since the handlers look members up by name.
  json body = json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    refusal = Error(400, "bad request", "the body is not a JSON object (or not valid UTF-8)");
    return std::nullopt;
  }
  return body;
}

namespace {

// A string member, or why not: absent is "" when optional.
bool StringMember(const json& body, const char* name, bool required, std::string& out,
                  Response& refusal) {
  auto found = body.find(name);
  if (found == body.end() || found->is_null()) {
    // Leaves out as the caller set it. That is how the licence in UploadStage keeps its default
    // when the body names none, or gives null.
    if (!required) return true;
    refusal = Error(400, "bad request", std::string("\"") + name + "\" is missing");
    return false;
  }
  if (!found->is_string()) {
    refusal = Error(400, "bad request", std::string("\"") + name + "\" must be a string");
    return false;
  }
  out = found->get<std::string>();
  return true;
}

// A JSON string can carry a NUL by way of an escape, and PostgreSQL's text type cannot store one.
bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

// The statement must be a COUNT giving one row with one cell; at() throws if it does not. The
// request itself is not yet counted, so with a limit of 5 a count of 4 passes and a count of 5 is
// refused. The hour slides, so a place may come free early, and Retry-After suggests ten minutes.
bool Exchange::WithinLimit(const std::string& sql, const std::vector<Value>& params, int most,
                           Response& refusal, const char* what) {
  const Result r = pool.Get().Exec(sql, params);
  if (r.rows.at(0).at(0).Int64() < most) return true;
  refusal = Error(
      429, "too many requests",
      std::string("at most ") + std::to_string(most) + " " + what + " an hour; try again later");
  refusal.headers.push_back({"Retry-After", "600"});
  return false;
}

// The answer is the one place where the key appears: the table gets its hash, so a lost key cannot
// be read back. The name is checked before the limit is looked up, so a bad name costs no query.
Response Exchange::NewPlayer(const Request& request) {
  Response refusal;
  auto body = Body(request, refusal);
  if (!body) return refusal;
  std::string name;
  if (!StringMember(*body, "name", true, name, refusal)) return refusal;
  const std::string fault = NameFault(name);
  if (!fault.empty()) return Error(400, "bad name", fault);
  const int64_t hourAgo = NowMs() - 3600 * 1000;
  if (!WithinLimit("SELECT COUNT(*) FROM players WHERE address = $1 AND created > $2",
                   {request.address, hourAgo}, config.playersPerHourPerAddress, refusal,
                   "new players from one address"))
    return refusal;
  const std::string key = RandomHex(32);
  // The insert itself settles whether the name is free. A SELECT beforehand would leave a gap in
  // which two requests could both find it free.
  try {
    pool.Get().Exec(
        "INSERT INTO players (key_hash, name, name_key, address, created) VALUES ($1, $2, $3, $4,"
        " $5)",
        {HashHex(key), name, NameKey(name), request.address, NowMs()});
  } catch (const AlreadyThere&) {
    return Error(409, "name taken", "another player has that name");
  }
  return Answer(201, {{"key", key}, {"name", name}});
}

Response Exchange::Me(const Request& request) {
  auto player = Authorized(request);
  if (!player) return Unauthorized();
  return Answer(200, {{"name", player->name}, {"moderator", player->moderator}});
}

// The same answer whether the key was missing, malformed or unknown. HTTP asks for a
// WWW-Authenticate header with each 401.
Response Exchange::Unauthorized() {
  Response r = Error(401, "unauthorized",
                     "send the key POST /api/players gave as \"Authorization: Bearer KEY\"");
  r.headers.push_back({"WWW-Authenticate", "Bearer"});
  return r;
}

namespace {

// StageJson reads these columns by position, 0 to 25, so a new one belongs at the end, or the
// indexes there must move with it. The statement around it has to name stages s and players p. The
// subquery gives NULL while the stage has no verified unassisted run.
const char* const StageColumns =
    "s.id, s.title, s.description, s.licence, p.name, s.shipped, s.state, s.reason,"
    " s.finding_file, s.finding_line, s.finding_row, s.finding_column, s.difficulty,"
    " s.playings_finished, s.playings, s.median_health, s.cleared_by_maker, s.previous,"
    " s.hidden, s.plays, s.rating_sum, s.rating_count, s.created, s.verified, s.bot_frames,"
    " (SELECT MIN(b.passes) FROM runs b"
    "   WHERE b.stage = s.id AND b.state = 'verified' AND b.assisted = 0)";

// The row must come from a SELECT of StageColumns. NULL columns are left out of the object, except
// for the maker, which is sent as null; the shipped stages are inserted without one.
json StageJson(const Row& row) {
  json j = {{"id", row[0].Str()},
            {"title", row[1].Str()},
            {"description", row[2].Str()},
            {"licence", row[3].Str()},
            {"maker", row[4].IsNull() ? json(nullptr) : json(row[4].Str())},
            {"state", row[6].Str()},
            {"cleared_by_maker", row[16].Int64() != 0},
            {"hidden", row[18].Int64() != 0},
            {"plays", row[19].Int64()},
            {"created", row[22].Int64()},
            {"files",
             {{"stage", "/api/stages/" + row[0].Str() + "/stage.txt"},
              {"enemypos", "/api/stages/" + row[0].Str() + "/enemypos.txt"}}}};
  if (!row[5].IsNull()) j["shipped"] = row[5].Int64();
  if (!row[7].IsNull()) j["reason"] = row[7].Str();
  // The file column decides for the whole group: line, row and column are read only when it is
  // set. Below, the number of playings decides for its group in the same way.
  if (!row[8].IsNull())
    j["finding"] = {{"file", row[8].Str() + ".txt"},
                    {"line", row[9].Int64()},
                    {"row", row[10].Int64()},
                    {"column", row[11].Int64()}};
  if (!row[12].IsNull()) j["difficulty"] = row[12].Int64();
  if (!row[14].IsNull())
    j["playings"] = {
        {"finished", row[13].Int64()}, {"of", row[14].Int64()}, {"median_health", row[15].Int64()}};
  if (!row[24].IsNull()) j["bot_frames"] = row[24].Int64();
  if (!row[17].IsNull()) j["previous"] = row[17].Str();
  const int64_t count = row[21].Int64();
  // Rounded to one decimal: a sum of 13 over 3 ratings gives round(43.33) / 10, that is 4.3. The
  // 10.0 makes the division a floating one, and a stage without ratings gets 0.0 and no division
  // by zero.
  j["rating"] = {{"count", count},
                 {"average", count ? std::round(10.0 * row[20].Int64() / count) / 10 : 0.0}};
  if (!row[23].IsNull()) j["verified"] = row[23].Int64();
  // The main board's best time, so a list shows it without asking each board.
  if (!row[25].IsNull())
    j["best"] = {{"passes", row[25].Int64()}, {"time", Duration(row[25].Int64())}};
  return j;
}

}  // namespace

// The LEFT JOIN keeps stages that have no maker, which an inner join would drop. There is no
// filter on state or hidden, so pending, refused and withdrawn stages are found too; Moderate and
// Withdraw rely on this to show the result of their change.
std::optional<Row> Exchange::StageRow(const std::string& id) {
  const Result r = pool.Get().Exec(std::string("SELECT ") + StageColumns +
                                       " FROM stages s LEFT JOIN players p ON p.id = s.maker"
                                       " WHERE s.id = $1",
                                   {id});
  if (r.Empty()) return std::nullopt;
  return r.rows[0];
}

// A stage is known by its content, so this answers 200 with the stored state for one already there
// and 202 for one newly queued. Form and size are checked first, then what the database knows,
// then the hourly limits, and nothing is written before all of them pass.
Response Exchange::UploadStage(const Request& request) {
  auto player = Authorized(request);
  if (!player) return Unauthorized();
  Response refusal;
  auto body = Body(request, refusal);
  if (!body) return refusal;
  std::string title, description, licence = "CC BY-SA 4.0", clear, previous;
  StageFiles files;
  // The chain stops at the first member that fails, so refusal holds the message for that one.
  if (!StringMember(*body, "title", true, title, refusal) ||
      !StringMember(*body, "description", false, description, refusal) ||
      !StringMember(*body, "licence", false, licence, refusal) ||
      !StringMember(*body, "stage", true, files.rawTiles, refusal) ||
      !StringMember(*body, "enemies", true, files.rawPlacement, refusal) ||
      !StringMember(*body, "clear", false, clear, refusal) ||
      !StringMember(*body, "previous", false, previous, refusal))
    return refusal;
  // Each later check runs only while fault is empty, so the first fault is the one reported.
  // StringMember has refused a missing title, but an empty string gets past it and needs the check
  // of its own.
  std::string fault = TextFault(title, 80, false, "a title");
  if (fault.empty() && title.empty()) fault = "a stage needs a title";
  if (fault.empty()) fault = TextFault(description, 2000, true, "a description");
  if (!fault.empty()) return Error(400, "bad text", fault);
  bool knownLicence = false;
  for (const char* l : Licences) knownLicence = knownLicence || licence == l;
  if (!knownLicence)
    return Error(400, "bad licence",
                 "the licence is one of \"CC BY-SA 4.0\", \"CC BY 4.0\", \"CC0 1.0\"");
  // These are the sizes of the decoded strings, so JSON escapes do not count. The check must come
  // before Canonical, which parses both texts.
  if (files.rawTiles.size() > MostStageFileBytes || files.rawPlacement.size() > MostStageFileBytes)
    return Error(413, "too large", "a stage file may hold at most 262144 bytes");
  if (clear.size() > MostReplayBytes)
    return Error(413, "too large", "a replay may hold at most 524288 bytes");
  if (HasNul(files.rawTiles) || HasNul(files.rawPlacement) || HasNul(clear))
    return Error(400, "bad file", "the files and the replay are text and hold no NUL bytes");
  if (!previous.empty() && !IsId(previous))
    return Error(400, "bad request", "\"previous\" is the id of an earlier version");
  // From here on files.id is set, and the checks on previous and on an existing stage depend on
  // it.
  Canonical(files);
  const int64_t now = NowMs(), hourAgo = now - 3600 * 1000;
  Connection& c = pool.Get();
  if (!previous.empty()) {
    const Result r = c.Exec("SELECT maker FROM stages WHERE id = $1", {previous});
    if (r.Empty()) return Error(404, "not found", "no stage has the id given as \"previous\"");
    // A stage without a maker, such as a shipped one, cannot be continued by anyone. NULL is
    // tested first so that it is not compared as a number.
    if (r.rows[0][0].IsNull() || r.rows[0][0].Int64() != player->id)
      return Error(403, "forbidden", "only a stage's maker uploads its next version");
    // Sending a stage again with its own id as the previous one would make it its own predecessor,
    // so the link is dropped.
    if (previous == files.id) previous.clear();
  }
  const Result existing =
      c.Exec("SELECT state, finding_file FROM stages WHERE id = $1", {files.id});
  // The same stage again is the same id; one refused for its files' form
  // (a fault of the text, not of the stage) is checked again with these.
  const bool recheck =
      !existing.Empty() && existing.rows[0][0].Str() == "refused" && !existing.rows[0][1].IsNull();
  // The stored stage stays as it is: the title, texts and replay of this request are dropped. As
  // this comes before the limits, sending a known stage again is answered even when the hour's
  // uploads are used up.
  if (!existing.Empty() && !recheck)
    return Answer(200, {{"id", files.id}, {"state", existing.rows[0][0].Str()}});
  // One limit follows the player over all addresses, the other follows the address over all
  // players. The second count is made only when the first passes.
  if (!WithinLimit("SELECT COUNT(*) FROM stages WHERE maker = $1 AND created > $2",
                   {player->id, hourAgo}, config.uploadsPerHour, refusal, "uploads") ||
      !WithinLimit("SELECT COUNT(*) FROM stages WHERE address = $1 AND created > $2",
                   {request.address, hourAgo}, config.uploadsPerHourPerAddress, refusal,
                   "uploads from one address"))
    return refusal;
  // A run's id is the hash of its replay text, here as in SubmitRun, so one replay has one id
  // whichever way it arrives.
  const std::string clearId = clear.empty() ? "" : HashHex(clear);
  try {
    // The stage, its clearing run and its job become visible together at the commit, so a worker
    // cannot find the job before the stage it names.
    InTransaction(c, [&](Transaction& t) {
      if (recheck) {
        // Only the raw texts change. The tiles and placement columns stay, because the id was
        // computed from the same grids, and so do the title, licence and maker. Clearing the
        // reason and the finding keeps StageJson from showing the old refusal beside 'pending'.
        t.Exec(
            "UPDATE stages SET raw_tiles = $2, raw_placement = $3, state = 'pending', reason = "
            "NULL,"
            " finding_file = NULL, finding_line = NULL, finding_row = NULL, finding_column = NULL"
            " WHERE id = $1",
            {files.id, files.rawTiles, files.rawPlacement});
      } else {
        // A missing previous is stored as NULL and not as empty text, because StageJson leaves the
        // member out by testing for NULL.
        t.Exec(
            "INSERT INTO stages (id, tiles, placement, raw_tiles, raw_placement, title,"
            " description, licence, maker, state, previous, address, created)"
            " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, 'pending', $10, $11, $12)",
            {files.id, files.tiles, files.placement, files.rawTiles, files.rawPlacement, title,
             description, licence, player->id, previous.empty() ? Value() : Value(previous),
             request.address, now});
      }
      // A replay that is already stored is left alone: inserting it again would raise AlreadyThere
      // and undo the whole upload. The run is marked as a clear and gets no job of kind 'run';
      // only the stage's job is queued.
      if (!clear.empty() && t.Exec("SELECT 1 FROM runs WHERE id = $1", {clearId}).Empty())
        t.Exec(
            "INSERT INTO runs (id, stage, player, replay, state, clear, address, created)"
            " VALUES ($1, $2, $3, $4, 'pending', 1, $5, $6)",
            {clearId, files.id, player->id, clear, request.address, now});
      t.Exec(
          "INSERT INTO jobs (kind, subject, priority, state, created) VALUES ('stage', $1, 0,"
          " 'queued', $2)",
          {files.id, now});
      t.Commit();
      return 0;
    });
  } catch (const AlreadyThere&) {
    // Uploaded at the same moment by another request: the same id.
  }
  return Answer(202, {{"id", files.id}, {"state", "pending"}});
}

Response Exchange::GetStage(const Request& request) {
  const std::string& id = request.captures[0];
  if (!IsId(id)) return Error(404, "not found", "a stage's id is 64 lowercase hex digits");
  auto row = StageRow(id);
  if (!row) return Error(404, "not found", "no stage has this id");
  json j = StageJson(*row);
  // Several stages may name this one as their previous version. The order is oldest first, so
  // back() is the newest, and a version that is still pending or was refused is not offered.
  const Result newer = pool.Get().Exec(
      "SELECT id FROM stages WHERE previous = $1 AND state = 'listed' ORDER BY created", {id});
  if (!newer.Empty()) j["next"] = newer.rows.back()[0].Str();
  return Answer(200, j);
}

// Serves the text written from the grids, not the raw upload, so it does not change for a given
// id. Both files of a stage share that id, and the ending added to the tag keeps their ETags
// apart. A withdrawn stage answers 410, an unknown one 404.
Response Exchange::StageFile(const Request& request, bool tiles) {
  const std::string& id = request.captures[0];
  if (!IsId(id)) return Error(404, "not found", "a stage's id is 64 lowercase hex digits");
  const Result r = pool.Get().Exec(tiles ? "SELECT tiles, state FROM stages WHERE id = $1"
                                         : "SELECT placement, state FROM stages WHERE id = $1",
                                   {id});
  if (r.Empty()) return Error(404, "not found", "no stage has this id");
  if (r.rows[0][1].Str() == "withdrawn") return Error(410, "gone", "the stage was withdrawn");
  return Immutable(request, id + (tiles ? "-stage" : "-enemypos"), r.rows[0][0].Str(),
                   "text/plain; charset=utf-8");
}

Response Exchange::ListStages(const Request& request) {
  const std::string sort = request.Query("sort").empty() ? "newest" : request.Query("sort");
  // ORDER BY cannot take a parameter, so the clause is chosen from fixed texts and the request's
  // own word stays out of the statement. An unknown word leaves it null and gets a 400. Each
  // clause ends in s.id, which gives ties a fixed order from page to page.
  const char* order = nullptr;
  if (sort == "newest") order = "s.created DESC, s.id";
  // The IS NULL test sorts false before true, which puts stages without a difficulty last. Without
  // it the two databases would differ: under DESC, PostgreSQL puts NULLs first and SQLite puts
  // them last.
  if (sort == "difficulty") order = "s.difficulty IS NULL, s.difficulty DESC, s.id";
  if (sort == "plays") order = "s.plays DESC, s.id";
  // The extra 1 in the divisor holds back stages with few ratings: a single 5 scores 5 / 2 = 2.5,
  // while ten ratings of 4 score 40 / 11, about 3.6. It also avoids dividing by zero, and the CAST
  // avoids whole-number division.
  if (sort == "rating")
    order = "CAST(s.rating_sum AS REAL) / (s.rating_count + 1) DESC, s.rating_count DESC, s.id";
  if (!order) return Error(400, "bad request", "sort is newest, difficulty, plays or rating");
  // An absent value takes the fallback, one above the maximum is lowered to it, and anything
  // negative or with trailing text becomes -1 and a 400. So limit=500 reads as 100 and limit=12x
  // is refused.
  auto number = [&](const char* name, long fallback, long most) {
    const std::string text = request.Query(name);
    char* end = nullptr;
    long value = text.empty() ? fallback : strtol(text.c_str(), &end, 10);
    if (!text.empty() && (*end || value < 0)) value = -1;
    return value > most ? most : value;
  };
  const long limit = number("limit", 50, 100), offset = number("offset", 0, 100000);
  if (limit < 0 || offset < 0)
    return Error(400, "bad request", "limit and offset are whole numbers from 0");
  std::string q = request.Query("q");
  if (q.size() > 100) return Error(400, "bad request", "a search has at most 100 bytes");
  // The characters LIKE treats as special get a backslash, matching the ESCAPE in the statement,
  // so they stand for themselves: a key of 50% becomes %50\%% as the pattern. An empty key leaves
  // just the two outer signs, which match any title.
  std::string pattern = "%";
  for (char c : NameKey(q)) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  pattern += '%';
  const std::string maker = request.Query("maker");
  // An empty $2 switches the maker filter off. For a stage without a maker p.name_key is NULL, so
  // a search can find it by its title only.
  const Result r = pool.Get().Exec(
      std::string("SELECT ") + StageColumns +
          " FROM stages s LEFT JOIN players p ON p.id = s.maker"
          " WHERE s.state = 'listed' AND s.hidden = 0"
          " AND (lower(s.title) LIKE $1 ESCAPE '\\' OR p.name_key LIKE $1 ESCAPE '\\')"
          " AND ($2 = '' OR p.name_key = $2) ORDER BY " +
          order + " LIMIT $3 OFFSET $4",
      {pattern, NameKey(maker), static_cast<int64_t>(limit), static_cast<int64_t>(offset)});
  json stages = json::array();
  for (const Row& row : r.rows) stages.push_back(StageJson(row));
  return Answer(200, {{"stages", stages}});
}

Response Exchange::SubmitRun(const Request& request) {
  auto player = Authorized(request);
  if (!player) return Unauthorized();
  Response refusal;
  auto body = Body(request, refusal);
  if (!body) return refusal;
  std::string stage, replay;
  auto stageMember = body->find("stage");
  // A whole number means one of the game's own stages and is turned into its id here, so the rest
  // works with ids alone. Numbers out of range are looked up as -1, which EnsureShippedStages does
  // not give out, and end in the same 404.
  if (stageMember != body->end() && stageMember->is_number_integer()) {
    const int64_t n = stageMember->get<int64_t>();
    const Result r = pool.Get().Exec("SELECT id FROM stages WHERE shipped = $1",
                                     {n >= 1 && n <= LastShippedStage ? n : -1});
    if (r.Empty()) return Error(404, "not found", "the game's stages are 1 to 7");
    stage = r.rows[0][0].Str();
  } else if (!StringMember(*body, "stage", true, stage, refusal)) {
    return refusal;
  }
  if (!StringMember(*body, "replay", true, replay, refusal)) return refusal;
  if (replay.size() > MostReplayBytes)
    return Error(413, "too large", "a replay may hold at most 524288 bytes");
  if (HasNul(replay)) return Error(400, "bad replay", "a replay is text and holds no NUL bytes");
  if (!IsId(stage)) return Error(400, "bad request", "\"stage\" is a stage's id or 1 to 7");
  Connection& c = pool.Get();
  const Result s = c.Exec("SELECT state, hidden FROM stages WHERE id = $1", {stage});
  if (s.Empty()) return Error(404, "not found", "no stage has this id");
  if (s.rows[0][0].Str() != "listed")
    return Error(409, "not listed", "runs are taken for listed stages only");
  const std::string id = HashHex(replay);
  const Result existing = c.Exec("SELECT player, state FROM runs WHERE id = $1", {id});
  // The same replay from the same player is answered with its present state, before the limits are
  // looked at. From another player it is refused, so a run stays with the one who sent it first.
  if (!existing.Empty()) {
    if (existing.rows[0][0].Int64() != player->id)
      return Error(409, "already submitted", "another player submitted this replay before");
    return Answer(200, {{"id", id}, {"state", existing.rows[0][1].Str()}});
  }
  const int64_t now = NowMs(), hourAgo = now - 3600 * 1000;
  // The clearing replays that UploadStage stores are rows of runs as well, so they count towards
  // these limits.
  if (!WithinLimit("SELECT COUNT(*) FROM runs WHERE player = $1 AND created > $2",
                   {player->id, hourAgo}, config.runsPerHour, refusal, "runs") ||
      !WithinLimit("SELECT COUNT(*) FROM runs WHERE address = $1 AND created > $2",
                   {request.address, hourAgo}, config.runsPerHourPerAddress, refusal,
                   "runs from one address"))
    return refusal;
  // The run and its job commit together, so no run is left pending without a job. AlreadyThere
  // here means that the same replay was stored after the check above, and the answer names that
  // id.
  try {
    InTransaction(c, [&](Transaction& t) {
      t.Exec(
          "INSERT INTO runs (id, stage, player, replay, state, address, created)"
          " VALUES ($1, $2, $3, $4, 'pending', $5, $6)",
          {id, stage, player->id, replay, request.address, now});
      t.Exec(
          "INSERT INTO jobs (kind, subject, priority, state, created) VALUES ('run', $1, 0,"
          " 'queued', $2)",
          {id, now});
      t.Commit();
      return 0;
    });
  } catch (const AlreadyThere&) {
  }
  return Answer(202, {{"id", id}, {"state", "pending"}});
}

Response Exchange::GetRun(const Request& request) {
  const std::string& id = request.captures[0];
  if (!IsId(id)) return Error(404, "not found", "a run's id is 64 lowercase hex digits");
  const Result r = pool.Get().Exec(
      "SELECT r.id, r.stage, p.name, r.state, r.reason, r.passes, r.health, r.speed, r.assisted,"
      " r.created, r.clear FROM runs r JOIN players p ON p.id = r.player WHERE r.id = $1",
      {id});
  if (r.Empty()) return Error(404, "not found", "no run has this id");
  const Row& row = r.rows[0];
  json j = {{"id", row[0].Str()},
            {"stage", row[1].Str()},
            {"player", row[2].Str()},
            {"state", row[3].Str()},
            {"created", row[9].Int64()},
            {"clear", row[10].Int64() != 0},
            {"replay", "/api/runs/" + row[0].Str() + "/replay.txt"}};
  if (!row[4].IsNull()) j["reason"] = row[4].Str();
  // The passes column stands for the whole result: while it is NULL, none of time, health, speed
  // and assisted is sent.
  if (!row[5].IsNull()) {
    j["passes"] = row[5].Int64();
    j["time"] = Duration(row[5].Int64());
    j["health"] = row[6].Int64();
    j["speed"] = row[7].Int64();
    j["assisted"] = row[8].Int64() != 0;
  }
  return Answer(200, j);
}

// The id is the hash of this very text, so it can serve as the ETag without an ending. The run's
// state is not asked for, so the replay of a pending or refused run can be read too.
Response Exchange::RunReplay(const Request& request) {
  const std::string& id = request.captures[0];
  if (!IsId(id)) return Error(404, "not found", "a run's id is 64 lowercase hex digits");
  const Result r = pool.Get().Exec("SELECT replay FROM runs WHERE id = $1", {id});
  if (r.Empty()) return Error(404, "not found", "no run has this id");
  return Immutable(request, id, r.rows[0][0].Str(), "text/plain; charset=utf-8");
}

Response Exchange::Leaderboard(const Request& request) {
  const std::string& id = request.captures[0];
  if (!IsId(id)) return Error(404, "not found", "a stage's id is 64 lowercase hex digits");
  const std::string board = request.Query("board").empty() ? "main" : request.Query("board");
  if (board != "main" && board != "assisted")
    return Error(400, "bad request", "board is main or assisted");
  const std::string limitText = request.Query("limit");
  // More lenient than ListStages: a limit outside 1 to 100, or text that is no number and so reads
  // as 0, becomes 100 and not a 400.
  long limit = limitText.empty() ? 100 : strtol(limitText.c_str(), nullptr, 10);
  if (limit < 1 || limit > 100) limit = 100;
  Connection& c = pool.Get();
  // Tells an unknown stage, a 404, from a known one without verified runs, which gets an empty
  // list.
  if (c.Exec("SELECT 1 FROM stages WHERE id = $1", {id}).Empty())
    return Error(404, "not found", "no stage has this id");
  // Each player's best verified run: fewest passes, then most health, then first.
  const Result r = c.Exec(
      "SELECT id, name, passes, health, speed, created FROM ("
      " SELECT r.id, p.name, r.passes, r.health, r.speed, r.created,"
      "  ROW_NUMBER() OVER (PARTITION BY r.player ORDER BY r.passes, r.health DESC, r.created)"
      "   AS best"
      " FROM runs r JOIN players p ON p.id = r.player"
      " WHERE r.stage = $1 AND r.state = 'verified' AND r.assisted = $2) ranked"
      " WHERE best = 1 ORDER BY passes, health DESC, created LIMIT $3",
      {id, board == "assisted" ? 1 : 0, static_cast<int64_t>(limit)});
  json runs = json::array();
  // Ranks number the rows in order, so two runs with equal passes and health get different ranks,
  // the earlier one first. The limit applies after the choice of best runs, so it counts players
  // and not runs.
  int rank = 0;
  for (const Row& row : r.rows) {
    runs.push_back({{"rank", ++rank},
                    {"id", row[0].Str()},
                    {"player", row[1].Str()},
                    {"passes", row[2].Int64()},
                    {"time", Duration(row[2].Int64())},
                    {"health", row[3].Int64()},
                    {"speed", row[4].Int64()},
                    {"replay", "/api/runs/" + row[0].Str() + "/replay.txt"}});
  }
  return Answer(200, {{"stage", id}, {"board", board}, {"runs", runs}});
}

Response Exchange::Rate(const Request& request) {
  auto player = Authorized(request);
  if (!player) return Unauthorized();
  Response refusal;
  auto body = Body(request, refusal);
  if (!body) return refusal;
  auto stars = body->find("stars");
  // The type is tested before the value is read, and 4.0 or "4" are refused like any other
  // non-integer.
  if (stars == body->end() || !stars->is_number_integer() || stars->get<int64_t>() < 1 ||
      stars->get<int64_t>() > 5)
    return Error(400, "bad request", "\"stars\" is a whole number from 1 to 5");
  const std::string& id = request.captures[0];
  Connection& c = pool.Get();
  // A malformed id is replaced before the query, so it ends in the same 404 as an unknown one, and
  // the statements further down can use id as it stands.
  const Result s = c.Exec("SELECT state FROM stages WHERE id = $1", {IsId(id) ? id : ""});
  if (s.Empty()) return Error(404, "not found", "no stage has this id");
  if (s.rows[0][0].Str() != "listed")
    return Error(409, "not listed", "only listed stages are rated");
  if (!WithinLimit("SELECT COUNT(*) FROM ratings WHERE player = $1 AND created > $2",
                   {player->id, NowMs() - 3600 * 1000}, config.ratingsPerHour, refusal, "ratings"))
    return refusal;
  const int64_t given = stars->get<int64_t>();
  // The rating and the stage's totals change in one transaction, which keeps rating_sum equal to
  // the stars in the ratings table. InTransaction may run this function again, so it only reads
  // what it captures and writes through t.
  json answer = InTransaction(c, [&](Transaction& t) {
    const Result before =
        t.Exec("SELECT stars FROM ratings WHERE stage = $1 AND player = $2", {id, player->id});
    if (before.Empty()) {
      t.Exec("INSERT INTO ratings (stage, player, stars, created) VALUES ($1, $2, $3, $4)",
             {id, player->id, given, NowMs()});
      t.Exec(
          "UPDATE stages SET rating_sum = rating_sum + $2, rating_count = rating_count + 1"
          " WHERE id = $1",
          {id, given});
    } else {
      t.Exec("UPDATE ratings SET stars = $3, created = $4 WHERE stage = $1 AND player = $2",
             {id, player->id, given, NowMs()});
      // A player has one rating per stage, so a new one moves the sum by the difference and leaves
      // the count alone: going from 2 to 5 stars adds 3.
      t.Exec("UPDATE stages SET rating_sum = rating_sum + $2 WHERE id = $1",
             {id, given - before.rows[0][0].Int64()});
    }
    // Read back after the update, so the answer includes this rating. The count is then at least
    // 1, and the division below needs no test for zero.
    const Result now = t.Exec("SELECT rating_sum, rating_count FROM stages WHERE id = $1", {id});
    t.Commit();
    const int64_t count = now.rows[0][1].Int64();
    return json{
        {"stars", given},
        {"rating",
         {{"count", count}, {"average", std::round(10.0 * now.rows[0][0].Int64() / count) / 10}}}};
  });
  return Answer(200, answer);
}

Response Exchange::Play(const Request& request) {
  auto player = Authorized(request);
  if (!player) return Unauthorized();
  const std::string& id = request.captures[0];
  Connection& c = pool.Get();
  if (c.Exec("SELECT 1 FROM stages WHERE id = $1 AND state = 'listed'", {IsId(id) ? id : ""})
          .Empty())
    return Error(404, "not found", "no listed stage has this id");
  // One play a player a day.
  const int64_t day = NowMs() / (24 * 3600 * 1000);
  // The day is a whole number of 24-hour spans, so it changes for all players at the same moment
  // and not 24 hours after a player's last play.
  json answer = InTransaction(c, [&](Transaction& t) {
    // The row in plays decides whether the counter moves. A second play on the same day changes
    // nothing and still gets the present total.
    if (t.Exec("SELECT 1 FROM plays WHERE stage = $1 AND player = $2 AND day = $3",
               {id, player->id, day})
            .Empty()) {
      t.Exec("INSERT INTO plays (stage, player, day) VALUES ($1, $2, $3)", {id, player->id, day});
      t.Exec("UPDATE stages SET plays = plays + 1 WHERE id = $1", {id});
    }
    const Result r = t.Exec("SELECT plays FROM stages WHERE id = $1", {id});
    t.Commit();
    return json{{"plays", r.rows[0][0].Int64()}};
  });
  return Answer(200, answer);
}

Response Exchange::Flag(const Request& request) {
  auto player = Authorized(request);
  if (!player) return Unauthorized();
  Response refusal;
  auto body = Body(request, refusal);
  if (!body) return refusal;
  std::string reason;
  if (!StringMember(*body, "reason", true, reason, refusal)) return refusal;
  const std::string fault = TextFault(reason, 500, true, "a reason");
  if (!fault.empty()) return Error(400, "bad text", fault);
  const std::string& id = request.captures[0];
  Connection& c = pool.Get();
  if (c.Exec("SELECT 1 FROM stages WHERE id = $1", {IsId(id) ? id : ""}).Empty())
    return Error(404, "not found", "no stage has this id");
  if (!WithinLimit("SELECT COUNT(*) FROM flags WHERE player = $1 AND created > $2",
                   {player->id, NowMs() - 3600 * 1000}, config.flagsPerHour, refusal, "flags"))
    return refusal;
  json answer = InTransaction(c, [&](Transaction& t) {
    // A player's first flag on a stage stands. Flagging it again keeps the first reason and does
    // not raise the count, so the threshold below counts different players.
    if (t.Exec("SELECT 1 FROM flags WHERE stage = $1 AND player = $2", {id, player->id}).Empty())
      t.Exec("INSERT INTO flags (stage, player, reason, created) VALUES ($1, $2, $3, $4)",
             {id, player->id, reason, NowMs()});
    const int64_t flags =
        t.Exec("SELECT COUNT(*) FROM flags WHERE stage = $1", {id}).rows[0][0].Int64();
    // Hidden once flagged often enough, until a moderator looks (and a
    // moderator's "show" clears the flags).
    if (flags >= config.flagsToHide) t.Exec("UPDATE stages SET hidden = 1 WHERE id = $1", {id});
    // Read back and not derived from the count, because a moderator may have hidden the stage
    // while it had fewer flags.
    const Result r = t.Exec("SELECT hidden FROM stages WHERE id = $1", {id});
    t.Commit();
    return json{{"flags", flags}, {"hidden", r.rows[0][0].Int64() != 0}};
  });
  return Answer(200, answer);
}

// The stage is looked up before the action, which only updates its row, so StageRow at the end has
// a row to return and can be dereferenced.
Response Exchange::Moderate(const Request& request) {
  auto player = Authorized(request);
  if (!player) return Unauthorized();
  if (!player->moderator)
    return Error(403, "forbidden", "only a moderator named in the server's settings does this");
  Response refusal;
  auto body = Body(request, refusal);
  if (!body) return refusal;
  std::string action;
  if (!StringMember(*body, "action", true, action, refusal)) return refusal;
  const std::string& id = request.captures[0];
  Connection& c = pool.Get();
  if (c.Exec("SELECT 1 FROM stages WHERE id = $1", {IsId(id) ? id : ""}).Empty())
    return Error(404, "not found", "no stage has this id");
  if (action == "hide") {
    c.Exec("UPDATE stages SET hidden = 1 WHERE id = $1", {id});
  } else if (action == "show") {
    // The flags go together with the hidden mark. If they stayed, the count would still be at the
    // threshold and the next flag would hide the stage again.
    InTransaction(c, [&](Transaction& t) {
      t.Exec("DELETE FROM flags WHERE stage = $1", {id});
      t.Exec("UPDATE stages SET hidden = 0 WHERE id = $1", {id});
      t.Commit();
      return 0;
    });
  } else if (action == "withdraw") {
    // A shipped stage cannot be withdrawn: the statement matches no row for it, and the answer
    // shows its state unchanged.
    c.Exec("UPDATE stages SET state = 'withdrawn' WHERE id = $1 AND shipped IS NULL", {id});
  } else {
    return Error(400, "bad request", "\"action\" is hide, show or withdraw");
  }
  return Answer(200, StageJson(*StageRow(id)));
}

// Withdrawing changes the state and deletes nothing. The id stays taken, the leaderboard and
// replays can still be read, StageFile answers 410, and uploading the same stage again gets the
// state 'withdrawn' back.
Response Exchange::Withdraw(const Request& request) {
  auto player = Authorized(request);
  if (!player) return Unauthorized();
  const std::string& id = request.captures[0];
  Connection& c = pool.Get();
  const Result r = c.Exec("SELECT maker FROM stages WHERE id = $1", {IsId(id) ? id : ""});
  if (r.Empty()) return Error(404, "not found", "no stage has this id");
  // A shipped stage may have no maker, so NULL is tested before the number is compared.
  if (!player->moderator && (r.rows[0][0].IsNull() || r.rows[0][0].Int64() != player->id))
    return Error(403, "forbidden", "only its maker or a moderator withdraws a stage");
  c.Exec("UPDATE stages SET state = 'withdrawn' WHERE id = $1 AND shipped IS NULL", {id});
  return Answer(200, StageJson(*StageRow(id)));
}

// Reading the schema version shows that the database really answers. Registered without guarded,
// so it catches its own exceptions and turns each of them into a 503.
Response Exchange::Health(const Request&) {
  try {
    Connection& c = pool.Get();
    const int version = SchemaVersion(c);
    return Answer(200, {{"status", "ok"}, {"database", "ok"}, {"schema", version}});
  } catch (const std::exception& e) {
    pool.Lost();
    return Answer(503, {{"status", "unavailable"}, {"database", ForLog(e.what())}});
  }
}

Response Exchange::MetricsText(const Request&) {
  std::ostringstream out;
  out << "# HELP spellrun_requests_total Requests answered, by status class.\n"
         "# TYPE spellrun_requests_total counter\n";
  for (int k = 1; k <= 5; k++)
    out << "spellrun_requests_total{status=\"" << k << "xx\"} " << metrics.requests[k] << "\n";
  out << "# HELP spellrun_request_seconds Time to answer a request.\n"
         "# TYPE spellrun_request_seconds histogram\n";
  int64_t cumulative = 0;
  // The latency array holds one count per bucket, while the Prometheus format wants each bucket to
  // include the smaller ones: counts of 3, 2 and 1 are written as 3, 5 and 6. The slot after the
  // last bound holds the slower requests and goes into +Inf, which equals the total.
  for (int b = 0; b < Metrics::Buckets; b++) {
    cumulative += metrics.latency[b];
    out << "spellrun_request_seconds_bucket{le=\"" << Metrics::Bounds[b] << "\"} " << cumulative
        << "\n";
  }
  cumulative += metrics.latency[Metrics::Buckets];
  out << "spellrun_request_seconds_bucket{le=\"+Inf\"} " << cumulative << "\n"
      << "spellrun_request_seconds_sum " << metrics.latencyMicros / 1e6 << "\n"
      << "spellrun_request_seconds_count " << cumulative << "\n";
  // The order must match the indexes used for metrics.jobs, since the label is picked by position.
  const char* outcomes[] = {"accepted", "refused", "lease_lost", "failed"};
  out << "# HELP spellrun_jobs_total Verification jobs this process finished, by outcome.\n"
         "# TYPE spellrun_jobs_total counter\n";
  for (int k = 0; k < 4; k++)
    out << "spellrun_jobs_total{outcome=\"" << outcomes[k] << "\"} " << metrics.jobs[k] << "\n";
  out << "# HELP spellrun_job_seconds_total Time spent verifying.\n"
         "# TYPE spellrun_job_seconds_total counter\n"
      << "spellrun_job_seconds_total " << metrics.jobMillis / 1000.0 << "\n"
      << "# HELP spellrun_database_unavailable_total Requests answered 503 for the database.\n"
         "# TYPE spellrun_database_unavailable_total counter\n"
      << "spellrun_database_unavailable_total " << metrics.databaseDown << "\n";
  // Only this gauge needs the database. When the query fails it is left out, and the counters
  // above, which are the process's own, are still sent.
  try {
    const Result r =
        pool.Get().Exec("SELECT state, COUNT(*) FROM jobs WHERE state <> 'done' GROUP BY state");
    out << "# HELP spellrun_jobs_waiting Jobs queued or running, in the whole database.\n"
           "# TYPE spellrun_jobs_waiting gauge\n";
    // GROUP BY gives no row for a state without jobs, so starting from zero lets both gauges
    // appear when the queue is empty.
    int64_t queued = 0, running = 0;
    for (const Row& row : r.rows) (row[0].Str() == "queued" ? queued : running) = row[1].Int64();
    out << "spellrun_jobs_waiting{state=\"queued\"} " << queued << "\n"
        << "spellrun_jobs_waiting{state=\"running\"} " << running << "\n";
  } catch (const std::exception&) {
    pool.Lost();
  }
  Response r;
  r.type = "text/plain; version=0.0.4";
  r.body = out.str();
  return r;
}

namespace {

// Compares the end of the path, dot included and case-sensitive, so .js does not match a name
// ending in .mjs. Browsers compile WebAssembly while it loads only when it comes as
// application/wasm.
const char* TypeOf(const std::string& path) {
  static const std::pair<const char*, const char*> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".wasm", "application/wasm"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".ttf", "font/ttf"}};
  for (const auto& [ending, type] : types) {
    const size_t n = strlen(ending);
    if (path.size() >= n && path.compare(path.size() - n, n, ending) == 0) return type;
  }
  return "application/octet-stream";
}

}  // namespace

// Answers what no route took, from the folder in the settings; with no folder set, each such
// request is a 404. A path ending in a slash gets index.html added.
Response Exchange::WebFile(const Request& request) {
  if (config.web.empty()) return Error(404, "not found", "no such resource");
  std::string path = request.path;
  if (path.empty() || path.back() == '/') path += "index.html";
  // Only plain names under the folder: no "..", no hidden files, no links out.
  if (path.find("/.") != std::string::npos || path.find('\\') != std::string::npos ||
      path.find('\0') != std::string::npos)
    return Error(404, "not found", "no such file");
  char root[PATH_MAX], resolved[PATH_MAX];
  const std::string full = config.web + path;
  // realpath follows links and fails for a path that does not exist, so the comparison below works
  // on real locations. It needs buffers of PATH_MAX bytes.
  if (!realpath(config.web.c_str(), root) || !realpath(full.c_str(), resolved))
    return Error(404, "not found", "no such file");
  const std::string inside = resolved;
  // The slash after the root matters: without it a root of /srv/web would also accept
  // /srv/web-old/page.html.
  if (inside.rfind(std::string(root) + "/", 0) != 0) return Error(404, "not found", "no such file");
  struct stat st;
  // A directory asked for without its final slash exists but is no regular file, so it ends here
  // as a 404.
  if (stat(resolved, &st) != 0 || !S_ISREG(st.st_mode))
    return Error(404, "not found", "no such file");
  Response r;
  r.type = TypeOf(inside);
  // Names the resolved path, the one the checks were made on, and leaves the body empty; TypeOf
  // looked at the same path.
  r.filePath = inside;
  // The page learns from this that an exchange serves it, and uses that one.
  r.headers = {{"Cache-Control", "no-cache"}, {"Server-Timing", "spellrun-exchange"}};
  return r;
}

void Exchange::AddRoutes(HttpServer& http) {
  // Makes a route handler out of a member function and keeps the this pointer, so the Exchange
  // must live as long as the server calls its routes. DatabaseDown and TryAgain derive from
  // std::runtime_error, so their clauses have to come before the one for std::exception.
  auto guarded = [this](Response (Exchange::*method)(const Request&)) {
    return [this, method](const Request& request) {
      try {
        return (this->*method)(request);
      } catch (const DatabaseDown& e) {
        pool.Lost();
        metrics.databaseDown++;
        Response r = Error(503, "unavailable", "the database cannot be reached; try again soon");
        r.headers.push_back({"Retry-After", "5"});
        return r;
      } catch (const TryAgain&) {
        // Reached when InTransaction gives up after its eighth attempt, or when a statement
        // outside a transaction throws TryAgain.
        Response r = Error(503, "busy", "the database is busy; try again soon");
        r.headers.push_back({"Retry-After", "1"});
        return r;
      } catch (const std::exception& e) {
        // The exception's text goes to the log only; the client gets a general message. A full
        // disk is recognised by the words in that text and answered with 507 instead of 500.
        fprintf(stderr, "spellrun-server: %s %s: %s\n", request.method.c_str(),
                ForLog(request.path).c_str(), ForLog(e.what()).c_str());
        const bool full = strstr(e.what(), "disk is full") != nullptr;
        return Error(full ? 507 : 500, full ? "insufficient storage" : "internal error",
                     full ? "the server's disk is full; nothing was changed"
                          : "the server failed; nothing was changed");
      }
    };
  };
  // The part of a path matching {id} reaches the handler as captures[0], unchecked, so each
  // handler tests its form itself.
  http.Route("POST", "/api/players", guarded(&Exchange::NewPlayer));
  http.Route("GET", "/api/players/me", guarded(&Exchange::Me));
  http.Route("POST", "/api/stages", guarded(&Exchange::UploadStage));
  http.Route("GET", "/api/stages", guarded(&Exchange::ListStages));
  http.Route("GET", "/api/stages/{id}", guarded(&Exchange::GetStage));
  http.Route("DELETE", "/api/stages/{id}", guarded(&Exchange::Withdraw));
  http.Route("GET", "/api/stages/{id}/stage.txt", guarded(&Exchange::TileFile));
  http.Route("GET", "/api/stages/{id}/enemypos.txt", guarded(&Exchange::PlacementFile));
  http.Route("GET", "/api/stages/{id}/leaderboard", guarded(&Exchange::Leaderboard));
  http.Route("POST", "/api/stages/{id}/rating", guarded(&Exchange::Rate));
  http.Route("POST", "/api/stages/{id}/plays", guarded(&Exchange::Play));
  http.Route("POST", "/api/stages/{id}/flag", guarded(&Exchange::Flag));
  http.Route("POST", "/api/stages/{id}/moderation", guarded(&Exchange::Moderate));
  http.Route("POST", "/api/runs", guarded(&Exchange::SubmitRun));
  http.Route("GET", "/api/runs/{id}", guarded(&Exchange::GetRun));
  http.Route("GET", "/api/runs/{id}/replay.txt", guarded(&Exchange::RunReplay));
  // These two go in without guarded, because they catch database errors themselves and still have
  // something to answer.
  http.Route("GET", "/health", [this](const Request& r) { return Health(r); });
  http.Route("GET", "/metrics", [this](const Request& r) { return MetricsText(r); });
  http.Fallback([this](const Request& r) { return WebFile(r); });
}

}  // namespace exchange
