/*
 * Gives a test its own home folder and time zone by changing the process's environment, which the
 * destructor puts back, and offers short ways to set a signed-in student and script the analytics
 * answer.
 */
#include "tests/screens/learning/ProgressWorld.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace kestrova::testing {
namespace {

// An unset variable reads as an empty string, which restore() turns back into an unset one.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void restore(const char* name, const std::string& value) {
  if (value.empty()) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value.c_str(), 1);
  }
}

}  // namespace

ProgressWorld::ProgressWorld(const char* timeZone)
    : savedHome_(env("HOME")), savedConfig_(env("XDG_CONFIG_HOME")), savedZone_(env("TZ")) {
  // The folder has to exist before HOME points to it.
  home = dir / "home";
  std::filesystem::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("TZ", timeZone, 1);
  ::tzset();
}

ProgressWorld::~ProgressWorld() {
  restore("HOME", savedHome_);
  restore("XDG_CONFIG_HOME", savedConfig_);
  restore("TZ", savedZone_);
  ::tzset();
}

void ProgressWorld::signIn(const std::string& id, std::optional<std::string> name) {
  UserProfile profile;
  profile.id = id;
  profile.name = std::move(name);
  profile.email = id + "@example.test";
  session->user.set(profile);
}

void ProgressWorld::analytics(int status, const std::string& body) {
  http->on("POST", "/rest/v1/rpc/get_student_analytics", status, body);
}

}  // namespace kestrova::testing
