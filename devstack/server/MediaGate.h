#pragma once

// Paid media: a file of <data>/media that a chapter, lesson or attachment
// names is served only on an address the database signed for a caller with
// access (supabase/devstack/media_signing.sql); every other file of the
// folder stays public. Placed before the /media/ file handler: answers 403
// for a refused request and nothing otherwise.

#include "Context.h"
#include "Pg.h"

namespace devstack {

RequestHandler makeMediaGate(PgPool& pool);

}  // namespace devstack
