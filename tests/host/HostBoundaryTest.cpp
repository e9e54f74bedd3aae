/*
 * Tests the points where messages cross between the host and its page. Outgoing text must stay a
 * single string argument of the delivery script. Incoming traffic is accepted by a token and an
 * origin on the browser socket, or by a key in front of each message on the bridge, and that key
 * reaches the page through its entry document.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "host/PageBridge.h"
#include "host/PageScript.h"
#include "host/browser/BrowserServer.h"

namespace kestrova::host {
namespace {

TEST(PageScript, CarriesTheMessageAsOneStringLiteral) {
  const std::string prefix = "window.__kestrovaReceive(";
  for (const std::string& message : {
           std::string(R"({"t":"edits","seq":1,"edits":[]})"),
           std::string(R"("); alert(1); (")"),
           std::string("</script><script>alert(1)</script>"),
           std::string("back\\slash, new\nline, line\u2028separator, quote' \" `tick` ${x}"),
           std::string("\xff\xfe not UTF-8"),
       }) {
    const std::string script = pageDeliveryScript(message);
    ASSERT_TRUE(script.starts_with(prefix)) << script;
    ASSERT_TRUE(script.ends_with(")")) << script;
    // With exceptions turned off, bad JSON gives a discarded value, so the string check below
    // fails with the script shown instead of the test throwing. The extra 1 in the length removes
    // the closing parenthesis.
    const auto argument = nlohmann::json::parse(
        script.substr(prefix.size(), script.size() - prefix.size() - 1), nullptr, false);
    ASSERT_TRUE(argument.is_string()) << script;
    if (message.starts_with("\xff")) continue;  // replaced, still one string
    EXPECT_EQ(argument.get<std::string>(), message);
  }
}

// The token must match in full under the exact parameter name and path, wherever it stands in the
// query. One character fewer or more is refused.
TEST(PageSocket, OnlyThisRunsTokenOpensIt) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  const std::pair<std::string, bool> cases[] = {
      {"/__kestrova/ws?token=" + token, true},
      {"/__kestrova/ws?x=1&token=" + token, true},
      {"/__kestrova/ws?token=" + token + "&x=1", true},
      {"/__kestrova/ws", false},
      {"/__kestrova/ws?", false},
      {"/__kestrova/ws?token=", false},
      {"/__kestrova/ws?token=" + token.substr(1), false},
      {"/__kestrova/ws?token=" + token + "0", false},
      {"/__kestrova/ws?token=" + std::string(32, '0'), false},
      {"/__kestrova/ws?xtoken=" + token, false},
      {"/__kestrova/wsx?token=" + token, false},
      {"/other?token=" + token, false},
  };
  for (const auto& [target, allowed] : cases) {
    EXPECT_EQ(isAuthorisedSocketTarget(target, token), allowed) << target;
  }
  // An empty expected token must not be matched by an empty one in the address.
  EXPECT_FALSE(isAuthorisedSocketTarget("/__kestrova/ws?token=", ""));
}

// Scheme, host and port must all match. Port 47110 merely begins with 4711, so comparing prefixes
// would wrongly admit it.
TEST(PageSocket, OnlyThePagesOwnOriginOpensIt) {
  const std::pair<std::string, bool> cases[] = {
      {"http://127.0.0.1:4711", true},
      {"http://localhost:4711", true},
      {"", false},
      {"null", false},
      {"http://127.0.0.1:4712", false},
      {"http://127.0.0.1:47110", false},
      {"https://127.0.0.1:4711", false},
      {"http://127.0.0.1.evil.example:4711", false},
      {"http://evil.example", false},
      {"kestrova://localhost", false},
  };
  for (const auto& [origin, allowed] : cases) {
    EXPECT_EQ(isOwnOrigin(origin, 4711), allowed) << origin;
  }
}

TEST(PageBridge, OnlyMessagesBehindThisRunsKeyPass) {
  PageBridgeKey bridge;
  const std::string& key = bridge.value();
  ASSERT_EQ(key.size(), 32u);
  EXPECT_NE(PageBridgeKey().value(), key);
  const std::string ready = R"({"t":"ready","v":2,"path":"/","index":null})";
  EXPECT_EQ(bridge.open(key + ready), std::optional<std::string_view>(ready));
  // The key must stand at the very start and be complete. The last entry is 50 MiB of nested
  // brackets without a key, to be turned away whatever its size.
  const std::string refused[] = {
      ready,
      "",
      key.substr(0, 31),
      std::string(32, '0') + ready,
      key.substr(1) + ready,
      "x" + key + ready,
      std::string(50u << 20, '['),
  };
  for (const auto& posted : refused) {
    // Cutting the text to 60 characters keeps that huge entry out of the failure output.
    EXPECT_FALSE(bridge.open(posted).has_value()) << posted.substr(0, 60);
  }
}

TEST(PageBridge, TheEntryDocumentCarriesTheKeyFirstInItsHead) {
  PageBridgeKey bridge;
  const std::string sealed = bridge.sealEntryDocument(
      "<!doctype html><html><head><title>t</title></head><body></body></html>");
  EXPECT_EQ(sealed, "<!doctype html><html><head><meta name=\"kestrova-bridge\" content=\"" +
                        bridge.value() + "\" /><title>t</title></head><body></body></html>");
}

}  // namespace
}  // namespace kestrova::host
