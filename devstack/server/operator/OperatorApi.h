#pragma once

// The platform operator's own small backend under /api/: Razorpay orders and
// their verification, and profile-picture upload. Every call must carry the
// student's access token; the student is who the token says, whatever the
// body claims.

#include "../Context.h"

namespace devstack {

RequestHandler makeOperatorApi(const ServerContext& context);

}  // namespace devstack
