// The database's schema as numbered migrations. Each runs once, in order, in
// a transaction of its own that also records it; processes that start at
// the same time take turns (an advisory lock on PostgreSQL, the write lock
// on SQLite). A migration, once released, is never edited: a change is a
// new one at the end.
#include <string>
#include <vector>

#include "server/database.h"

namespace exchange {

namespace {

// SERIAL_PK is the dialect's self-numbering key.
const std::vector<std::vector<std::string>> migrations = {
    // 1: players, stages, runs, the job queue, ratings, flags and plays.
    {
        "CREATE TABLE players ("
        " id SERIAL_PK,"
        " key_hash TEXT NOT NULL UNIQUE,"
        " name TEXT NOT NULL,"
        " name_key TEXT NOT NULL UNIQUE,"  // the name as compared: ASCII letters folded
        " address TEXT NOT NULL,"
        " created BIGINT NOT NULL)",
        "CREATE INDEX players_by_address ON players (address, created)",
        "CREATE TABLE stages ("
        " id TEXT PRIMARY KEY,"  // SHA-256 of the two files' text
        " tiles TEXT NOT NULL,"
        " placement TEXT NOT NULL,"
        " title TEXT NOT NULL,"
        " description TEXT NOT NULL,"
        " licence TEXT NOT NULL,"
        " maker BIGINT REFERENCES players (id),"
        " raw_tiles TEXT NOT NULL,"  // the files as uploaded, for the checker's lines
        " raw_placement TEXT NOT NULL,"
        " shipped INTEGER,"      // 1-7 for the game's own stages
        " state TEXT NOT NULL,"  // pending, listed, refused, withdrawn
        " reason TEXT,"
        " finding_line INTEGER, finding_row INTEGER, finding_column INTEGER, finding_file TEXT,"
        " difficulty INTEGER,"  // percent of the human model's playings that finish
        " playings_finished INTEGER, playings INTEGER, median_health INTEGER,"
        " bot_frames INTEGER,"
        " cleared_by_maker INTEGER NOT NULL DEFAULT 0,"
        " previous TEXT REFERENCES stages (id),"
        " hidden INTEGER NOT NULL DEFAULT 0,"  // flagged often enough: until a moderator looks
        " plays INTEGER NOT NULL DEFAULT 0,"
        " rating_sum INTEGER NOT NULL DEFAULT 0,"
        " rating_count INTEGER NOT NULL DEFAULT 0,"
        " address TEXT NOT NULL,"
        " created BIGINT NOT NULL,"
        " verified BIGINT)",
        "CREATE INDEX stages_by_maker ON stages (maker, created)",
        "CREATE INDEX stages_by_address ON stages (address, created)",
        "CREATE INDEX stages_listed ON stages (state, hidden, created)",
        "CREATE TABLE runs ("
        " id TEXT PRIMARY KEY,"  // SHA-256 of the replay's text
        " stage TEXT NOT NULL REFERENCES stages (id),"
        " player BIGINT NOT NULL REFERENCES players (id),"
        " replay TEXT NOT NULL,"
        " state TEXT NOT NULL,"  // pending, verified, refused
        " reason TEXT,"
        " passes INTEGER, health INTEGER, speed INTEGER,"
        " assisted INTEGER NOT NULL DEFAULT 0,"
        " clear INTEGER NOT NULL DEFAULT 0,"  // the maker's clear, verified with the stage
        " address TEXT NOT NULL,"
        " created BIGINT NOT NULL,"
        " verified BIGINT)",
        "CREATE INDEX runs_board ON runs (stage, state, assisted, passes, health)",
        "CREATE INDEX runs_by_player ON runs (player, created)",
        "CREATE INDEX runs_by_address ON runs (address, created)",
        "CREATE TABLE jobs ("
        " id SERIAL_PK,"
        " kind TEXT NOT NULL,"  // stage or run
        " subject TEXT NOT NULL,"
        " priority INTEGER NOT NULL DEFAULT 0,"  // lower first
        " state TEXT NOT NULL,"                  // queued, running, done
        " lease_token TEXT,"
        " lease_until BIGINT,"
        " attempts INTEGER NOT NULL DEFAULT 0,"
        " worker TEXT,"
        " outcome TEXT,"
        " created BIGINT NOT NULL,"
        " started BIGINT,"
        " finished BIGINT)",
        "CREATE INDEX jobs_waiting ON jobs (state, priority, id)",
        "CREATE TABLE ratings ("
        " stage TEXT NOT NULL REFERENCES stages (id),"
        " player BIGINT NOT NULL REFERENCES players (id),"
        " stars INTEGER NOT NULL,"
        " created BIGINT NOT NULL,"
        " PRIMARY KEY (stage, player))",
        "CREATE INDEX ratings_by_player ON ratings (player, created)",
        "CREATE TABLE flags ("
        " stage TEXT NOT NULL REFERENCES stages (id),"
        " player BIGINT NOT NULL REFERENCES players (id),"
        " reason TEXT NOT NULL,"
        " created BIGINT NOT NULL,"
        " PRIMARY KEY (stage, player))",
        "CREATE TABLE plays ("
        " stage TEXT NOT NULL REFERENCES stages (id),"
        " player BIGINT NOT NULL REFERENCES players (id),"
        " day INTEGER NOT NULL,"
        " PRIMARY KEY (stage, player, day))",
    },
};

std::string Dialect(const Connection& c, const std::string& sql) {
  std::string out = sql;
  const std::string serial =
      c.IsPostgres() ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
  for (size_t at; (at = out.find("SERIAL_PK")) != std::string::npos;) out.replace(at, 9, serial);
  return out;
}

}  // namespace

int SchemaVersion(Connection& c) {
  const Result r = c.Exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
  return static_cast<int>(r.rows.at(0).at(0).Int64());
}

void Migrate(Connection& c) {
  for (size_t i = 0; i < migrations.size(); i++) {
    const int version = static_cast<int>(i) + 1;
    Transaction t(c);
    if (c.IsPostgres()) t.Exec("SELECT pg_advisory_xact_lock(2860528)");
    c.Script(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY,"
        " applied BIGINT NOT NULL)");
    if (!t.Exec("SELECT 1 FROM schema_migrations WHERE version = $1", {version}).Empty()) continue;
    for (const std::string& sql : migrations[i]) c.Script(Dialect(c, sql));
    t.Exec("INSERT INTO schema_migrations (version, applied) VALUES ($1, NOW_MS)", {version});
    t.Commit();
  }
}

}  // namespace exchange
