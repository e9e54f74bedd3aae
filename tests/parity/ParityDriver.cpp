// Issues every case of the parity fixture with our BackendClient against the
// capturing server named on the command line:
//   parity_driver <server url> <public key> <queries.json>
// Each request carries the case name in X-Parity-Case so the server can tell
// them apart.
#include <fstream>
#include <iostream>

#include "frontend/backend/BackendClient.h"
#include "frontend/backend/CurlTransport.h"
#include "frontend/backend/SearchParams.h"

using namespace kestrova;

namespace {

// Adds the case header to a request and hands it on to the wrapped transport. The tag is read at
// send time, so every request sent during a case carries the name set last.
class TaggingTransport final : public HttpTransport {
 public:
  explicit TaggingTransport(HttpTransport& inner) : inner_(inner) {}
  std::string tag;
  void send(HttpRequest request, Done done) override {
    request.headers.emplace_back("X-Parity-Case", formEncode(tag));
    inner_.send(std::move(request), std::move(done));
  }

 private:
  // Not owned: the wrapped transport must outlive this object.
  HttpTransport& inner_;
};

// Keeps the fixture's JSON type in the filter. Integers are tested before numbers in general
// because is_number() is also true for them, and 5 would otherwise become a double. What is
// neither boolean nor number must be a string, or get throws.
FilterValue filterValue(const Json& v) {
  if (v.is_boolean()) return FilterValue(v.get<bool>());
  if (v.is_number_integer()) return FilterValue(v.get<long long>());
  if (v.is_number()) return FilterValue(v.get<double>());
  return FilterValue(v.get<std::string>());
}

// Turns one fixture case into a query. An "rpc" entry holds the function and its arguments, and
// any steps beside it are ignored. Otherwise each step is an array, method name first, applied in
// fixture order.
Query buildQuery(BackendClient& client, const Json& c) {
  if (c.contains("rpc")) return client.rpc(c["rpc"][0], c["rpc"][1]);
  Query q = client.from(c["table"]);
  for (const auto& step : c["steps"]) {
    const std::string m = step[0];
    if (m == "select") {
      q.select(step.size() > 1 ? step[1].get<std::string>() : "*");
    } else if (m == "eq") {
      q.eq(step[1].get<std::string>(), filterValue(step[2]));
    } else if (m == "gt") {
      q.gt(step[1].get<std::string>(), filterValue(step[2]));
    } else if (m == "gte") {
      q.gte(step[1].get<std::string>(), filterValue(step[2]));
    } else if (m == "or") {
      q.or_(step[1].get<std::string>());
    } else if (m == "order") {
      // Ascending is the default both without options and with options that lack the key: only
      // {"ascending": false} as third element gives descending order.
      q.order(step[1].get<std::string>(),
              {.ascending = step.size() < 3 || step[2].value("ascending", true)});
    } else if (m == "limit") {
      q.limit(step[1].get<long long>());
    } else if (m == "single") {
      q.single();
    } else if (m == "maybeSingle") {
      q.maybeSingle();
    } else if (m == "insert") {
      q.insert(step[1]);
    } else if (m == "upsert") {
      // An empty object stands in for absent options, so that the value() lookups below fall back
      // to their defaults.
      const Json options = step.size() > 2 ? step[2] : Json::object();
      q.upsert(step[1], {.onConflict = options.value("onConflict", ""),
                         .ignoreDuplicates = options.value("ignoreDuplicates", false)});
    } else if (m == "update") {
      q.update(step[1]);
    } else if (m == "delete") {
      q.delete_();
    } else {
      // Throwing keeps a misspelt or new fixture step from being skipped and the case sent without
      // it.
      throw std::runtime_error("unknown step " + m);
    }
  }
  return q;
}

// `call` is the method name followed by its arguments. It is held by reference across the awaits,
// so the parsed fixture must stay alive until the task is done.
Task<bool> issueAuth(AuthClient& auth, const Json& call) {
  const std::string m = call[0];
  const Json& a = call[1];
  if (m == "signInWithPassword")
    co_return (co_await auth.signInWithPassword(a["email"], a["password"])).ok();
  if (m == "signInWithOtp") {
    co_return (co_await auth.signInWithOtp(a["email"], a["options"]["emailRedirectTo"],
                                           a["options"].value("shouldCreateUser", true)))
        .ok();
  }
  if (m == "verifyOtp") co_return (co_await auth.verifyOtp(a["email"], a["token"], a["type"])).ok();
  if (m == "signUp")
    co_return (co_await auth.signUp(a["email"], a["password"], a["options"]["data"])).ok();
  // Here the email is the plain second element and the options are the third, whereas the calls
  // above find both in one object.
  if (m == "resetPasswordForEmail") {
    co_return (co_await auth.resetPasswordForEmail(call[1], call[2]["redirectTo"])).ok();
  }
  if (m == "getUser") co_return (co_await auth.getUser(a.get<std::string>())).ok();
  throw std::runtime_error("unknown auth call " + m);
}

// Gives false when the call is answered with an error, which main counts as a failed case.
Task<bool> issue(BackendClient& client, const Json& c) {
  if (c.contains("auth")) co_return co_await issueAuth(client.auth(), c["auth"]);
  auto answer = co_await buildQuery(client, c);
  co_return answer.ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: parity_driver <server url> <public key> <queries.json>\n";
    return 2;
  }
  Loop loop;
  Settings settings;
  settings.SupabaseUrl = argv[1];
  settings.SupabaseKey = argv[2];
  CurlTransport curl;
  // Shared by the clients of all cases. `curl` is declared first and so is destroyed after this
  // wrapper, which refers to it.
  auto tagging = std::make_shared<TaggingTransport>(curl);
  std::ifstream file(argv[3]);
  auto fixture = Json::parse(file);
  int failures = 0;
  for (const auto& c : fixture["cases"]) {
    // Has to be set before the case is issued, since the transport reads it when sending.
    tagging->tag = c["name"];
    // A fresh client per case, as the official side uses one: no session carries over.
    BackendClient client(settings, tagging, std::make_shared<MemoryKeyValueStore>(),
                         beastWebSockets());
    // A failed case is reported and the rest still run; the exit status is then 1, while 2 means
    // wrong arguments.
    if (!blockOn(issue(client, c))) {
      std::cerr << "case failed: " << c["name"].get<std::string>() << "\n";
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
