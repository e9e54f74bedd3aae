#pragma once

#include <filesystem>
#include <string>

#include "frontend/stores/SessionStore.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova::testing {

// The frame's world with a signed-in student, a fixed time zone and a home
// folder of its own (so saved files land in a temporary place).
class ProgressWorld : public FrameWorld {
 public:
  explicit ProgressWorld(const char* timeZone = "Asia/Kolkata");
  ~ProgressWorld();

  void signIn(const std::string& id = "u1", std::optional<std::string> name = "Ana Student");
  // Answers get_student_analytics with this JSON.
  void analytics(int status, const std::string& body);

  std::filesystem::path home;

 private:
  std::string savedHome_, savedConfig_, savedZone_;
};

}  // namespace kestrova::testing
