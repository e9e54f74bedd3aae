#pragma once

#include <string>

namespace kestrova {
class LocalStore;
}

namespace kestrova::learning {

// How a student likes the player, kept on this computer per student: the
// playback speed and whether captions show when a lesson has them.
struct PlayerChoices {
  double rate = 1;
  bool captions = false;
  bool operator==(const PlayerChoices&) const = default;
};

class PlayerPreferences {
 public:
  static constexpr const char* kKey = "player-preferences";

  explicit PlayerPreferences(LocalStore& local) : local_(local) {}

  PlayerChoices of(const std::string& userId) const;
  void keep(const std::string& userId, const PlayerChoices& choices);

 private:
  LocalStore& local_;
};

}  // namespace kestrova::learning
