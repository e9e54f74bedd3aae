#pragma once

// GET /devstack/v1/outbox[?email=...]: the mails Auth "sent" (sign-in links,
// one-time codes, reset links). They are credentials, so only a caller that
// presents the service-role key may read them.

#include "../Context.h"
#include "../Pg.h"

namespace devstack::auth {

RequestHandler makeOutbox(const ServerContext& context, PgPool& pool);

}  // namespace devstack::auth
