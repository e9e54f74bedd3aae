/*
 * Keeps a PostgreSQL session listening on a background thread and passes decoded changes to the
 * handler. The outer loop connects and issues LISTEN, and the inner loop waits for notifications
 * until the connection fails or the feed is stopped.
 */
#include "ChangeFeed.h"

#include <libpq-fe.h>
#include <poll.h>

#include <iostream>
#include <memory>

namespace devstack {

using nlohmann::json;

namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// The change a notification stands for, reading the spilled row when the
// change did not fit into the notification.
std::optional<Change> changeOf(PGconn* conn, const char* payloadText) {
  json payload = json::parse(payloadText, nullptr, false);
  if (payload.is_object() && payload.contains("change_id")) {
    std::string id = payload["change_id"].dump();
    const char* values[] = {id.c_str()};
    // Deleting with RETURNING fetches and removes the spilled row in one statement. If that does
    // not yield exactly one row, this notification is skipped and the feed goes on.
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(conn, "delete from realtime.changes where id = $1::bigint returning payload",
                     1, nullptr, values, nullptr, nullptr, 0),
        &PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1) {
      return std::nullopt;
    }
    payload = json::parse(PQgetvalue(result.get(), 0, 0), nullptr, false);
  }
  return Change::fromJson(payload);
}

}  // namespace

// The thread starts during construction and uses the other members at once, so thread_ must stay
// the last member declared.
ChangeFeed::ChangeFeed(std::string conninfo, Handler handler)
    : conninfo_(std::move(conninfo)), handler_(std::move(handler)), thread_([this] { run(); }) {}

// Once join returns the handler is no longer called, so what it refers to must live until then.
ChangeFeed::~ChangeFeed() {
  stopping_ = true;
  thread_.join();
}

// The flag is not reset when the connection drops, so this reports the first LISTEN, not the
// current state.
bool ChangeFeed::waitUntilListening(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return listening_.wait_for(lock, timeout, [this] { return isListening_; });
}

void ChangeFeed::run() {
  while (!stopping_) {
    Connection conn(PQconnectdb(conninfo_.c_str()), &PQfinish);
    // A failed connection leaves the result null, which PQresultStatus reports as a fatal error,
    // so one check covers both failures.
    std::unique_ptr<PGresult, decltype(&PQclear)> listen(
        PQstatus(conn.get()) == CONNECTION_OK ? PQexec(conn.get(), "listen devstack_realtime")
                                              : nullptr,
        &PQclear);
    if (PQresultStatus(listen.get()) != PGRES_COMMAND_OK) {
      std::cerr << "realtime: change feed cannot listen: " << PQerrorMessage(conn.get());
      std::this_thread::sleep_for(std::chrono::seconds(1));
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      isListening_ = true;
    }
    listening_.notify_all();

    while (!stopping_ && PQstatus(conn.get()) == CONNECTION_OK) {
      pollfd socket{PQsocket(conn.get()), POLLIN, 0};
      // A short wait keeps shutdown prompt without a wake-up pipe.
      if (poll(&socket, 1, 200) <= 0) continue;
      // PQnotifies reports just what has already been read from the socket, so input must be
      // consumed first.
      if (!PQconsumeInput(conn.get())) break;
      while (PGnotify* notify = PQnotifies(conn.get())) {
        std::unique_ptr<PGnotify, decltype(&PQfreemem)> owned(notify, &PQfreemem);
        if (auto change = changeOf(conn.get(), notify->extra)) handler_(*change);
      }
    }
    // LISTEN belongs to a session, so the outer loop has to issue it again on a new connection.
    if (!stopping_) std::cerr << "realtime: change feed connection lost; reconnecting\n";
  }
}

}  // namespace devstack
