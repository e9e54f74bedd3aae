#pragma once

// libpq behind RAII owners and a small connection pool. Values always travel
// as parameters (text format, types inferred by the server or cast in SQL).

#include <libpq-fe.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ApiError.h"

namespace devstack {

using PgParams = std::vector<std::optional<std::string>>;

struct PgCommand {
  std::string_view sql;
  const PgParams* params = nullptr;
  // Prepared once on the connection and reused, so the database parses and
  // rewrites it (policies included) only the first time.
  bool reuse = false;
};

class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result, &PQclear) {}

  bool ok() const;
  std::string sqlState() const { return field(PG_DIAG_SQLSTATE); }
  std::string errorMessage() const;
  int rows() const { return PQntuples(result_.get()); }
  bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column); }
  std::string_view get(int row, int column) const {
    return {PQgetvalue(result_.get(), row, column),
            static_cast<size_t>(PQgetlength(result_.get(), row, column))};
  }
  std::optional<std::string> optional(int row, int column) const {
    if (isNull(row, column)) return std::nullopt;
    return std::string(get(row, column));
  }
  long affectedRows() const;
  // The database's own error as PostgREST reports it; 42501 (no privilege or a
  // row-level check) is 401 for anonymous callers and 403 for signed-in ones.
  ApiError toApiError(bool anonymous) const;

 private:
  std::string field(int code) const;
  std::unique_ptr<PGresult, decltype(&PQclear)> result_;
};

class PgConnection {
 public:
  explicit PgConnection(const std::string& conninfo);
  bool healthy() const { return PQstatus(conn_.get()) == CONNECTION_OK; }
  std::string lastError() const { return PQerrorMessage(conn_.get()); }

  PgResult exec(const std::string& sql) { return PgResult(PQexec(conn_.get(), sql.c_str())); }
  PgResult exec(const std::string& sql, const PgParams& params);
  // Sends every command at once and waits for the answers in one round trip.
  // Returns one result per command; after a failing command the rest come
  // back as PGRES_PIPELINE_ABORTED, and an open transaction is left failed.
  std::vector<PgResult> pipeline(const std::vector<PgCommand>& commands);
  bool transactionOpen() const { return PQtransactionStatus(conn_.get()) != PQTRANS_IDLE; }
  void reset() {
    PQreset(conn_.get());
    prepared_.clear();
  }

 private:
  // Names of the statements prepared on this connection, by their text;
  // past the limit, further statements run unprepared.
  static constexpr size_t kMaxPrepared = 256;
  std::unordered_map<std::string, std::string> prepared_;
  size_t nextName_ = 0;
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn_;
};

// Hands out connections to request threads; a connection goes back to the
// pool when its lease ends, and a broken one is reconnected before reuse.
class PgPool {
 public:
  PgPool(std::string conninfo, size_t capacity);

  class Lease {
   public:
    Lease(PgPool& pool, std::unique_ptr<PgConnection> connection)
        : pool_(&pool), connection_(std::move(connection)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    PgConnection* operator->() { return connection_.get(); }
    PgConnection& operator*() { return *connection_; }

   private:
    PgPool* pool_;
    std::unique_ptr<PgConnection> connection_;
  };

  Lease acquire();
  const std::string& conninfo() const { return conninfo_; }

 private:
  void release(std::unique_ptr<PgConnection> connection);

  std::string conninfo_;
  size_t capacity_;
  size_t created_ = 0;
  std::vector<std::unique_ptr<PgConnection>> idle_;
  std::mutex mutex_;
  std::condition_variable available_;
};

// Runs `body` inside BEGIN ... COMMIT on `connection`, rolling back when it
// reports an error. The body's own error is passed through unchanged.
template <class T, class Body>
ApiResult<T> inTransaction(PgConnection& connection, bool readOnly, Body&& body) {
  auto begin = connection.exec(readOnly ? "BEGIN READ ONLY" : "BEGIN");
  if (!begin.ok()) return begin.toApiError(false);
  ApiResult<T> result = body();
  auto end = connection.exec(result.ok() ? "COMMIT" : "ROLLBACK");
  if (result.ok() && !end.ok()) return end.toApiError(false);
  return result;
}

std::string quoteIdent(std::string_view name);

}  // namespace devstack
