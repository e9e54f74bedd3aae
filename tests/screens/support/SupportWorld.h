#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend/stores/SessionStore.h"
#include "tests/backend/BackendFixture.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova::testing {

// The frame's world with a Realtime service played by the test: every
// channel that joins is accepted, and row changes are delivered to the
// channels by name.
class SupportWorld {
 public:
  SupportWorld();

  // Signs a user in without the service (the session store holds them).
  void signIn(const std::string& id, const std::string& role = "student",
              const std::string& name = "Ana Student");

  // Opens the connection when it is not open and accepts every pending join.
  void acceptJoins();
  // Delivers a row change to the channel `name` (joins accepted first).
  void change(const std::string& name, const std::string& table, const std::string& type,
              Json record, Json old = nullptr);
  void insert(const std::string& name, const std::string& table, Json record) {
    change(name, table, "INSERT", std::move(record));
  }
  // The connection drops; after the client's back-off a new one opens and
  // every channel joins again.
  void dropConnection();

  // The names of the channels joined and not left, sorted.
  std::vector<std::string> joinedChannels() const;

  std::vector<std::shared_ptr<FakeSocket::Line>> sockets;
  FrameWorld world;

 private:
  std::shared_ptr<FakeSocket::Line> line() const { return sockets.back(); }

  bool open_ = false;
  std::size_t seen_ = 0;  // frames of the current line already looked at
  // The server's binding ids of each joined topic, with their tables.
  std::map<std::string, std::vector<std::pair<std::int64_t, std::string>>> bindings_;
  std::int64_t nextBinding_ = 1;
};

}  // namespace kestrova::testing
