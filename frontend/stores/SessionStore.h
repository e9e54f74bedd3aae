#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frontend/backend/BackendClient.h"
#include "frontend/backend/Records.h"
#include "frontend/runtime/Result.h"
#include "frontend/runtime/Scope.h"
#include "frontend/runtime/Store.h"

namespace kestrova {

// The signed-in user as every screen reads it.
struct UserProfile {
  std::string id;
  Text name, email, role, profileImage, phone, address, bio, class_name;
  Integer streak_count;  // none right after sign-up; readers show 1
  Json user_metadata = Json::object();

  bool operator==(const UserProfile&) const = default;
};

// The fields of a UserProfile to lay over the current one; a field left
// unset is kept as it is.
struct UserProfileUpdate {
  std::optional<Text> name{}, email{}, role{}, profileImage{}, phone{}, address{}, bio{},
      class_name{};
  std::optional<Integer> streak_count{};
  std::optional<Json> user_metadata{};
};

// Who is signed in, and the account actions. Every action that can fail
// stores the failure's message in `error` and fails towards its caller with
// the same message.
//
// Another window over the same data folder may sign in or out: once the
// start-up restore is done, this store follows it, as two tabs of one site
// do (signed out there, signed out here; signed in there, the profile of
// that student is restored here).
class SessionStore : public Store {
 public:
  explicit SessionStore(BackendClient& backend);

  Field<std::optional<UserProfile>> user{this, std::nullopt};
  Field<bool> loading{this, false};
  Field<bool> isInitialized{this, false};
  Field<std::optional<std::string>> error{this, std::nullopt};
  // The session came from a password-reset link this run and no new password
  // has been chosen since: the one state in which the form for a new password
  // (without the old one) is offered. Any other account action ends it.
  Field<bool> inRecovery{this, false};

  Task<void> initialize();
  Task<Result<void>> signInWithEmail(std::string email, std::string password);
  Task<Result<void>> signInWithOtp(std::string email);
  Task<Result<void>> verifyEmailOtp(std::string email, std::string code);
  Task<Result<void>> signUpWithEmail(std::string name, std::string email, std::string password,
                                     std::string phone, std::string role);
  Task<Result<void>> signOut();
  void updateProfile(const UserProfileUpdate& update);
  Task<Result<void>> resetPasswordForEmail(std::string email);

  // Signs in with a session from a mailed link that the Auth service has
  // already recognised. Another student signed in before is signed out here
  // first, so that nothing drawn for them stays on screen.
  Task<void> signInWithLinkSession(Session session);

 private:
  Task<std::optional<UserRow>> fetchProfile(std::string userId);
  void follow(const std::optional<Session>& stored);
  Task<void> restore(AuthUser authUser);
  Task<Result<void>> signInWith(Task<Result<AuthResponse>> attempt, const char* noSession,
                                const char* fallback);
  void begin();
  Error fail(Error error, const char* fallback);

  BackendClient& backend_;
  // The restore of a session another window opened.
  Scope following_;
};

}  // namespace kestrova
