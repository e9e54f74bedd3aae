#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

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
    const auto argument = nlohmann::json::parse(
        script.substr(prefix.size(), script.size() - prefix.size() - 1), nullptr, false);
    ASSERT_TRUE(argument.is_string()) << script;
    if (message.starts_with("\xff")) continue;  // replaced, still one string
    EXPECT_EQ(argument.get<std::string>(), message);
  }
}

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
  EXPECT_FALSE(isAuthorisedSocketTarget("/__kestrova/ws?token=", ""));
}

}  // namespace
}  // namespace kestrova::host
