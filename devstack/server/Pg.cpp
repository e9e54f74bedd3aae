/*
 * Runs SQL through libpq, singly or as a pipelined batch, and lends connections to threads. A
 * lease owns its connection until it is destroyed, and then hands it back to the pool. SQL
 * failures travel as results rather than exceptions: callers test ok() and can turn a failed
 * result into an HTTP status. Each connection keeps its own table of prepared statements, which
 * must match what its server session holds, so a reset clears the table too.
 */
#include "Pg.h"

#include <cstdlib>

namespace devstack {

bool PgResult::ok() const {
  auto status = PQresultStatus(result_.get());
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string PgResult::field(int code) const {
  const char* value = PQresultErrorField(result_.get(), code);
  return value ? value : "";
}

std::string PgResult::errorMessage() const {
  auto primary = field(PG_DIAG_MESSAGE_PRIMARY);
  return primary.empty() ? PQresultErrorMessage(result_.get()) : primary;
}

long PgResult::affectedRows() const {
  const char* text = PQcmdTuples(result_.get());
  return text && *text ? std::strtol(text, nullptr, 10) : 0;
}

ApiError PgResult::toApiError(bool anonymous) const {
  ApiError error;
  error.code = sqlState();
  error.message = errorMessage();
  if (auto detail = field(PG_DIAG_MESSAGE_DETAIL); !detail.empty()) error.details = detail;
  if (auto hint = field(PG_DIAG_MESSAGE_HINT); !hint.empty()) error.hint = hint;
  const std::string& s = error.code;
  if (s == "23505" || s == "23503") {
    error.status = 409;
  } else if (s == "42501") {
    error.status = anonymous ? 401 : 403;
  } else if (s == "42P01" || s == "42883") {
    error.status = 404;
  } else if (s == "25006") {
    error.status = 405;
  } else if (s.size() == 5 && s.starts_with("PT") && std::isdigit(s[2]) && std::isdigit(s[3]) &&
             std::isdigit(s[4])) {
    // PT followed by three digits lets the SQL choose the status: PT402 gives 402.
    error.status = std::stoi(s.substr(2));
  } else if (s.starts_with("08") || s.starts_with("53") || s.starts_with("57") ||
             s.starts_with("XX") || s.empty()) {
    // An error without an SQLSTATE comes from libpq and not from the server, for example after a
    // lost connection, so it counts as unavailable.
    error.status = s.empty() ? 503 : 500;
  } else {
    // Bad input, constraint checks, raised exceptions, unknown columns.
    error.status = 400;
  }
  return error;
}

PgConnection::PgConnection(const std::string& conninfo)
    : conn_(PQconnectdb(conninfo.c_str()), &PQfinish) {}

namespace {

// libpq's form of parameter values: text, or null for SQL NULL.
std::vector<const char*> valuesOf(const PgParams* params) {
  // The pointers borrow from params, which must stay alive and unchanged until libpq has taken the
  // values.
  std::vector<const char*> values;
  if (!params) return values;
  values.reserve(params->size());
  for (const auto& p : *params) values.push_back(p ? p->c_str() : nullptr);
  return values;
}

}  // namespace

PgResult PgConnection::exec(const std::string& sql, const PgParams& params) {
  auto values = valuesOf(&params);
  return PgResult(PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0));
}

std::vector<PgResult> PgConnection::pipeline(const std::vector<PgCommand>& commands) {
  PGconn* conn = conn_.get();
  std::vector<PgResult> results;
  results.reserve(commands.size());
  auto failAll = [&] {
    // Fills up to one result per command, so callers can index by command even when the batch
    // stopped early. With nothing missing it adds none.
    while (results.size() < commands.size()) {
      results.emplace_back(PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR));
    }
    return std::move(results);
  };
  if (!PQenterPipelineMode(conn)) return failAll();

  // Statements being prepared in this batch, by command: their new names.
  std::vector<std::string> preparing(commands.size());
  bool sent = true;
  for (size_t i = 0; i < commands.size() && sent; ++i) {
    const auto& command = commands[i];
    std::string sql(command.sql);
    const auto values = valuesOf(command.params);
    const int count = static_cast<int>(values.size());
    const std::string* name = nullptr;
    if (command.reuse) {
      if (auto known = prepared_.find(sql); known != prepared_.end()) {
        name = &known->second;
      } else if (prepared_.size() < kMaxPrepared) {
        // The name enters prepared_ only after the server confirms it. The counter never goes
        // back, so the name of a failed prepare is not used again.
        preparing[i] = "devstack_" + std::to_string(nextName_++);
        name = &preparing[i];
        sent = PQsendPrepare(conn, name->c_str(), sql.c_str(), count, nullptr);
      }
    }
    if (!sent) break;
    sent = name
               ? PQsendQueryPrepared(conn, name->c_str(), count, values.data(), nullptr, nullptr, 0)
               : PQsendQueryParams(conn, sql.c_str(), count, nullptr, values.data(), nullptr,
                                   nullptr, 0);
  }
  sent = sent && PQpipelineSync(conn);
  if (!sent) {
    // The connection is unusable; it is reset before its next lease.
    PQexitPipelineMode(conn);
    return failAll();
  }

  // Each step answers with one result followed by a null.
  auto next = [&]() -> PGresult* {
    PGresult* result = PQgetResult(conn);
    if (result) {
      while (PGresult* end = PQgetResult(conn)) PQclear(end);
    }
    return result;
  };
  for (size_t i = 0; i < commands.size(); ++i) {
    PGresult* result = next();
    if (!result) break;  // the connection was lost
    // A newly prepared command has two answers, one for the prepare and one for the execution.
    // Both must be read, or later results would shift to the wrong command. If the prepare failed,
    // its error stands as the command's result.
    if (!preparing[i].empty()) {
      PGresult* executed = next();
      if (PQresultStatus(result) == PGRES_COMMAND_OK) {
        // When the same text was prepared twice in one batch, emplace keeps the first name.
        prepared_.emplace(std::string(commands[i].sql), preparing[i]);
        PQclear(result);
        result = executed;
      } else if (executed) {
        PQclear(executed);  // skipped: its statement did not prepare
      }
      if (!result) break;
    }
    results.emplace_back(result);
  }
  // The sync point closes the batch.
  if (PGresult* sync = PQgetResult(conn)) PQclear(sync);
  PQexitPipelineMode(conn);
  return failAll();
}

PgPool::PgPool(std::string conninfo, size_t capacity)
    : conninfo_(std::move(conninfo)), capacity_(capacity) {}

PgPool::Lease PgPool::acquire() {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [&] { return !idle_.empty() || created_ < capacity_; });
  if (!idle_.empty()) {
    auto connection = std::move(idle_.back());
    idle_.pop_back();
    // Reconnecting waits on the network, so it happens outside the lock; the connection has
    // already left idle_ and belongs to this thread alone.
    lock.unlock();
    if (!connection->healthy()) connection->reset();
    return Lease(*this, std::move(connection));
  }
  // Counting before unlocking reserves the slot, so threads that connect at the same time cannot
  // exceed capacity_. The slow connect then holds up nobody else.
  ++created_;
  lock.unlock();
  return Lease(*this, std::make_unique<PgConnection>(conninfo_));
}

void PgPool::release(std::unique_ptr<PgConnection> connection) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
  }
  available_.notify_one();
}

PgPool::Lease::~Lease() {
  // A moved-from lease holds null and returns nothing. The pool must outlive its leases.
  if (connection_) pool_->release(std::move(connection_));
}

// Doubling inner quotes keeps the name a single identifier: a"b becomes "a""b".
std::string quoteIdent(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace devstack
