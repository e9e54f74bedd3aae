#pragma once

// /auth/v1: the subset of Supabase Auth (GoTrue) the desktop client and the
// official JavaScript client use: sign-up (confirmed at once, so a session
// comes back), password and refresh-token grants with rotating refresh
// tokens, one-time links and codes through the outbox, verify, password
// reset, get/update user and logout. Accounts live in the `auth` schema;
// passwords are bcrypt hashes made by pgcrypto.

#include "../Context.h"
#include "../Jwt.h"
#include "../Pg.h"
#include "TokenPolicy.h"

namespace devstack::auth {

RequestHandler makeAuthApi(const ServerContext& context, const Jwt& jwt, PgPool& pool,
                           std::shared_ptr<TokenPolicy> tokens);

}  // namespace devstack::auth
