// devstack-server: the local stand-in for the hosted Supabase services and the
// operator's backend. Configured entirely through DEVSTACK_* environment
// variables (see devstack/README.md); listens on 127.0.0.1 only.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Jwt.h"
#include "MediaGate.h"
#include "Pg.h"
#include "Server.h"
#include "StaticFiles.h"
#include "auth/AuthApi.h"
#include "auth/Outbox.h"
#include "rest/RestApi.h"
#ifdef DEVSTACK_HAVE_REALTIME
#include "realtime/RealtimeHub.h"
#endif
#ifdef DEVSTACK_HAVE_OPERATOR
#include "operator/OperatorApi.h"
#endif
#ifdef DEVSTACK_HAVE_RAZORPAY
#include "razorpay/Sandbox.h"
#endif

namespace {

std::string env(const char* name, std::string fallback = {}) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset, so the fallback applies to it too.
  return value && *value ? value : fallback;
}

std::string required(const char* name) {
  auto value = env(name);
  if (value.empty()) {
    std::cerr << "devstack-server: " << name << " is not set\n";
    // Status 2 marks bad configuration; main returns 1 when the database or the server itself
    // fails.
    std::exit(2);
  }
  return value;
}

}  // namespace

int main() {
  // Writing to a connection the peer has closed would otherwise end the whole process; with the
  // signal ignored, the write reports an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  using namespace devstack;

  std::ifstream secretFile(required("DEVSTACK_JWT_SECRET_FILE"));
  std::stringstream secret;
  secret << secretFile.rdbuf();
  std::string secretText = secret.str();
  // A line end at the end of the file must not become part of the secret: "abc\r\n" gives "abc". A
  // file that cannot be opened leaves the text empty and is caught by the check below.
  while (!secretText.empty() && (secretText.back() == '\n' || secretText.back() == '\r')) {
    secretText.pop_back();
  }
  if (secretText.empty()) {
    std::cerr << "devstack-server: the JWT secret file is empty or unreadable\n";
    return 2;
  }
  const Jwt jwt(secretText);

  ServerContext context;
  context.conninfo = required("DEVSTACK_DB_CONNINFO");
  // The lambda refers to the local jwt, which must stay alive as long as anything can call it.
  context.verifyJwt = [&jwt](std::string_view token) { return jwt.verify(token).claims; };
  context.anonKey = required("DEVSTACK_ANON_KEY");
  context.serviceRoleKey = required("DEVSTACK_SERVICE_ROLE_KEY");
  context.razorpayKeyId = env("DEVSTACK_RAZORPAY_KEY_ID");
  context.razorpayKeySecret = env("DEVSTACK_RAZORPAY_KEY_SECRET");
  context.razorpayWebhookSecret = env("DEVSTACK_RAZORPAY_WEBHOOK_SECRET");
  int port = std::atoi(required("DEVSTACK_HTTP_PORT").c_str());
  context.publicBaseUrl = env("DEVSTACK_PUBLIC_URL", "http://127.0.0.1:" + std::to_string(port));
  context.dataDir = required("DEVSTACK_DATA_DIR");
  int expiry = std::atoi(env("DEVSTACK_JWT_EXPIRY", "3600").c_str());

  // atoi gives 0 for text that is not a number, so "abc", "0" and "-5" all end up as 3600.
  auto tokens = std::make_shared<auth::TokenPolicy>(expiry > 0 ? expiry : 3600);

  PgPool pool(context.conninfo, 16);
  {
    // The inner scope ends the probe's hold on its connection before the server starts.
    auto probe = pool.acquire();
    if (!probe->healthy()) {
      std::cerr << "devstack-server: cannot reach PostgreSQL: " << probe->lastError() << '\n';
      return 1;
    }
  }

  // The Auth API and the token settings get the same policy object, so a lifetime set through one
  // is seen by the other. The outbox keeps references to context and pool, which is why both are
  // locals that last until run returns.
  std::vector<RequestHandler> handlers = {
      rest::makeRestApi(context, jwt, pool),
      auth::makeAuthApi(context, jwt, pool, tokens),
      auth::makeOutbox(context, pool),
      auth::makeTokenSettings(context, tokens),
      makeMediaGate(pool),
      makeStaticFiles("/media/", context.dataDir / "media"),
      makeStaticFiles("/uploads/", context.dataDir / "uploads"),
  };
#ifdef DEVSTACK_HAVE_OPERATOR
  handlers.push_back(makeOperatorApi(context));
#endif
#ifdef DEVSTACK_HAVE_RAZORPAY
  handlers.push_back(makeRazorpaySandbox(context));
#endif
  // Stays empty in a build without realtime support.
  UpgradeHandler realtime;
#ifdef DEVSTACK_HAVE_REALTIME
  auto hub = std::make_shared<RealtimeHub>(context);
  // The lambda's copy of the shared pointer keeps the hub alive for as long as the server can hand
  // it sockets.
  realtime = [hub](boost::asio::ip::tcp::socket socket, HttpRequest request) {
    hub->accept(std::move(socket), std::move(request));
  };
#endif

  // Printed before the server is created, so this line does not prove that the port could be
  // bound.
  std::cout << "devstack-server: listening on http://127.0.0.1:" << port << std::endl;
  try {
    Server(std::move(handlers), std::move(realtime)).run(static_cast<unsigned short>(port));
  } catch (const std::exception& error) {
    std::cerr << "devstack-server: " << error.what() << '\n';
    return 1;
  }
}
