// A later start of the program with an address hands it to the instance that
// already runs, over a private session bus (the test runs under
// dbus-run-session); the address arrives whole, fragment and all.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/LinkHandoff.h"

namespace kestrova::host {
namespace {

constexpr const char* kAppId = "com.tallowfen.kestrovalms";

// Starts the program with `address` and returns its exit status once it ends.
int startProgramWith(const std::string& address, std::vector<std::string>& received) {
  const char* program = std::getenv("KESTROVA_BIN");
  const auto data = std::filesystem::temp_directory_path() / "kestrova-handoff-test";
  std::vector<std::string> env = {"XDG_DATA_HOME=" + (data / "data").string(),
                                  "XDG_CACHE_HOME=" + (data / "cache").string()};
  gchar** environment = g_get_environ();
  for (const auto& entry : env) {
    const auto equals = entry.find('=');
    environment = g_environ_setenv(environment, entry.substr(0, equals).c_str(),
                                   entry.substr(equals + 1).c_str(), TRUE);
  }
  const char* argv[] = {program, address.c_str(), nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  const bool spawned = g_spawn_async(nullptr, const_cast<char**>(argv), environment,
                                     G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error);
  g_strfreev(environment);
  if (!spawned) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return -1;
  }
  int status = -1;
  bool ended = false;
  g_child_watch_add(
      pid,
      [](GPid child, gint wait, gpointer data) {
        *static_cast<int*>(data) = g_spawn_check_wait_status(wait, nullptr) ? 0 : 1;
        g_spawn_close_pid(child);
      },
      &status);
  const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  const std::size_t before = received.size();
  while (g_get_monotonic_time() < deadline) {
    ended = status != -1;
    if (ended && received.size() > before) break;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return status;
}

TEST(LinkHandoffTest, AStartWithAnAddressHandsItToTheRunningInstanceAndEnds) {
  ASSERT_NE(std::getenv("KESTROVA_BIN"), nullptr);
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
  LinkHandoff running(kAppId);
  ASSERT_FALSE(running.anotherInstanceRuns());
  std::vector<std::string> received;
  running.listen([&received](std::string address) { received.push_back(std::move(address)); });

  const std::string links[] = {
      "zurarovaduduru://login#access_token=a.b.c&expires_in=3600&refresh_token=r-1&type=magiclink",
      "zurarovaduduru://reset-password#error=access_denied&error_description=Email+link+is+invalid",
      // Too long for the front end, which refuses it; the handoff carries it unharmed.
      "zurarovaduduru://login#pad=" + std::string(10000, 'x'),
  };
  for (const auto& link : links) {
    EXPECT_EQ(startProgramWith(link, received), 0);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), link);
  }
  EXPECT_EQ(received.size(), 3u);
}

}  // namespace
}  // namespace kestrova::host
