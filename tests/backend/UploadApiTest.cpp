/*
 * Exercises the picture upload in two layers: tables of cases for the helpers that build the
 * endpoint, name the file and read the reply, then whole uploads through uploadPicture. The whole
 * uploads set up a Loop, a ScriptedTransport and a BackendClient with an empty in-memory store,
 * then block on the task. The transport gives the scripted answer for a method and URL fragment
 * and records the request, so the tests can check both what came back and what was sent.
 */
#include <gtest/gtest.h>

#include "frontend/backend/ScriptedTransport.h"
#include "frontend/backend/TransportFailure.h"
#include "frontend/backend/UploadApi.h"

namespace kestrova {
namespace {

TEST(UploadEndpoint, FollowsTheAddressRule) {
  struct Case {
    const char* base;
    const char* endpoint;
  } cases[] = {
      {"http://127.0.0.1:8080/api/", "http://127.0.0.1:8080/api/upload"},
      {"http://127.0.0.1:8080/api", "http://127.0.0.1:8080/api/upload"},
      {"https://pay.example.com//api//", "https://pay.example.com/api/upload"},
      {"https://pay.example.com///v1////api", "https://pay.example.com/v1/api/upload"},
      {"https://pay.example.com/", "https://pay.example.com/upload"},
      {"https://pay.example.com", "https://pay.example.com/upload"},
      {"https://pay.example.com/api///", "https://pay.example.com/api/upload"},
      // Only the slashes right after the scheme's colon are the scheme's.
      {"http://a.test/x://y//z/", "http://a.test/x://y/z/upload"},
  };
  for (const auto& c : cases) EXPECT_EQ(uploadEndpoint(c.base), c.endpoint) << c.base;
}

// The text after the last slash is the name, and "upload.jpg" takes its place when nothing is
// left. The name goes inside a quoted header parameter, where a raw quote would end the value and
// a line break would end the header. So a quote becomes %22, and CR and LF become one space each,
// which is why "two\r\nlines.png" gets two spaces.
TEST(UploadFileName, IsTheLastSegmentOrAStandIn) {
  struct Case {
    const char* address;
    const char* name;
  } cases[] = {
      {"me.png", "me.png"},
      {"file:///home/ana/Pictures/me.jpg", "me.jpg"},
      {"https://cdn.test/a/", "upload.jpg"},
      {"", "upload.jpg"},
      {"say \"cheese\".png", "say %22cheese%22.png"},
      {"two\r\nlines.png", "two  lines.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(uploadFileName(c.address), c.name) << c.address;
}

// The body is parsed before the status is looked at, so a 413 with an HTML page reports invalid
// JSON, not the status. On success "url" wins over "secure_url", and an empty or non-text value
// counts as absent. On failure "error" is tried before "message" in the same way: 400 with an
// empty "error" and "Second" in "message" gives "Second". With neither, the message names the
// status.
TEST(UploadReply, GivesTheAddressOrTheReason) {
  struct Case {
    int status;
    const char* body;
    bool ok;
    const char* text;  // the address, or the failure's message
  } cases[] = {
      {200, R"("https://cdn.test/a.png")", true, "https://cdn.test/a.png"},
      {200, R"({"url":"https://cdn.test/b.png"})", true, "https://cdn.test/b.png"},
      {201, R"({"secure_url":"https://cdn.test/c.png"})", true, "https://cdn.test/c.png"},
      {200, R"({"url":"https://cdn.test/d.png","secure_url":"https://x.test/e.png"})", true,
       "https://cdn.test/d.png"},
      {200, R"({"url":"","secure_url":"https://cdn.test/f.png"})", true, "https://cdn.test/f.png"},
      {200, R"({"stored":true})", false, "Upload failed. Server returned no picture address."},
      {200, R"({"url":42})", false, "Upload failed. Server returned no picture address."},
      {200, "<html>ok</html>", false, "Upload failed. Server returned invalid JSON."},
      {413, "<html><body>Request Entity Too Large</body></html>", false,
       "Upload failed. Server returned invalid JSON."},
      {413, "", false, "Upload failed. Server returned invalid JSON."},
      {500, R"({"detail":"boom"})", false, "Upload failed with status 500"},
      {500, R"("oops")", false, "Upload failed with status 500"},
      {415, R"({"error":"Only PNG, JPEG, WebP and GIF pictures are accepted"})", false,
       "Only PNG, JPEG, WebP and GIF pictures are accepted"},
      {400, R"({"message":"Bad folder"})", false, "Bad folder"},
      {400, R"({"error":"First","message":"Second"})", false, "First"},
      {400, R"({"error":"","message":"Second"})", false, "Second"},
  };
  for (const auto& c : cases) {
    auto reply = readUploadReply(c.status, c.body);
    // Must be an ASSERT: the next check picks value() or error() by the expected outcome, which
    // only holds once the real outcome is known to match.
    ASSERT_EQ(reply.ok(), c.ok) << c.status << " " << c.body;
    EXPECT_EQ(c.ok ? reply.value() : reply.error().message, c.text) << c.status << " " << c.body;
  }
}

// The error code tells a reason the endpoint wrote itself from a sentence made up on this side. A
// 500 with an empty object and a 413 that is not JSON both carry no such reason.
TEST(UploadReply, MarksOnlyTheEndpointsOwnReasonsAsShowable) {
  EXPECT_EQ(readUploadReply(415, R"({"error":"Not a picture"})").error().code, kUploadRefused);
  EXPECT_NE(readUploadReply(500, R"({})").error().code, kUploadRefused);
  EXPECT_NE(readUploadReply(413, "nope").error().code, kUploadRefused);
}

TEST(UploadPicture, PostsTheFormWithTheCallersTokenAndReadsTheAnswer) {
  Loop loop;
  auto http = std::make_shared<ScriptedTransport>();
  http->on("POST", "/api/upload", 200, R"({"url":"https://cdn.test/up.png"})");
  Settings settings;
  settings.SupabaseUrl = "http://127.0.0.1:9";
  settings.SupabaseKey = "anon-key";
  // The doubled and trailing slashes send the full upload through the slash rule too; the request
  // must still go to "/api/upload".
  settings.ApiBaseUrl = "http://127.0.0.1:9//api/";
  BackendClient backend(settings, http, std::make_shared<MemoryKeyValueStore>(), {});
  // The explicit length keeps the two zero bytes and what follows them. Without it the string
  // would stop after the first 8 bytes, and a form that cuts pictures at a zero would go
  // unnoticed.
  const std::string bytes("\x89PNG\r\n\x1a\n\0\0binary", 16);

  auto address =
      blockOn(uploadPicture(backend, Picture{bytes, "image/png", "me.png"}, "lms_avatars"));

  ASSERT_TRUE(address.ok()) << address.error().message;
  EXPECT_EQ(address.value(), "https://cdn.test/up.png");
  ASSERT_EQ(http->requests().size(), 1u);
  const auto& request = http->requests()[0];
  EXPECT_EQ(request.url, "http://127.0.0.1:9/api/upload");
  EXPECT_EQ(request.header("Accept"), "application/json");
  // Nobody has signed in, so the bearer token is the project key from the settings.
  EXPECT_EQ(request.header("Authorization"), "Bearer anon-key");
  auto type = request.header("Content-Type");
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary="));
  // The boundary is read from the header that was sent, so the expected body can be rebuilt with
  // the same one.
  auto boundary = type.substr(type.find('=') + 1);
  EXPECT_EQ(request.body,
            uploadForm(Picture{bytes, "image/png", "me.png"}, "me.png", "lms_avatars", boundary));
  // The comparison above builds its expected body with uploadForm itself, so it would pass even if
  // the form's layout were wrong. These two checks spell out the bytes on the wire.
  EXPECT_NE(
      request.body.find("Content-Disposition: form-data; name=\"file\"; filename=\"me.png\"\r\n"
                        "Content-Type: image/png\r\n\r\n" +
                        bytes + "\r\n"),
      std::string::npos);
  // The folder is the last part, so the boundary after it carries the two closing dashes that end
  // the form.
  EXPECT_NE(request.body.find("name=\"folder\"\r\n\r\nlms_avatars\r\n--" + boundary + "--\r\n"),
            std::string::npos);
}

// The transport's own text stays in the log; the student reads one sentence.
TEST(UploadPicture, ANetworkFailureReadsAsUnreachable) {
  Loop loop;
  auto http = std::make_shared<ScriptedTransport>();
  // Returning an Error instead of a response plays a request that never got an answer, hence
  // status 0.
  http->on("POST", "/upload", [](const HttpRequest&) -> Result<HttpResponse> {
    return Error{"Network request failed: Connection refused", 0, {}};
  });
  Settings settings;
  settings.ApiBaseUrl = "http://127.0.0.1:9/";
  BackendClient backend(settings, http, std::make_shared<MemoryKeyValueStore>(), {});
  auto address = blockOn(uploadPicture(backend, Picture{"GIF89a", "image/gif", ""}, "lms_avatars"));
  ASSERT_FALSE(address.ok());
  EXPECT_EQ(address.error().message, kUnreachableMessage);
  EXPECT_NE(http->requests()[0].body.find("filename=\"upload.jpg\""), std::string::npos);
}

}  // namespace
}  // namespace kestrova
