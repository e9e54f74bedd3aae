#pragma once

// A stand-in for Razorpay: the Orders API (basic auth with the sandbox key id
// and secret), the checkout script with the real checkout's surface, and the
// endpoint the script's overlay calls when a person or a test pays or fails.
// Payments are signed exactly as Razorpay signs them.

#include "../Context.h"

namespace devstack {

RequestHandler makeRazorpaySandbox(const ServerContext& context);

}  // namespace devstack
