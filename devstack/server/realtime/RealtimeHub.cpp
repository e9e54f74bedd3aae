#include "RealtimeHub.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <future>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include "../Gateway.h"
#include "../Http.h"
#include "ChangeFeed.h"
#include "RowVisibility.h"
#include "Session.h"

namespace devstack {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using nlohmann::json;

struct RealtimeHub::Impl {
  explicit Impl(const ServerContext& context)
      : context(context),
        visibility(context.conninfo),
        work(asio::make_work_guard(io)),
        expiryTimer(io),
        ioThread([this] { runIo(); }),
        feed(std::make_unique<ChangeFeed>(context.conninfo,
                                          [this](const Change& change) { fanOut(change); })) {
    if (!feed->waitUntilListening(std::chrono::seconds(10))) {
      std::cerr << "realtime: change feed not listening yet; changes wait for it\n";
    }
    asio::post(io, [this] { scheduleExpiry(); });
  }

  ~Impl() {
    // The feed goes first: its thread may be waiting for the I/O thread.
    feed.reset();
    asio::post(io, [this] {
      expiryTimer.cancel();
      for (const auto& session : std::set(sessions)) session->close();
      work.reset();
    });
    ioThread.join();
  }

  // Sessions catch what a frame throws; a handler that still lets something
  // through costs its own work, and the hub's thread goes on for the rest.
  void runIo() {
    for (;;) {
      try {
        io.run();
        return;
      } catch (const std::exception& error) {
        std::cerr << "realtime: a handler failed: " << error.what() << "\n";
      }
    }
  }

  void accept(asio::ip::tcp::socket socket, HttpRequest upgrade) {
    auto target = parseTarget({upgrade.target().data(), upgrade.target().size()});
    if (!target) return refuse(std::move(socket), jsonResponse(upgrade, 400, json::object()));
    if (auto refusal = refuseWithoutApiKey(upgrade, target->query, context)) {
      return refuse(std::move(socket), std::move(*refusal));
    }
    // A key that passed the gateway check is one of the project's keys; the
    // channels of a join without access_token listen as that key's role.
    std::string apikey =
        queryValue(target->query, "apikey").value_or(headerValue(upgrade, "apikey"));
    auto identity = identify(context.verifyJwt, apikey);
    if (!identity) {
      return refuse(std::move(socket),
                    jsonResponse(upgrade, 403, {{"message", "Invalid API key"}}));
    }

    std::string vsn = queryValue(target->query, "vsn").value_or("1.0.0");
    auto serializer = vsn == "2.0.0" ? phoenix::Serializer::v2 : phoenix::Serializer::v1;
    // The socket moves to the hub's I/O context; the core's thread is free.
    boost::system::error_code error;
    auto protocol = socket.local_endpoint(error).protocol();
    asio::ip::tcp::socket own(io);
    own.assign(protocol, socket.release(), error);
    if (error) return;
    auto session =
        std::make_shared<Session>(std::move(own), serializer, std::move(identity.value()),
                                  context.verifyJwt, [this](Session* closed) { forget(closed); });
    asio::post(io, [this, session, upgrade = std::move(upgrade)]() mutable {
      sessions.insert(session);
      session->start(std::move(upgrade));
    });
  }

  static void refuse(asio::ip::tcp::socket socket, HttpResponse response) {
    response.keep_alive(false);
    boost::system::error_code ignored;
    http::write(socket, response, ignored);
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  }

  void forget(Session* closed) {
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
      if (it->get() == closed) {
        // Keep the session alive until its own handler has returned.
        asio::post(io, [keep = *it] {});
        sessions.erase(it);
        return;
      }
    }
  }

  void scheduleExpiry() {
    expiryTimer.expires_after(std::chrono::seconds(1));
    expiryTimer.async_wait([this](boost::system::error_code error) {
      if (error) return;
      auto now = std::chrono::system_clock::now();
      for (const auto& session : std::set(sessions)) session->expireTokens(now);
      scheduleExpiry();
    });
  }

  // Runs on the change feed's thread, one change at a time, so every socket
  // sees changes in commit order.
  void fanOut(const Change& change) {
    // A deleted row is gone, so a DELETE carries only its key, and filters
    // see only that; an UPDATE's old row is its key too, as the hosted
    // service sends it for tables under row-level security.
    json key = {{"id", change.id}};
    const json& filterRow = change.type == "DELETE" ? key : change.record;

    std::promise<std::vector<Delivery>> collected;
    auto future = collected.get_future();
    asio::post(io, [&] {
      std::vector<Delivery> deliveries;
      for (const auto& session : sessions) session->collect(change, filterRow, deliveries);
      collected.set_value(std::move(deliveries));
    });
    std::vector<Delivery> deliveries = future.get();
    if (deliveries.empty()) return;

    // Every subscriber gets the row as their own read would return it, or
    // nothing: subscribers with the same claims share one check.
    std::map<RowVisibility::Viewer, json> seen;
    for (const auto& delivery : deliveries) seen[{delivery.role, delivery.claimsText}] = nullptr;
    std::vector<RowVisibility::Viewer> viewers;
    for (const auto& [viewer, _] : seen) viewers.push_back(viewer);
    auto rows = visibility.rowsFor(change.schema, change.table, change.id, viewers, change.relation,
                                   change.type == "DELETE" ? change.oldRecord : json(nullptr));
    for (std::size_t i = 0; i < viewers.size(); ++i) seen[viewers[i]] = std::move(rows[i]);

    // One serialised frame body per distinct row image.
    std::map<std::string, std::vector<Delivery>> byRow;
    for (auto& delivery : deliveries) {
      const json& row = seen[{delivery.role, delivery.claimsText}];
      if (!row.is_object()) continue;
      byRow[change.type == "DELETE" ? std::string() : row.dump()].push_back(std::move(delivery));
    }
    for (auto& [rowText, group] : byRow) {
      json data = {{"schema", change.schema},
                   {"table", change.table},
                   {"commit_timestamp", change.commitTimestamp},
                   {"type", change.type},
                   {"columns", visibility.columns(change.schema, change.table)},
                   {"errors", nullptr}};
      if (change.type != "DELETE") data["record"] = json::parse(rowText);
      if (change.type != "INSERT") data["old_record"] = key;
      asio::post(io, [group = std::move(group), text = data.dump()] {
        for (const auto& delivery : group) {
          if (auto session = delivery.session.lock()) session->deliver(delivery, text);
        }
      });
    }
  }

  ServerContext context;
  RowVisibility visibility;  // change feed thread only
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  asio::steady_timer expiryTimer;
  std::set<std::shared_ptr<Session>> sessions;  // I/O thread only
  std::thread ioThread;
  std::unique_ptr<ChangeFeed> feed;
};

RealtimeHub::RealtimeHub(const ServerContext& context) : impl_(std::make_unique<Impl>(context)) {}

RealtimeHub::~RealtimeHub() = default;

void RealtimeHub::accept(asio::ip::tcp::socket socket, HttpRequest upgradeRequest) {
  impl_->accept(std::move(socket), std::move(upgradeRequest));
}

}  // namespace devstack
