// The exchange's database, SQLite (one file, WAL) or PostgreSQL, behind one
// small interface: statements with $1, $2... parameters, each prepared once
// per connection, run inside transactions. Every query goes through it, so
// no text from a request is ever part of a statement.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace exchange {

// A parameter or a result cell: null, a whole number or text.
struct Value {
  enum Kind { Null, Int, Text } kind = Null;
  int64_t number = 0;
  std::string text;

  Value() = default;
  Value(int64_t n) : kind(Int), number(n) {}
  Value(int n) : kind(Int), number(n) {}
  Value(long long n) : kind(Int), number(static_cast<int64_t>(n)) {}
  Value(std::string s) : kind(Text), text(std::move(s)) {}
  Value(const char* s) : kind(Text), text(s) {}
  template <typename T>
  Value(const std::optional<T>& v) : Value(v ? Value(*v) : Value()) {}

  bool IsNull() const { return kind == Null; }
  int64_t Int64() const;           // text holding a number reads as that number
  const std::string& Str() const;  // a number reads as its digits
 private:
  mutable std::string digits;
};

using Row = std::vector<Value>;
struct Result {
  std::vector<Row> rows;
  int64_t affected = 0;  // rows an INSERT, UPDATE or DELETE changed
  bool Empty() const { return rows.empty(); }
};

// The database cannot be reached, or went away mid-statement: the request
// answers 503 and the worker tries later.
struct DatabaseDown : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A unique key already holds the value.
struct AlreadyThere : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Two transactions met (a serialization failure, a busy SQLite file after
// its wait): the whole transaction may be run again.
struct TryAgain : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Runs one statement. The SQL is written for PostgreSQL with $N
  // parameters; the words NOW_MS (the database's clock in milliseconds since
  // 1970) and SKIP_LOCKED (FOR UPDATE SKIP LOCKED, or nothing where a writer
  // holds the whole file) are the dialect's.
  virtual Result Exec(const std::string& sql, const std::vector<Value>& params = {}) = 0;
  // Statements without parameters, not prepared (the migrations' DDL).
  virtual void Script(const std::string& sql) = 0;
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool IsPostgres() const = 0;
  // Whether the connection still works (false once the server went away).
  virtual bool Healthy() = 0;
};

// "sqlite:PATH" or "postgresql://..." (or "postgres://..."). Throws
// DatabaseDown when it cannot connect, std::invalid_argument for another URL.
std::unique_ptr<Connection> Connect(const std::string& url);
bool IsPostgresUrl(const std::string& url);

// One transaction: begun on construction, rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& c) : connection(c) { connection.Begin(); }
  ~Transaction();
  void Commit() {
    connection.Commit();
    done = true;
  }
  Result Exec(const std::string& sql, const std::vector<Value>& params = {}) {
    return connection.Exec(sql, params);
  }
  Connection& connection;

 private:
  bool done = false;
};

// Runs fn in a transaction, again (a few times, with a short pause) when it
// meets another; fn commits.
template <typename Fn>
auto InTransaction(Connection& c, Fn&& fn) -> decltype(fn(std::declval<Transaction&>()));

// The numbered migrations, each run once, in order, in a transaction of its
// own, at start-up (several processes starting at once take turns).
void Migrate(Connection& c);
int SchemaVersion(Connection& c);

}  // namespace exchange

#include "server/database_inl.h"
