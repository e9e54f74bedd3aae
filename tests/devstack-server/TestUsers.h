/*
 * Makes a fresh student account through the signup endpoint and returns its id, email and tokens
 * for use as a bearer. REQUIRE_STACK has to come first in a test, because signUp reads the anon
 * key from the client's environment.
 */
#pragma once

// Fresh accounts for HTTP tests, so no test depends on (or changes) the seed.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "StackClient.h"

namespace devstack::testing {

inline std::string uniqueEmail(const std::string& tag) {
  std::random_device device;
  return tag + "-" + std::to_string(device()) + "@devstack.test";
}

struct SignedIn {
  std::string id;
  std::string email;
  std::string accessToken;
  std::string refreshToken;
};

inline SignedIn signUp(const StackClient& client, const std::string& tag,
                       const std::string& password = "correct-horse") {
  std::string email = uniqueEmail(tag);
  auto reply = client.api("POST", "/auth/v1/signup", "", {{"X-Supabase-Api-Version", "2024-01-01"}},
                          nlohmann::json{{"email", email},
                                         {"password", password},
                                         {"data", {{"name", "Test " + tag}, {"role", "student"}}}}
                              .dump());
  // An ASSERT would not compile here, as it returns without a value from a function that has to
  // return one.
  EXPECT_EQ(reply.status, 200) << reply.body;
  auto session = reply.json();
  return {session["user"]["id"], email, session["access_token"], session["refresh_token"]};
}

// Belongs directly in the test body, since GTEST_SKIP returns only from the function it is written
// in.
#define REQUIRE_STACK(client) \
  if (!(client).ok()) GTEST_SKIP() << "KESTROVA_DEVSTACK_ENV is not set"

}  // namespace devstack::testing
