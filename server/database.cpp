// SQLite and PostgreSQL behind server/database.h, and the migrations.
#include "server/database.h"

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <pqxx/pqxx>
#include <unordered_map>

namespace exchange {

// Text is parsed on demand, and std::stoll throws if it does not begin with a number or is out of
// range. Null reads as 0.
int64_t Value::Int64() const {
  if (kind == Int) return number;
  if (kind == Text) return std::stoll(text);
  return 0;
}

// A number is formatted into the member `digits`, so the returned reference outlives the call. It
// holds until the next Str on the same Value, which Postgres::Exec relies on when it collects
// pointers.
const std::string& Value::Str() const {
  if (kind == Int) {
    digits = std::to_string(number);
    return digits;
  }
  return text;
}

// Leaving the scope without finishing rolls back, also while an exception is passing. Nothing may
// escape from here, since a second exception during unwinding ends the program.
Transaction::~Transaction() {
  if (done) return;
  try {
    connection.Rollback();
  } catch (...) {
    // The connection is gone; so is the transaction.
  }
}

bool IsPostgresUrl(const std::string& url) {
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

namespace {

// The dialect's words, and $N as SQLite's ?N.
std::string ForSqlite(const std::string& sql) {
  // This is plain text replacement that knows nothing of quotes, so a $ inside an SQL literal
  // changes too. "id = $1" becomes "id = ?1", the digit being copied by the next pass.
  std::string out;
  for (size_t i = 0; i < sql.size(); i++) {
    if (sql.compare(i, 6, "NOW_MS") == 0) {
      // 2440587.5 is the Julian day of the Unix epoch, and a day has 86400000 ms.
      out += "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)";
      // Five here and one from the loop skip the six letters of NOW_MS.
      i += 5;
    } else if (sql.compare(i, 11, "SKIP_LOCKED") == 0) {
      // The word is dropped: SQLite has no row locks, and Begin already lets in one writer at a
      // time.
      i += 10;
    } else if (sql[i] == '$') {
      out += '?';
    } else {
      out += sql[i];
    }
  }
  return out;
}

std::string ForPostgres(const std::string& sql) {
  std::string out;
  for (size_t i = 0; i < sql.size(); i++) {
    if (sql.compare(i, 6, "NOW_MS") == 0) {
      // clock_timestamp moves on within a transaction, where now() would stay at its start.
      out += "CAST(extract(epoch from clock_timestamp()) * 1000 AS BIGINT)";
      i += 5;
    } else if (sql.compare(i, 11, "SKIP_LOCKED") == 0) {
      out += "FOR UPDATE SKIP LOCKED";
      i += 10;
    } else {
      out += sql[i];
    }
  }
  return out;
}

// Before the first connection: no global count of SQLite's memory, whose
// mutex every allocation of every thread would otherwise take.
void ConfigureSqliteOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // sqlite3_config is accepted only before the library is initialized, so these two calls must
    // keep their order. call_once makes other threads wait until both are done.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3_initialize();
  });
}

// One SQLite connection with a cache of prepared statements. Errors from running or preparing a
// statement go through Fail, which turns SQLite's codes into the exceptions callers tell apart.
class Sqlite : public Connection {
 public:
  explicit Sqlite(const std::string& path) {
    ConfigureSqliteOnce();
    // NOMUTEX leaves out SQLite's own locking of the connection, so only one thread at a time may
    // use this object.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      // A failed open usually still yields a handle, which holds the message. It is copied before
      // the close, and closed here because the destructor does not run when a constructor throws.
      const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
      sqlite3_close(db);
      db = nullptr;
      throw DatabaseDown("cannot open the database " + path + ": " + why);
    }
    // Fail needs the extended codes to tell a duplicate key from other broken constraints.
    sqlite3_extended_result_codes(db, 1);
    // A statement waits up to 5 seconds for another connection's lock before it ends in TryAgain.
    sqlite3_busy_timeout(db, 5000);
    // WAL lets readers go on during a write. The foreign key setting belongs to the connection and
    // is normally off, so each new one must turn it on.
    Script("PRAGMA journal_mode=WAL");
    Script("PRAGMA synchronous=FULL");
    Script("PRAGMA foreign_keys=ON");
  }
  ~Sqlite() override {
    // Statements go first, because sqlite3_close refuses a connection that still has some.
    for (auto& [sql, statement] : statements) sqlite3_finalize(statement);
    sqlite3_close(db);
  }

  Result Exec(const std::string& sql, const std::vector<Value>& params) override {
    sqlite3_stmt* statement = Prepared(sql);
    // A cached statement must be reset before it can be bound again. Clearing makes a parameter
    // left out of `params` NULL instead of its value from the last run.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (size_t i = 0; i < params.size(); i++) {
      const Value& v = params[i];
      // SQLite counts parameters from 1, so params[0] fills ?1.
      const int at = static_cast<int>(i) + 1;
      if (v.kind == Value::Int) {
        sqlite3_bind_int64(statement, at, v.number);
      } else if (v.kind == Value::Text) {
        sqlite3_bind_text(statement, at, v.text.data(), static_cast<int>(v.text.size()),
                          SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(statement, at);
      }
    }
    Result result;
    for (;;) {
      const int step = sqlite3_step(statement);
      if (step == SQLITE_ROW) {
        Row row;
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; c++) {
          switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
              row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(statement, c)));
              break;
            case SQLITE_NULL: row.emplace_back(); break;
            default: {
              // Reals and blobs come through here as text too. The text is fetched before its
              // size, since the conversion can change the byte count.
              const unsigned char* text = sqlite3_column_text(statement, c);
              row.emplace_back(
                  std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(statement, c))));
            }
          }
        }
        result.rows.push_back(std::move(row));
        continue;
      }
      if (step == SQLITE_DONE) break;
      Fail(step);
    }
    // This is the count of the latest insert, update or delete on the connection, so it has no
    // meaning after a SELECT.
    result.affected = sqlite3_changes(db);
    sqlite3_reset(statement);
    return result;
  }
  void Script(const std::string& sql) override {
    char* error = nullptr;
    const int code = sqlite3_exec(db, ForSqlite(sql).c_str(), nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
      const std::string why = error ? error : "failed";
      sqlite3_free(error);
      throw std::runtime_error("database: " + why);
    }
  }
  // Every transaction takes the write lock at once: a reader does not use
  // one, and a writer never has to upgrade (and so never deadlocks).
  void Begin() override { Exec("BEGIN IMMEDIATE", {}); }
  void Commit() override { Exec("COMMIT", {}); }
  void Rollback() override {
    // SQLite ends a transaction by itself on some errors, such as a full disk, and a ROLLBACK
    // without one would fail.
    if (!sqlite3_get_autocommit(db)) Exec("ROLLBACK", {});
  }
  bool IsPostgres() const override { return false; }
  bool Healthy() override { return true; }

 private:
  // The key is the SQL as the caller wrote it, so a repeated statement skips both translation and
  // preparing. Text that fails to prepare is not cached.
  sqlite3_stmt* Prepared(const std::string& sql) {
    auto found = statements.find(sql);
    if (found != statements.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    const std::string text = ForSqlite(sql);
    const int code = sqlite3_prepare_v2(db, text.c_str(), -1, &statement, nullptr);
    if (code != SQLITE_OK) Fail(code);
    statements.emplace(sql, statement);
    return statement;
  }

  [[noreturn]] void Fail(int code) {
    // The message is copied before the resets, which can replace it. Resetting all statements
    // keeps a half-read one from holding its locks.
    const std::string why = sqlite3_errmsg(db);
    for (auto& [sql, statement] : statements) sqlite3_reset(statement);
    // The low byte is the primary code: 517, a kind of busy, gives 5, SQLITE_BUSY. The constraint
    // test uses the full code, so a broken foreign key ends as a plain runtime_error.
    const int primary = code & 0xFF;
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
      throw AlreadyThere(why);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw TryAgain(why);
    if (primary == SQLITE_FULL) throw std::runtime_error("the database's disk is full: " + why);
    throw std::runtime_error("database: " + why);
  }

  sqlite3* db = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements;
};

// Connection settings that keep a lost server from hanging a process: a
// bounded connect, and keepalives and a send timeout on the socket, so a
// link that goes dead fails within seconds.
std::string WithTimeouts(const std::string& url) {
  std::string out = url;
  // With these values an idle link that goes dead is noticed after about 5 + 2 * 2 = 9 seconds.
  // tcp_user_timeout is in milliseconds, the other times in seconds.
  const char* wanted[][2] = {{"connect_timeout", "3"},  {"keepalives", "1"},
                             {"keepalives_idle", "5"},  {"keepalives_interval", "2"},
                             {"keepalives_count", "2"}, {"tcp_user_timeout", "5000"}};
  for (auto& [name, value] : wanted) {
    // A setting already in the URL wins. The "=" keeps keepalives_idle from being taken for
    // keepalives.
    if (out.find(std::string(name) + "=") != std::string::npos) continue;
    out += out.find('?') == std::string::npos ? '?' : '&';
    out += std::string(name) + "=" + value;
  }
  return out;
}

// One PostgreSQL connection, with `work` holding the transaction between Begin and its end. Once
// `healthy` turns false it stays so: further calls throw DatabaseDown, and Pool::Get replaces the
// object.
class Postgres : public Connection {
 public:
  explicit Postgres(const std::string& url) {
    try {
      connection = std::make_unique<pqxx::connection>(WithTimeouts(url));
    } catch (const std::exception& e) {
      throw DatabaseDown(std::string("cannot reach PostgreSQL: ") + e.what());
    }
  }

  Result Exec(const std::string& sql, const std::vector<Value>& params) override {
    if (!healthy) throw DatabaseDown("the connection to PostgreSQL was lost");
    try {
      const std::string& name = Prepared(sql);
      std::vector<const char*> raw;
      raw.reserve(params.size());
      // These pointers reach into `params`, which outlives the call, and each Value keeps its own
      // digits. A null pointer stands for SQL NULL.
      for (const Value& v : params) raw.push_back(v.IsNull() ? nullptr : v.Str().c_str());
      pqxx::result r;
      if (work) {
        r = work->exec_prepared(name, pqxx::prepare::make_dynamic_params(raw));
      } else {
        // Without Begin each statement commits by itself. An open `work` must be used instead, as
        // pqxx allows one transaction object on a connection at a time.
        pqxx::nontransaction once(*connection);
        r = once.exec_prepared(name, pqxx::prepare::make_dynamic_params(raw));
      }
      Result result;
      result.affected = static_cast<int64_t>(r.affected_rows());
      for (const auto& row : r) {
        Row out;
        for (const auto& field : row) {
          if (field.is_null()) {
            out.emplace_back();
          } else {
            const auto type = field.type();
            // int2, int4, int8 and bool come back as numbers.
            if (type == 20 || type == 21 || type == 23) {
              out.emplace_back(static_cast<int64_t>(field.as<long long>()));
            } else {
              // Other types stay as the server's text, numeric sums included, and Value::Int64
              // parses them when asked.
              out.emplace_back(std::string(field.c_str(), field.size()));
            }
          }
        }
        result.rows.push_back(std::move(out));
      }
      return result;
    } catch (const pqxx::broken_connection& e) {
      healthy = false;
      work.reset();
      throw DatabaseDown(e.what());
    } catch (const pqxx::in_doubt_error& e) {
      // The link broke during a commit, so whether it took effect is unknown.
      healthy = false;
      work.reset();
      throw DatabaseDown(e.what());
    } catch (const pqxx::unique_violation& e) {
      // `work` stays open here although the server has already failed the transaction, so the
      // caller must still roll back.
      throw AlreadyThere(e.what());
    } catch (const pqxx::serialization_failure& e) {
      throw TryAgain(e.what());
    } catch (const pqxx::deadlock_detected& e) {
      throw TryAgain(e.what());
    } catch (const pqxx::sql_error& e) {
      // A server shutting down ends sessions with an admin command error.
      const std::string state = e.sqlstate();
      // Class 08 is a connection failure and 57P covers shutdowns. This handler comes after those
      // for the more specific errors, which derive from sql_error and would otherwise end here.
      if (state.rfind("57P", 0) == 0 || state.rfind("08", 0) == 0) {
        healthy = false;
        work.reset();
        throw DatabaseDown(e.what());
      }
      throw std::runtime_error(std::string("database: ") + e.what());
    }
  }
  void Script(const std::string& sql) override {
    if (!healthy) throw DatabaseDown("the connection to PostgreSQL was lost");
    try {
      if (work) {
        work->exec(ForPostgres(sql));
      } else {
        pqxx::nontransaction once(*connection);
        once.exec(ForPostgres(sql));
      }
    } catch (const pqxx::broken_connection& e) {
      healthy = false;
      work.reset();
      throw DatabaseDown(e.what());
    }
  }
  void Begin() override {
    if (!healthy) throw DatabaseDown("the connection to PostgreSQL was lost");
    try {
      work = std::make_unique<pqxx::work>(*connection);
    } catch (const pqxx::broken_connection& e) {
      healthy = false;
      throw DatabaseDown(e.what());
    }
  }
  void Commit() override {
    // Exec and Script drop `work` when the link breaks, so a later Commit reports the loss instead
    // of seeming to succeed.
    if (!work) throw DatabaseDown("the transaction was lost with its connection");
    try {
      work->commit();
      work.reset();
    } catch (const pqxx::serialization_failure& e) {
      work.reset();
      throw TryAgain(e.what());
    } catch (const pqxx::unique_violation& e) {
      // Deferred constraints are checked only at commit, so a duplicate can first show here.
      work.reset();
      throw AlreadyThere(e.what());
    } catch (const std::exception& e) {
      work.reset();
      // Any other failure is reported as DatabaseDown, but the connection remains usable for Pool
      // if it is still open.
      healthy = healthy && connection->is_open();
      throw DatabaseDown(e.what());
    }
  }
  // Does nothing without a transaction and swallows a failed abort, so it can be called after the
  // link was lost.
  void Rollback() override {
    if (!work) return;
    try {
      work->abort();
    } catch (...) {
    }
    work.reset();
  }
  bool IsPostgres() const override { return true; }
  bool Healthy() override { return healthy && connection && connection->is_open(); }

 private:
  const std::string& Prepared(const std::string& sql) {
    auto found = names.find(sql);
    if (found != names.end()) return found->second;
    // Names run s1, s2 and so on, and stay unique because entries are never removed. Prepared
    // statements belong to the server session, so a new connection starts with an empty map.
    const std::string name = "s" + std::to_string(names.size() + 1);
    connection->prepare(name, ForPostgres(sql));
    return names.emplace(sql, name).first->second;
  }

  std::unique_ptr<pqxx::connection> connection;
  std::unique_ptr<pqxx::work> work;
  std::unordered_map<std::string, std::string> names;
  bool healthy = true;
};

}  // namespace

std::unique_ptr<Connection> Connect(const std::string& url) {
  // Dropping the seven characters of "sqlite:" leaves the path: "sqlite:game.db" opens game.db.
  if (url.rfind("sqlite:", 0) == 0) return std::make_unique<Sqlite>(url.substr(7));
  if (IsPostgresUrl(url)) return std::make_unique<Postgres>(url);
  // This is not a DatabaseDown, so Pool::Get passes it on without starting its wait.
  throw std::invalid_argument("a database is sqlite:PATH or postgresql://..., not " + url);
}

}  // namespace exchange
