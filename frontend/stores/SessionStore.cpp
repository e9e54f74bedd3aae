/*
 * Keeps the signed-in student's profile in step with the backend's session. The account actions
 * share one path: begin() resets the flags, the Auth call is awaited, and then either fail()
 * records the message or the new state is set and loading ends. Sign-ins and restores read the
 * `users` row through fetchProfile() and merge it with the auth user in buildUserProfile(), so a
 * row that cannot be read still leaves a usable profile. Session changes from elsewhere arrive in
 * follow(), which acts only once initialize() has set isInitialized.
 */
#include "frontend/stores/SessionStore.h"

#include <exception>
#include <iostream>

namespace kestrova {

namespace {

constexpr const char* kLoginRedirect = "zurarovaduduru://login";
constexpr const char* kResetRedirect = "zurarovaduduru://reset-password";
constexpr const char* kProfileColumns =
    "id, name, email, role, profile_image, phone, address, bio, class_name, streak_count";

// A metadata value as text; none when absent or null.
Text metadataText(const Json& metadata, const char* key) {
  if (!metadata.is_object()) return std::nullopt;
  auto it = metadata.find(key);
  if (it == metadata.end() || it->is_null()) return std::nullopt;
  // A value that is not a string is kept as its JSON text: the number 7 becomes "7".
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Takes a number or a text holding one. A fraction is cut, so 3.7 gives 3, and a text is read up
// to its first non-digit, so "12 days" gives 12; "days" or a number too large for stoll gives
// none.
Integer metadataInteger(const Json& metadata, const char* key) {
  if (!metadata.is_object()) return std::nullopt;
  auto it = metadata.find(key);
  if (it == metadata.end()) return std::nullopt;
  if (it->is_number()) return it->get<std::int64_t>();
  if (it->is_string()) {
    try {
      return std::stoll(it->get<std::string>());
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

Text firstPresent(const Text& a, const Text& b) {
  return a ? a : b;
}

// For the profile's optional fields T is itself optional, which gives three cases: an unset update
// keeps the field, an update holding none clears it, and an update holding a value replaces it.
template <class T>
void layOver(T& field, const std::optional<T>& update) {
  if (update) field = *update;
}

// Builds the profile from the auth user and the user's `users` row (when it
// could be read): for each field the first present value wins, row before
// metadata; an empty text counts as present.
UserProfile buildUserProfile(const AuthUser& authUser, const std::optional<UserRow>& row) {
  const Json& meta = authUser.user_metadata;
  // Reads one text column through a member pointer. Without a row it yields none, so that
  // firstPresent() moves on to the metadata.
  auto column = [&](Text UserRow::*member) -> Text { return row ? (*row).*member : Text(); };
  UserProfile p;
  p.id = authUser.id;
  p.name = firstPresent(column(&UserRow::name), metadataText(meta, "name"));
  p.role = firstPresent(column(&UserRow::role), metadataText(meta, "role"));
  p.phone = firstPresent(column(&UserRow::phone), metadataText(meta, "phone"));
  p.address = firstPresent(column(&UserRow::address), metadataText(meta, "address"));
  p.bio = firstPresent(column(&UserRow::bio), metadataText(meta, "bio"));
  p.class_name = firstPresent(column(&UserRow::class_name), metadataText(meta, "class_name"));
  p.email = firstPresent(column(&UserRow::email), authUser.email);
  p.profileImage =
      firstPresent(column(&UserRow::profile_image), metadataText(meta, "profile_image"));
  // The metadata's count matters only when no row was read. A row without a count gives 1,
  // whatever the metadata says.
  if (row) {
    p.streak_count = row->streak_count ? row->streak_count : Integer(1);
  } else {
    p.streak_count = metadataInteger(meta, "streak_count").value_or(1);
  }
  p.user_metadata = meta;
  return p;
}

}  // namespace

SessionStore::SessionStore(BackendClient& backend) : backend_(backend) {
  backend_.auth().onSessionChangedElsewhere(
      [this](const std::optional<Session>& stored) { follow(stored); });
}

void SessionStore::follow(const std::optional<Session>& stored) {
  // Until the start-up restore is done, it reads the stored session itself.
  if (!isInitialized.peek()) return;
  if (!stored) {
    // A restore still under way would otherwise set its student after the sign-out.
    following_.cancelAll();
    user.set(std::nullopt);
    return;
  }
  // New tokens of the same student change nothing that is shown.
  if (user.peek() && user.peek()->id == stored->user.id) return;
  // Only the latest session may win: an earlier restore that finished late would put its student
  // back over this one.
  following_.cancelAll();
  following_.spawn(restore(stored->user));
}

// Takes the auth user by value because the coroutine can outlive the reference follow() was given.
// `user` keeps its former value until the row has been answered.
Task<void> SessionStore::restore(AuthUser authUser) {
  auto row = co_await fetchProfile(authUser.id);
  user.set(buildUserProfile(authUser, row));
}

// Comes first in every action that talks to the backend, so that neither an old error nor the
// password-recovery state outlives the start of a new one.
void SessionStore::begin() {
  loading.set(true);
  error.set(std::nullopt);
  inRecovery.set(false);
}

// Fills in an empty message before storing it, so that `error` and the returned failure carry the
// same text. Ends the loading that begin() started and leaves `user` alone.
Error SessionStore::fail(Error failure, const char* fallback) {
  if (failure.message.empty()) failure.message = fallback;
  loading.set(false);
  error.set(failure.message);
  return failure;
}

Task<std::optional<UserRow>> SessionStore::fetchProfile(std::string userId) {
  auto row = co_await backend_.from("users")
                 .select(kProfileColumns)
                 .eq("id", userId)
                 .maybeSingle()
                 .as<std::optional<UserRow>>();
  // A failed query and a missing row look the same to callers: both give none, and the profile is
  // then built from the auth user alone.
  if (!row || !row.value()) co_return std::nullopt;
  UserRow found = std::move(*row.value());
  if (!found.streak_count) found.streak_count = 1;
  co_return found;
}

// Restores the stored session at start. Both ways out set isInitialized, even after an exception,
// because follow() ignores other windows until it is true.
Task<void> SessionStore::initialize() {
  begin();
  std::string failure;
  try {
    auto session = co_await backend_.auth().getSession();
    // A session that cannot be read counts as nobody signed in and leaves no error; only an
    // exception reaches the message below.
    if (!session || !session.value() || session.value()->user.id.empty()) {
      user.set(std::nullopt);
    } else {
      auto authUser = session.value()->user;
      auto row = co_await fetchProfile(authUser.id);
      user.set(buildUserProfile(authUser, row));
    }
    loading.set(false);
    isInitialized.set(true);
    error.set(std::nullopt);
    co_return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
  }
  // Reached only after an exception, since the normal path has returned. An exception not derived
  // from std::exception leaves `failure` empty and gets the general text.
  user.set(std::nullopt);
  loading.set(false);
  isInitialized.set(true);
  error.set(failure.empty() ? "Failed to initialize session" : failure);
}

// The shared end of password and code sign-in; the caller has run begin() before creating the
// attempt. `noSession` serves both an answer without a usable session and a refusal without a
// message. `user` changes only on success, after the row has been asked for.
Task<Result<void>> SessionStore::signInWith(Task<Result<AuthResponse>> attempt,
                                            const char* noSession, const char* fallback) {
  auto answer = co_await std::move(attempt);
  if (!answer) {
    Error refused = answer.error();
    if (refused.message.empty()) refused.message = noSession;
    co_return fail(refused, fallback);
  }
  if (!answer.value().session || answer.value().session->user.id.empty()) {
    co_return fail(Error{noSession, 0, {}}, fallback);
  }
  auto authUser = answer.value().session->user;
  auto row = co_await fetchProfile(authUser.id);
  user.set(buildUserProfile(authUser, row));
  loading.set(false);
  error.set(std::nullopt);
  co_return Ok{};
}

Task<Result<void>> SessionStore::signInWithEmail(std::string email, std::string password) {
  begin();
  co_return co_await signInWith(
      backend_.auth().signInWithPassword(std::move(email), std::move(password)),
      "Invalid credentials", "Failed to sign in");
}

Task<Result<void>> SessionStore::verifyEmailOtp(std::string email, std::string code) {
  begin();
  co_return co_await signInWith(
      backend_.auth().verifyOtp(std::move(email), std::move(code), "email"),
      "Invalid verification code", "Failed to verify OTP");
}

// Only asks for the mail. `user` stays as it is until verifyEmailOtp() or signInWithLinkSession()
// brings a session.
Task<Result<void>> SessionStore::signInWithOtp(std::string email) {
  begin();
  auto sent = co_await backend_.auth().signInWithOtp(std::move(email), kLoginRedirect, true);
  if (!sent) co_return fail(sent.error(), "Failed to send OTP");
  loading.set(false);
  co_return Ok{};
}

// Creates the account first, then its `users` row, whose key is the id the Auth service returned.
// `user` is set only when both have succeeded; the failures of either step meet in `failure` and
// leave through one exit at the end.
Task<Result<void>> SessionStore::signUpWithEmail(std::string name, std::string email,
                                                 std::string password, std::string phone,
                                                 std::string role) {
  begin();
  Json metadata{{"name", name}, {"phone", phone}, {"role", role}};
  // The email is copied here, not moved, because the row and the profile below still need it.
  auto answer = co_await backend_.auth().signUp(email, std::move(password), std::move(metadata));
  Error failure;
  if (!answer) {
    failure = answer.error();
  } else if (!answer.value().user) {
    failure = Error{"Failed to sign up", 0, {}};
  } else {
    const AuthUser authUser = *answer.value().user;
    Json row{{"id", authUser.id}, {"name", name}, {"email", email},
             {"phone", phone},    {"role", role}, {"profile_image", nullptr}};
    // An upsert overwrites a row that already exists for this id instead of failing on the
    // duplicate.
    auto written = co_await backend_.from("users").upsert(std::move(row));
    if (written) {
      UserProfile profile;
      profile.id = authUser.id;
      profile.name = name;
      profile.email = email;
      profile.role = role;
      profile.phone = phone;
      profile.user_metadata = authUser.user_metadata;
      user.set(std::move(profile));
      loading.set(false);
      error.set(std::nullopt);
      co_return Ok{};
    }
    failure = written.error();
  }
  // Filled in before fail() would do it, so that the log line has a text too.
  if (failure.message.empty()) failure.message = "Failed to sign up";
  std::cerr << "SignUp Error: " << failure.message << std::endl;
  co_return fail(failure, "Failed to sign up");
}

Task<Result<void>> SessionStore::signOut() {
  begin();
  auto done = co_await backend_.auth().signOut();
  if (!done) co_return fail(done.error(), "Failed to sign out");
  // Cleared only after the backend has agreed; when it refuses, the student stays signed in on
  // screen with the error set.
  user.set(std::nullopt);
  loading.set(false);
  co_return Ok{};
}

// Changes only the profile held here and sends nothing to the backend. Without a signed-in user it
// does nothing, which is also what makes the dereference below valid.
void SessionStore::updateProfile(const UserProfileUpdate& update) {
  if (!user.peek()) return;
  user.update([&](std::optional<UserProfile>& current) {
    auto& p = *current;
    layOver(p.name, update.name);
    layOver(p.email, update.email);
    layOver(p.role, update.role);
    layOver(p.profileImage, update.profileImage);
    layOver(p.phone, update.phone);
    layOver(p.address, update.address);
    layOver(p.bio, update.bio);
    layOver(p.class_name, update.class_name);
    layOver(p.streak_count, update.streak_count);
    layOver(p.user_metadata, update.user_metadata);
  });
}

// Only requests the mail; it neither signs anyone in nor sets inRecovery.
Task<Result<void>> SessionStore::resetPasswordForEmail(std::string email) {
  begin();
  auto sent = co_await backend_.auth().resetPasswordForEmail(std::move(email), kResetRedirect);
  if (!sent) co_return fail(sent.error(), "Failed to send password reset email");
  loading.set(false);
  co_return Ok{};
}

// begin() clears inRecovery, so a caller that wants it set must do so after this has started.
Task<void> SessionStore::signInWithLinkSession(Session session) {
  begin();
  // Copied before the session is moved away on the next line; the id and metadata are needed until
  // the end.
  const AuthUser authUser = session.user;
  backend_.auth().setSession(std::move(session));
  if (user.peek() && user.peek()->id != authUser.id) user.set(std::nullopt);
  auto row = co_await fetchProfile(authUser.id);
  user.set(buildUserProfile(authUser, row));
  loading.set(false);
}

}  // namespace kestrova
