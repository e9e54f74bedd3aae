/*
 * Tests the files built into the program: finding them by path, falling back to other paths,
 * unpacking them and naming their content type. Lookup rules run against a small fixture table
 * whose names cover each fallback step, while the response, picture and hash tests use the real
 * table. Unpacked bytes are compared with the source files on disk, so a stale or altered table
 * shows up as a difference.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "host/AssetResponse.h"
#include "host/Assets.h"

namespace kestrova::test {
// A const object at namespace scope has internal linkage by default; extern makes this name refer
// to the table defined elsewhere.
extern const embed::EmbeddedTable fixtureAssets;
}

namespace kestrova::host {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A missing file and a failed unpacking both give an empty string. Two failures would therefore
// compare equal, which is why callers check for emptiness or length first.
std::string bytesOf(std::string_view path) {
  const auto* file = embeddedAssets.find(path);
  if (!file) return {};
  auto bytes = decompress(*file);
  return bytes ? bytes.value() : std::string();
}

struct FallbackCase {
  std::string_view request;
  std::string_view answer;
};

// The order is the exact path, then the path with ".html", then with "/index.html", and finally
// the entry document. "/docs/guide" has no ".html" file, so it reaches the third step.
TEST(AssetFallback, FollowsTheLookupOrder) {
  const FallbackCase cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/notes.txt", "/notes.txt"},
      {"/about", "/about.html"},  // path + ".html"
      {"/about.html", "/about.html"},
      {"/docs", "/docs.html"},  // ".html" is tried before "/index.html"
      {"/docs/guide", "/docs/guide/index.html"},
      {"/docs/", "/index.html"},  // "/docs/.html" and "/docs//index.html": neither exists
      {"/dashboard", "/index.html"},
      {"/coursedetails", "/index.html"},
      {"/no/such/file.png", "/index.html"},
      {"notes.txt", "/index.html"},  // paths always begin with "/"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveAsset(test::fixtureAssets, c.request).path, c.answer) << c.request;
  }
}

TEST(AssetFallback, ServesTheFilesBytesUnchanged) {
  for (std::string_view path : {"/index.html", "/about.html", "/docs/guide/index.html"}) {
    auto bytes = decompress(resolveAsset(test::fixtureAssets, path));
    ASSERT_TRUE(bytes.ok()) << path;
    EXPECT_EQ(bytes.value(), readFile(KESTROVA_FIXTURE_DIR + std::string(path))) << path;
  }
}

TEST(AssetFallback, UnknownPathsAreAnsweredWithTheEntryDocument) {
  // Query and fragment play no part in the lookup, and an unknown path still answers 200, so the
  // front end can route the address itself.
  for (std::string_view target : {"/dashboard", "/coursedetails?id=7", "/x#y", "", "/%2e%2e/etc"}) {
    const AssetResponse response = answerAssetRequest(target);
    EXPECT_EQ(response.status, 200) << target;
    EXPECT_TRUE(response.isEntryDocument) << target;
    EXPECT_EQ(response.contentType, "text/html; charset=utf-8") << target;
    EXPECT_EQ(response.body, readFile(KESTROVA_ASSET_DIR "/index.html")) << target;
  }
  const AssetResponse logo = answerAssetRequest("/logo.png?v=2");
  EXPECT_FALSE(logo.isEntryDocument);
  EXPECT_EQ(logo.contentType, "image/png");
  EXPECT_EQ(logo.body, readFile(KESTROVA_ASSET_DIR "/logo.png"));
}

TEST(PerfectHash, FindsEveryEntryAndNothingElse) {
  for (const embed::EmbeddedTable* table : {&embeddedAssets, &test::fixtureAssets}) {
    for (const embed::EmbeddedFile& file : table->slots) {
      // Comparing addresses proves that the lookup returns this very slot, not just one with an
      // equal path.
      EXPECT_EQ(table->find(file.path), &file) << file.path;
    }
  }
  // A perfect hash sends unknown paths to some slot too, so the stored path must be compared
  // before a match is reported. These near misses would expose a lookup that skips that.
  for (std::string_view path : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/",
                                "/logo.png.png", "/assets", "/dashboard"}) {
    EXPECT_EQ(embeddedAssets.find(path), nullptr) << path;
  }
  // An empty table has no slot to read, so the lookup must answer null before indexing.
  EXPECT_EQ(embed::EmbeddedTable{}.find("/index.html"), nullptr);
}

TEST(EmbeddedAssets, PicturesStoredTwiceAreIdentical) {
  EXPECT_FALSE(bytesOf("/favicon.png").empty());
  EXPECT_EQ(bytesOf("/splash.png"), bytesOf("/favicon.png"));
  EXPECT_FALSE(bytesOf("/icon.png").empty());
  EXPECT_EQ(bytesOf("/adaptive-icon.png"), bytesOf("/icon.png"));
}

TEST(EmbeddedAssets, PicturesHaveTheirSizes) {
  struct Picture {
    std::string_view path;
    std::uint32_t width, height;
  };
  const Picture pictures[] = {{"/logo.png", 512, 512},     {"/logo3.png", 404, 334},
                              {"/favicon.png", 512, 512},  {"/icon.png", 512, 512},
                              {"/lock-key.png", 512, 512}, {"/bgCerti.png", 1920, 1358}};
  // A PNG's header chunk holds width and height as big-endian words at 16 and 20.
  auto word = [](const std::string& b, std::size_t at) {
    // Each byte goes through uint8_t first, because a signed char would extend its sign over the
    // higher bytes. A width of 404 is stored as 00 00 01 94: 1 << 8 | 148.
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint32_t(std::uint8_t(b[at + 3]));
  };
  for (const auto& p : pictures) {
    const std::string bytes = bytesOf(p.path);
    // The height's last byte is at index 23, so 24 bytes are the least the reads below need.
    ASSERT_GE(bytes.size(), 24u) << p.path;
    // The signature's first byte isn't a letter, so the name is read from index 1.
    EXPECT_EQ(bytes.substr(1, 3), "PNG") << p.path;
    EXPECT_EQ(word(bytes, 16), p.width) << p.path;
    EXPECT_EQ(word(bytes, 20), p.height) << p.path;
  }
}

TEST(EmbeddedAssets, DamagedDataIsAnErrorNotACrash) {
  const embed::EmbeddedFile damaged{"/broken.js", "not brotli at all", 100};
  auto bytes = decompress(damaged);
  // Damage must come back as an error value that names the file.
  ASSERT_FALSE(bytes.ok());
  EXPECT_NE(bytes.error().message.find("/broken.js"), std::string::npos);
}

// Only a dot after the last slash starts an extension, so "/dir.v2/file" has none, and ".gz" is
// what counts in "/archive.tar.gz". Both fall back to the generic type.
TEST(ContentType, FollowsTheExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/interpreter.js", "text/javascript; charset=utf-8"},
      {"/assets/index.css", "text/css; charset=utf-8"},
      {"/bgCerti.png", "image/png"},
      {"/a/b.svg", "image/svg+xml"},
      {"/font.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(contentTypeFor(path), type) << path;
}

}  // namespace
}  // namespace kestrova::host
