#pragma once

// /rest/v1: PostgREST's table, view and function interface over the pool.
// Each request runs in one transaction as its caller's role with the caller's
// claims set, so row-level security decides what it sees and changes.

#include <memory>

#include "../Context.h"
#include "../Jwt.h"
#include "../Pg.h"
#include "Catalog.h"

namespace devstack::rest {

RequestHandler makeRestApi(const ServerContext& context, const Jwt& jwt, PgPool& pool);

}  // namespace devstack::rest
