#pragma once

#include <memory>

#include "frontend/backend/BackendClient.h"
#include "frontend/backend/ScriptedTransport.h"
#include "frontend/runtime/Loop.h"

namespace kestrova::testing {

inline Settings testSettings() {
  Settings s;
  s.SupabaseUrl = "https://abcd.supabase.co";
  s.SupabaseKey = "public-anon-key";
  s.ApiBaseUrl = "https://api.example.test/api/";
  return s;
}

// A scripted WebSocket: records what the client sends and lets the test
// play the server's frames.
class FakeSocket final : public WebSocket {
 public:
  struct Line {
    std::string url;
    Handlers handlers;
    std::vector<std::string> sent;
    bool destroyed = false;
  };
  explicit FakeSocket(std::shared_ptr<Line> line) : line_(std::move(line)) {}
  ~FakeSocket() override { line_->destroyed = true; }
  void send(std::string text) override { line_->sent.push_back(std::move(text)); }

 private:
  std::shared_ptr<Line> line_;
};

// The client, its transport and storage, and every socket it opened.
struct BackendFixture {
  Loop loop;
  std::shared_ptr<ScriptedTransport> http = std::make_shared<ScriptedTransport>();
  std::shared_ptr<MemoryKeyValueStore> storage = std::make_shared<MemoryKeyValueStore>();
  std::vector<std::shared_ptr<FakeSocket::Line>> sockets;
  std::unique_ptr<BackendClient> client;

  BackendFixture() { start(); }

  // A new client object over the same storage, as after a restart.
  void start() {
    client.reset();
    client = std::make_unique<BackendClient>(
        testSettings(), http, storage,
        [this](const std::string& url, WebSocket::Handlers handlers) {
          auto line =
              std::make_shared<FakeSocket::Line>(FakeSocket::Line{url, std::move(handlers), {}});
          sockets.push_back(line);
          return std::make_unique<FakeSocket>(line);
        });
  }

  template <class T>
  T run(Task<T> task) {
    return blockOn(std::move(task));
  }
  Result<Json> run(const Query& query) {
    return blockOn([](Query q) -> Task<Result<Json>> { co_return co_await q; }(query));
  }
};

}  // namespace kestrova::testing
