/*
 * Checks HLS downloads from playlist text to playback. The first tests call the playlist functions
 * on literal text. The fixture tests run a DownloadStore against a loopback TestServer that hands
 * out a master playlist, its renditions and numbered segments, then inspect the files on disk and
 * the requests the server saw. Each of them starts an item, drives the loop until the download
 * settles, and only then looks at the result. The last test reads a finished download back through
 * the address the store gives to a player.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "frontend/downloads/DownloadStore.h"
#include "frontend/downloads/HlsPlaylist.h"
#include "frontend/downloads/MediaServer.h"
#include "frontend/runtime/Loop.h"
#include "tests/downloads/TestServer.h"

namespace kestrova::downloads {
namespace {

namespace fs = std::filesystem;
using testing::fileReply;
using testing::Reply;
using testing::TestServer;

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// ---- Playlists -----------------------------------------------------------------

TEST(HlsPlaylistTest, RewritesSegmentsKeysAndSectionsToLocalNames) {
  // Covers each way an address can be written: relative to the playlist, from the host's root, and
  // absolute. seg0 is listed twice on purpose.
  const std::string text =
      "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n"
      "#EXT-X-MAP:URI=\"init.mp4\"\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/k1?t=9\",IV=0x01\n"
      "#EXTINF:2.0,\nseg0.m4s?sig=a\n"
      "#EXTINF:2.0,\nhttp://media.test:8080/hls/seg1.m4s\n"
      "#EXTINF:2.0,\nseg0.m4s?sig=a\n"
      "#EXT-X-ENDLIST\n";
  // The query on the playlist's own address must not carry over to the addresses resolved against
  // it.
  auto local = localPlaylist(text, "http://media.test:8080/hls/intro.m3u8?expires=1");
  ASSERT_TRUE(local.ok()) << local.error().message;
  EXPECT_EQ(local->text,
            "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:2\n"
            "#EXT-X-MAP:URI=\"init-00001.mp4\"\n"
            "#EXT-X-KEY:METHOD=AES-128,URI=\"key-00001.bin\",IV=0x01\n"
            "#EXTINF:2.0,\nseg-00001.m4s\n"
            "#EXTINF:2.0,\nseg-00002.m4s\n"
            "#EXTINF:2.0,\nseg-00001.m4s\n"
            "#EXT-X-ENDLIST\n");
  // Each kind of file has its own counter starting at 1, and a repeated address reuses its first
  // name, so three segment lines give two files. The query stays in the address to fetch but is
  // dropped from the local name, and the key, which has no extension, gets .bin.
  const std::vector<StreamFile> files = {
      {"http://media.test:8080/hls/init.mp4", "init-00001.mp4"},
      {"http://media.test:8080/keys/k1?t=9", "key-00001.bin"},
      {"http://media.test:8080/hls/seg0.m4s?sig=a", "seg-00001.m4s"},
      {"http://media.test:8080/hls/seg1.m4s", "seg-00002.m4s"}};
  EXPECT_EQ(local->files, files);
}

TEST(HlsPlaylistTest, RefusesWhatCannotBeKept) {
  struct Case {
    const char* name;
    const char* text;
    std::string_view code;
  };
  const std::string base = "http://media.test/hls/a.m3u8";
  // A different port counts as another host, just as a different name or scheme does. The live
  // case is an otherwise valid playlist without #EXT-X-ENDLIST, and the last one lacks the #EXTM3U
  // header.
  for (const auto& c : {
           Case{"segment on another host",
                "#EXTM3U\n#EXTINF:2,\nhttp://evil.test/s.ts\n#EXT-X-ENDLIST\n",
                playlist_error::kOtherHost},
           Case{"segment on another port",
                "#EXTM3U\n#EXTINF:2,\nhttp://media.test:81/s.ts\n#EXT-X-ENDLIST\n",
                playlist_error::kOtherHost},
           Case{"scheme-relative elsewhere",
                "#EXTM3U\n#EXTINF:2,\n//evil.test/s.ts\n#EXT-X-ENDLIST\n",
                playlist_error::kOtherHost},
           Case{"key elsewhere",
                "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://evil.test/k\"\n#EXTINF:2,\ns.ts\n"
                "#EXT-X-ENDLIST\n",
                playlist_error::kOtherHost},
           Case{"file address", "#EXTM3U\n#EXTINF:2,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n",
                playlist_error::kOtherHost},
           Case{"live", "#EXTM3U\n#EXTINF:2,\ns.ts\n", playlist_error::kLive},
           Case{"not a playlist", "<html>no</html>", playlist_error::kNotPlaylist},
       }) {
    auto local = localPlaylist(c.text, base);
    ASSERT_FALSE(local.ok()) << c.name;
    EXPECT_EQ(local.error().code, c.code) << c.name;
  }
}

// The highest bandwidth stands in the middle, so taking the first or last entry would fail. Its
// CODECS value holds a comma inside quotes, which must not split the attribute.
TEST(HlsPlaylistTest, KeepsTheRenditionWithTheHighestBandwidth) {
  const std::string master =
      "#EXTM3U\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\nlow/index.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=2400000,RESOLUTION=1280x720,CODECS=\"avc1.4d401f,mp4a.40.2\"\n"
      "high/index.m3u8?sig=1\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1200000\nmid/index.m3u8\n";
  EXPECT_TRUE(isMasterPlaylist(master));
  auto chosen = chooseRendition(master, "https://cdn.test/v/master.m3u8");
  ASSERT_TRUE(chosen.ok());
  EXPECT_EQ(chosen.value(), "https://cdn.test/v/high/index.m3u8?sig=1");
  // Being the only rendition does not help: an address on another host is still an error.
  auto elsewhere =
      chooseRendition("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://evil.test/a.m3u8\n",
                      "https://cdn.test/v/master.m3u8");
  ASSERT_FALSE(elsewhere.ok());
  EXPECT_EQ(elsewhere.error().code, playlist_error::kOtherHost);
}

// ---- Streams end to end ----------------------------------------------------------

std::string segment(int n) {
  // Length and letter both depend on n, so a swapped or truncated segment cannot compare equal: 0
  // gives 40000 bytes of 'a', 3 gives 43000 of 'd'.
  return std::string(40000 + n * 1000, static_cast<char>('a' + n));
}

// Member order matters here. The server's handler reads elsewhere through this, so that string is
// built before the server and outlives it, and the store is built after root, which it takes, and
// is destroyed before the server.
class StreamDownloadTest : public ::testing::Test {
 protected:
  StreamDownloadTest()
      : server([this](const std::string& path, const std::string& range) {
          return answer(path, range);
        }) {
    fs::create_directories(root);
    store.open("student-1");
  }
  ~StreamDownloadTest() override {
    // The error code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  Reply answer(const std::string& path, const std::string& range) {
    // Matched by prefix because the path includes the query, which some tests add.
    if (path.starts_with("/hls/master.m3u8")) {
      return Reply{.status = 200,
                   .headers = {{"Content-Type", "application/vnd.apple.mpegurl"}},
                   .body =
                       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=500000\nlow.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=900000\nhigh.m3u8\n"};
    }
    if (path == "/hls/high.m3u8") {
      std::string text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
      for (int i = 0; i < 4; ++i) text += "#EXTINF:2.0,\nhigh_" + std::to_string(i) + ".ts\n";
      return Reply{.status = 200, .headers = {}, .body = text + "#EXT-X-ENDLIST\n"};
    }
    // The first segment is on this host and the second is wherever elsewhere points, so a test
    // must set that before starting the download.
    if (path == "/hls/outside.m3u8") {
      return Reply{.status = 200,
                   .headers = {},
                   .body = "#EXTM3U\n#EXTINF:2.0,\nhigh_0.ts\n#EXTINF:2.0,\n" + elsewhere +
                           "\n#EXT-X-ENDLIST\n"};
    }
    if (path.starts_with("/hls/high_")) {
      // The prefix "/hls/high_" is 10 characters long, so index 10 is the segment's digit:
      // "/hls/high_2.ts" gives segment 2. This works for single digits only.
      return fileReply(segment(path[10] - '0'), range, "video/mp2t");
    }
    // low.m3u8 also ends up here, so choosing that rendition would fail the download.
    return Reply{.status = 404, .headers = {}, .body = "{}"};
  }

  DownloadItem item(const std::string& path) {
    return DownloadItem{.courseId = "c1",
                        .courseTitle = "Physics",
                        .chapterId = "ch1",
                        .lessonId = std::string("l1"),
                        .title = "Stream",
                        .source = server.url(path),
                        .free = true,
                        .accessEnds = std::nullopt};
  }
  // Runs the loop until the download is neither queued nor downloading, so paused, failed and
  // complete all end the wait. A missing key ends it too, and at() then throws, which fails the
  // test instead of hanging it.
  DownloadState settle(const std::string& key) {
    loop.runUntil([&] {
      const auto& map = store.downloads.peek();
      auto it = map.find(key);
      return it == map.end() || (it->second.state != DownloadState::Queued &&
                                 it->second.state != DownloadState::Downloading);
    });
    return store.downloads.peek().at(key).state;
  }

  Loop loop;
  // The process id keeps test processes running at the same time out of each other's folders.
  fs::path root = fs::temp_directory_path() / ("kestrova-hls-" + std::to_string(::getpid()));
  std::string elsewhere;
  TestServer server;
  DownloadStore store{root};
  const std::string key = itemKey("c1", "ch1", std::string("l1"));
};

TEST_F(StreamDownloadTest, KeepsOneRenditionWithEverySegmentAndALocalPlaylist) {
  store.start(item("/hls/master.m3u8?expires=9&signature=s"));
  ASSERT_EQ(settle(key), DownloadState::Complete);
  const auto folder = store.folderOf(key);
  const auto index = readFile(folder / "index.m3u8");
  // No absolute address may remain, or playback would go back to the network.
  EXPECT_EQ(index.find("http"), std::string::npos);
  EXPECT_NE(index.find("seg-00004.ts"), std::string::npos);
  for (int i = 0; i < 4; ++i) {
    char name[32];
    // Local names count from 1 and the server's from 0, so high_0.ts is kept as seg-00001.ts.
    std::snprintf(name, sizeof name, "seg-%05d.ts", i + 1);
    EXPECT_EQ(readFile(folder / name), segment(i)) << name;
  }
  EXPECT_EQ(server.count("/hls/low.m3u8"), 0u);
  // The recorded size includes the rewritten playlist as well as the segments, which add up to
  // 166000 bytes.
  std::uint64_t total = index.size();
  for (int i = 0; i < 4; ++i) total += segment(i).size();
  EXPECT_EQ(store.downloads.peek().at(key).size, total);
  EXPECT_TRUE(store.playable(store.downloads.peek().at(key)));
}

TEST_F(StreamDownloadTest, AMissingOrDamagedSegmentIsFoundAndFetchedAgain) {
  store.start(item("/hls/master.m3u8"));
  ASSERT_EQ(settle(key), DownloadState::Complete);
  const auto folder = store.folderOf(key);
  // One segment is gone and another is cut from 42000 bytes to 100, so both a missing file and a
  // wrong length have to be noticed.
  fs::remove(folder / "seg-00002.ts");
  fs::resize_file(folder / "seg-00003.ts", 100);
  // Seen when the student's downloads are next read.
  store.open(std::nullopt);
  store.open("student-1");
  const auto& d = store.downloads.peek().at(key);
  EXPECT_EQ(d.state, DownloadState::Paused);
  EXPECT_EQ(d.message, "Some downloaded files are missing or damaged. Resume to fetch them again.");
  EXPECT_FALSE(store.playable(d));

  // The server's list also holds the first download's requests, so counting starts from its
  // present length.
  const auto before = server.seen().size();
  store.start(item("/hls/master.m3u8"));
  ASSERT_EQ(settle(key), DownloadState::Complete);
  std::map<std::string, int> fetched;
  const auto seen = server.seen();
  for (auto i = before; i < seen.size(); ++i) ++fetched[seen[i].path];
  // Local segments 2 and 3 are high_1 and high_2 on the server. The intact ones must not be
  // requested again; operator[] gives 0 for a path that was never seen.
  EXPECT_EQ(fetched["/hls/high_1.ts"], 1);
  EXPECT_EQ(fetched["/hls/high_2.ts"], 1);
  EXPECT_EQ(fetched["/hls/high_0.ts"], 0);
  EXPECT_EQ(fetched["/hls/high_3.ts"], 0);
  EXPECT_EQ(readFile(folder / "seg-00003.ts"), segment(2));
}

TEST_F(StreamDownloadTest, APlaylistPointingOutsideItsHostIsRefused) {
  // Listens on a second loopback address, so it differs from the playlist's server by host and not
  // just by port.
  TestServer other(
      [](const std::string&, const std::string& range) { return fileReply("stolen", range); },
      "127.0.0.2");
  elsewhere = other.url("/x.ts");
  store.start(item("/hls/outside.m3u8"));
  ASSERT_EQ(settle(key), DownloadState::Failed);
  EXPECT_EQ(store.downloads.peek().at(key).message,
            "The stream points to files on another server, so it was not downloaded.");
  // The refusal must come before any request to the other host, and the acceptable first segment
  // must not leave a folder behind.
  EXPECT_TRUE(other.seen().empty());
  EXPECT_FALSE(fs::exists(store.folderOf(key)));
}

// ---- Serving to the player -------------------------------------------------------

TEST_F(StreamDownloadTest, TheLoopbackServerServesRangesOnlyWithItsToken) {
  store.start(item("/hls/master.m3u8"));
  ASSERT_EQ(settle(key), DownloadState::Complete);
  const auto address = store.playAddress(key);
  ASSERT_TRUE(address.has_value());
  EXPECT_TRUE(address->starts_with("http://127.0.0.1:"));
  EXPECT_TRUE(address->ends_with("/index.m3u8"));
  const auto base = address->substr(0, address->rfind('/') + 1);
  const auto origin = address->substr(0, address->find('/', 7));

  // The store's own fetcher reads it, as any HTTP client would.
  Fetcher fetcher;
  // Returns the body and 0 on success, or an empty string and the error's status. The probe file
  // is removed first because the fetcher would otherwise resume from the previous call's bytes.
  auto get = [&](const std::string& url) {
    const auto file = root / "probe";
    fs::remove(file);
    auto control = std::make_shared<FetchControl>();
    auto result =
        blockOn(fetcher.fetch(FetchRequest{.url = url, .file = file, .knownSize = {}}, control));
    return std::pair(result.ok() ? readFile(file) : std::string(),
                     result.ok() ? 0 : result.error().status);
  };
  EXPECT_EQ(get(base + "seg-00002.ts").first, segment(1));
  // The token is checked apart from the rest of the path. With the right token, the entry file and
  // paths that climb out of the folder, plain or percent-encoded, get 404 as well.
  EXPECT_EQ(get(origin + "/wrongtoken/student-1/c1/lesson-l1/seg-00002.ts").second, 404);
  EXPECT_EQ(get(base + "entry.json").second, 404);
  EXPECT_EQ(get(base + "..%2f..%2fentry.json").second, 404);
  EXPECT_EQ(get(base + "../../../../etc/passwd").second, 404);

  // A range, as a player seeking asks for it: the fetcher resumes from what the file holds.
  const auto file = root / "probe";
  {
    // The inner scope closes the stream, so the 1000 bytes are on disk before the fetcher looks at
    // the file. The remaining 40000 must then be appended: as every byte is 'b', it is the final
    // length of 41000 that would reveal an overlap or a gap.
    std::ofstream out(file, std::ios::binary);
    out << segment(1).substr(0, 1000);
  }
  auto control = std::make_shared<FetchControl>();
  auto rest = blockOn(fetcher.fetch(
      FetchRequest{.url = base + "seg-00002.ts", .file = file, .knownSize = segment(1).size()},
      control));
  ASSERT_TRUE(rest.ok()) << rest.error().message;
  EXPECT_EQ(readFile(file), segment(1));
}

}  // namespace
}  // namespace kestrova::downloads
