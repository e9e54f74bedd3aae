/*
 * Plays the server end of a Realtime connection over fake sockets for screen tests. Frames the
 * client sent are read in order, and each accepted join stores numbered bindings under its topic.
 * A later row change looks those numbers up to address its message, so pending joins are handled
 * before the lookup. A new socket restarts the reading position, while stored bindings stay until
 * a leave, a rejoin or a drop removes them.
 */
#include "tests/screens/support/SupportWorld.h"

namespace kestrova::testing {

SupportWorld::SupportWorld()
    : world([this](const std::string& url, WebSocket::Handlers handlers) {
        auto line =
            std::make_shared<FakeSocket::Line>(FakeSocket::Line{url, std::move(handlers), {}});
        sockets.push_back(line);
        // The new line has sent nothing yet, so a position kept from the previous line would skip
        // its first joins.
        open_ = false;
        seen_ = 0;
        return std::make_unique<FakeSocket>(line);
      }) {}

void SupportWorld::signIn(const std::string& id, const std::string& role, const std::string& name) {
  UserProfile user;
  user.id = id;
  user.name = name;
  user.email = id + "@example.test";
  user.role = role;
  world.session->user.set(user);
  world.session->isInitialized.set(true);
}

void SupportWorld::acceptJoins() {
  if (sockets.empty()) return;
  // A destroyed line gets no callbacks, but its leave frames are still read so that the bindings
  // stay right.
  const bool live = !line()->destroyed;
  if (live && !open_) {
    open_ = true;
    line()->handlers.onOpen();
  }
  // Answering a join may make the client send more; look until none is new.
  while (seen_ < line()->sent.size()) {
    auto frame = Json::parse(line()->sent[seen_++]);
    const std::string topic = frame[2];
    if (frame[3] == "phx_leave") {
      bindings_.erase(topic);
      continue;
    }
    if (frame[3] != "phx_join" || !live) continue;
    Json bindings = Json::array();
    auto& known = bindings_[topic];
    known.clear();
    for (auto binding : frame[4]["config"]["postgres_changes"]) {
      known.emplace_back(nextBinding_, binding.value("table", ""));
      // The counter is not reset on a rejoin or a new socket, so ids from an earlier join are not
      // handed out again.
      binding["id"] = nextBinding_++;
      bindings.push_back(binding);
    }
    line()->handlers.onMessage(
        Json::array({frame[0],
                     frame[1],
                     topic,
                     "phx_reply",
                     {{"status", "ok"}, {"response", {{"postgres_changes", bindings}}}}})
            .dump());
  }
}

void SupportWorld::change(const std::string& name, const std::string& table,
                          const std::string& type, Json record, Json old) {
  acceptJoins();
  const std::string topic = "realtime:" + name;
  auto known = bindings_.find(topic);
  if (known == bindings_.end()) return;  // nobody listens there
  // As the service does: the change names the bindings of its table; the
  // client sorts out the events.
  Json ids = Json::array();
  for (const auto& [id, boundTable] : known->second) {
    if (boundTable == table) ids.push_back(id);
  }
  Json data{
      {"schema", "public"}, {"table", table},   {"commit_timestamp", "2026-01-05T10:11:12.345Z"},
      {"type", type},       {"record", record}, {"old_record", old},
      {"errors", nullptr}};
  line()->handlers.onMessage(
      Json::array({nullptr, nullptr, topic, "postgres_changes", {{"ids", ids}, {"data", data}}})
          .dump());
  world.loop.runDue();
}

void SupportWorld::dropConnection() {
  acceptJoins();
  // Emptied before the client hears of the close, so no channel counts as joined until a new join
  // is accepted.
  bindings_.clear();
  line()->handlers.onClose("WebSocket read failed: end of stream");
}

std::vector<std::string> SupportWorld::joinedChannels() const {
  std::vector<std::string> names;
  // The map's key order gives the sorted result.
  for (const auto& [topic, ids] : bindings_)
    names.push_back(topic.substr(std::string("realtime:").size()));
  return names;
}

}  // namespace kestrova::testing
