/*
 * Runs a DownloadStore against a local TestServer and a temporary folder, and checks states,
 * messages and the files left on disk. Transfers work on their own thread, so a test starts a
 * download and then pumps the loop through settle until it is complete, paused or failed. Time is
 * under the test's control: loop.advance brings on retries, and the now member is the clock for
 * access dates. Scripted replies cut, slow down or falsify a transfer, and the ranges the server
 * recorded show whether it was resumed or started over.
 */
#include "frontend/downloads/DownloadStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "frontend/runtime/Loop.h"
#include "tests/downloads/TestServer.h"

namespace kestrova::downloads {
namespace {

namespace fs = std::filesystem;
using testing::fileReply;
using testing::Reply;
using testing::TestServer;
using namespace std::chrono_literals;

// A fixed moment makes the access checks exact to the millisecond.
const format::Instant kNow = *format::parseInstant("2026-03-05T12:00:00.000Z");

// The fixed seed gives the same bytes on each run, and since they do not repeat in a simple way, a
// lost, doubled or misplaced chunk shows up when files are compared.
std::string pattern(std::size_t size, unsigned seed = 7) {
  std::string bytes(size, '\0');
  unsigned x = seed;
  for (auto& c : bytes) {
    x = x * 1103515245u + 12345u;
    // Takes the byte from bits 16 to 23, because the low bits of such a generator repeat after a
    // very short period. The unsigned multiplication above is meant to wrap.
    c = static_cast<char>(x >> 16);
  }
  return bytes;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

struct TempDir {
  // The process id keeps test programs running side by side apart, and the counter separates
  // folders within one program.
  fs::path path = fs::temp_directory_path() /
                  ("kestrova-dl-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
  TempDir() { fs::create_directories(path); }
  ~TempDir() {
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  static int& counter() {
    static int n = 0;
    return n;
  }
};

// 3 MiB and 17 bytes, 3145745 in total: the odd remainder makes the last chunk a short one.
const std::string kVideo = pattern(3 * 1024 * 1024 + 17);

class DownloadStoreTest : public ::testing::Test {
 protected:
  // Describes a paid chapter without an end of access; tests change the fields they care about.
  DownloadItem item(const std::string& url, const std::string& chapter = "ch1") {
    return DownloadItem{.courseId = "course-1",
                        .courseTitle = "Physics",
                        .chapterId = chapter,
                        .lessonId = std::nullopt,
                        .title = "Motion",
                        .source = url,
                        .free = false,
                        .accessEnds = std::nullopt};
  }
  std::unique_ptr<DownloadStore> makeStore() {
    // The clock reads the fixture's now at each call, so a test that changes now changes the time
    // the store sees.
    auto s = std::make_unique<DownloadStore>(dir.path, [this] { return now; });
    s->open("student-1");
    return s;
  }
  // The result points into the store's map, so look the key up again after the loop has run
  // instead of keeping the pointer.
  const Download* find(const std::string& key) {
    const auto& map = store->downloads.peek();
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
  }
  // Runs the loop until the download of `key` stops moving.
  DownloadState settle(const std::string& key) {
    // An entry that has disappeared also ends the wait, and is then reported as Failed.
    loop.runUntil([&] {
      auto d = find(key);
      return !d || (d->state != DownloadState::Queued && d->state != DownloadState::Downloading);
    });
    auto d = find(key);
    return d ? d->state : DownloadState::Failed;
  }

  // The order of these members matters. The store is made last, from dir and now, and destroyed
  // first, while the loop, the folder and the clock it uses still exist.
  Loop loop;
  TempDir dir;
  format::Instant now = kNow;
  std::unique_ptr<DownloadStore> store = makeStore();
};

TEST_F(DownloadStoreTest, DownloadsAFileIntoTheStudentsFolder) {
  TestServer server(
      [](const std::string&, const std::string& range) { return fileReply(kVideo, range); });
  store->start(item(server.url("/media/intro.mp4?expires=1&signature=ab")));
  const auto key = itemKey("course-1", "ch1", std::nullopt);
  ASSERT_EQ(settle(key), DownloadState::Complete);
  EXPECT_EQ(find(key)->size, kVideo.size());
  // The extension comes from the path of the address, without its query, and the file gets its
  // final name once it is complete.
  const auto folder = dir.path / "student-1" / "course-1" / "chapter-ch1";
  EXPECT_EQ(readFile(folder / "video.mp4"), kVideo);
  EXPECT_FALSE(fs::exists(folder / "video.mp4.part"));
  EXPECT_TRUE(store->playable(*find(key)));
  EXPECT_TRUE(store->playAddress(key).has_value());
}

TEST_F(DownloadStoreTest, AnInterruptedDownloadResumesByRangeWhereItStopped) {
  std::atomic<int> requests{0};
  TestServer server([&](const std::string&, const std::string& range) {
    auto reply = fileReply(kVideo, range);
    // The old value of the counter is tested, so the first request is cut after 1 MiB and the
    // second runs to the end.
    if (requests++ == 0) reply.cutAfter = 1024 * 1024;  // the connection drops mid-file
    return reply;
  });
  store->start(item(server.url("/media/intro.mp4")));
  const auto key = itemKey("course-1", "ch1", std::nullopt);
  ASSERT_EQ(settle(key), DownloadState::Paused);
  EXPECT_EQ(find(key)->message,
            "The connection was lost. The download will continue where it stopped.");
  const auto part = dir.path / "student-1" / "course-1" / "chapter-ch1" / "video.mp4.part";
  // What had arrived stays in the .part file, and its size is the offset for the next request.
  EXPECT_EQ(fs::file_size(part), 1024u * 1024u);

  loop.advance(5s);  // the retry
  ASSERT_EQ(settle(key), DownloadState::Complete);
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].range, "");
  // 1048576 is the 1 MiB already on disk. The open-ended range asks for the rest, and the
  // comparison below shows that the two pieces join without a gap.
  EXPECT_EQ(seen[1].range, "bytes=1048576-");
  EXPECT_EQ(readFile(part.parent_path() / "video.mp4"), kVideo);
}

TEST_F(DownloadStoreTest, ADownloadStoppedByTheProgramClosingGoesOnAtTheNextSignIn) {
  std::atomic<bool> cut{true};
  TestServer server([&](const std::string&, const std::string& range) {
    auto reply = fileReply(kVideo, range);
    if (cut) reply.cutAfter = 512 * 1024;
    return reply;
  });
  store->start(item(server.url("/media/intro.mp4")));
  const auto key = itemKey("course-1", "ch1", std::nullopt);
  ASSERT_EQ(settle(key), DownloadState::Paused);
  // Nothing in memory survives this, so the new store has to find the unfinished download from
  // what is in the folder.
  store.reset();  // the program closes
  cut = false;
  store = makeStore();
  // No time is advanced here: opening the student's downloads is enough to go on from the 512 *
  // 1024 = 524288 bytes kept.
  ASSERT_EQ(settle(key), DownloadState::Complete);
  EXPECT_EQ(server.seen().back().range, "bytes=524288-");
}

TEST_F(DownloadStoreTest, AServerIgnoringTheRangeStartsTheFileOver) {
  std::atomic<int> requests{0};
  TestServer server([&](const std::string&, const std::string&) {
    // The range is dropped on purpose, so the second answer is again the whole file. Appending it
    // to the 700000 bytes on disk would give a wrong file, which the comparison at the end would
    // catch.
    auto reply = fileReply(kVideo, "");
    if (requests++ == 0) reply.cutAfter = 700 * 1000;
    return reply;
  });
  store->start(item(server.url("/v.mp4")));
  const auto key = itemKey("course-1", "ch1", std::nullopt);
  ASSERT_EQ(settle(key), DownloadState::Paused);
  loop.advance(5s);
  ASSERT_EQ(settle(key), DownloadState::Complete);
  EXPECT_EQ(readFile(store->folderOf(key) / "video.mp4"), kVideo);
}

// Each bad answer ends the download with its message and leaves no file.
struct BadCase {
  const char* name;
  // request counts from 0, so an answer can differ between the first try and the resume.
  std::function<Reply(const std::string& range, int request)> answer;
  const char* message;
};

class BadInputTest : public DownloadStoreTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadInputTest, EndsWithAClearMessageAndNothingOnDisk) {
  std::atomic<int> requests{0};
  TestServer server([&](const std::string&, const std::string& range) {
    return GetParam().answer(range, requests++);
  });
  store->start(item(server.url("/media/intro.mp4")));
  const auto key = itemKey("course-1", "ch1", std::nullopt);
  // A pause here is the planned cut of the first answer. The resume after it brings the mismatch
  // that must end the download.
  if (settle(key) == DownloadState::Paused) {
    loop.advance(5s);  // cases that need a resume to show
    settle(key);
  }
  ASSERT_NE(find(key), nullptr);
  EXPECT_EQ(find(key)->state, DownloadState::Failed);
  EXPECT_EQ(find(key)->message, GetParam().message);
  // The check covers the whole folder, so a leftover .part file fails it as well.
  EXPECT_FALSE(fs::exists(store->folderOf(key)));
  EXPECT_FALSE(store->playAddress(key).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BadInputTest,
    ::testing::Values(
        BadCase{"HtmlErrorPage",
                [](const std::string&, int) {
                  return Reply{.status = 200,
                               .headers = {{"Content-Type", "text/html; charset=utf-8"}},
                               .body = "<!DOCTYPE html><title>Sign in</title>"};
                },
                "The server sent a web page instead of the video. Nothing was saved."},
        BadCase{"HtmlPageCalledVideo",
                [](const std::string&, int) {
                  // The header claims a video, so the page can be recognised only from the start
                  // of the body, even after a line break and spaces.
                  return Reply{.status = 200,
                               .headers = {{"Content-Type", "video/mp4"}},
                               .body = "\n  <html><body>Service unavailable</body></html>"};
                },
                "The server sent a web page instead of the video. Nothing was saved."},
        BadCase{"OtherLengthOnResume",
                [](const std::string&, int request) {
                  if (request == 0) {
                    auto reply = fileReply(kVideo, "");
                    reply.cutAfter = 100000;
                    return reply;
                  }
                  return fileReply(kVideo + "longer", "");  // 200, another size
                },
                "The video changed on the server while it was downloading. Nothing was saved; "
                "download it again."},
        BadCase{"OtherTotalInRange",
                [](const std::string& range, int request) {
                  if (request == 0) {
                    auto reply = fileReply(kVideo, "");
                    reply.cutAfter = 100000;
                    return reply;
                  }
                  // The range is honoured this time, but the total it reports is 200000 and not
                  // 3145745. The cut at 100000 keeps the resume offset inside the shorter file, so
                  // the answer is still a valid range.
                  return fileReply(kVideo.substr(0, 200000), range);
                },
                "The video changed on the server while it was downloading. Nothing was saved; "
                "download it again."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadStoreTest, AFullDiskEndsTheDownloadWithItsMessage) {
  TestServer server(
      [](const std::string&, const std::string& range) { return fileReply(kVideo, range); });
  // The file being written is the kernel's always-full device.
  const auto key = itemKey("course-1", "ch1", std::nullopt);
  // The link has to be in place under the .part name before the start, so that the store opens the
  // device as its own file. Writes to /dev/full fail with "no space left".
  fs::create_directories(store->folderOf(key));
  fs::create_symlink("/dev/full", store->folderOf(key) / "video.mp4.part");
  store->start(item(server.url("/v.mp4")));
  ASSERT_EQ(settle(key), DownloadState::Failed);
  EXPECT_EQ(find(key)->message,
            "There is not enough free space on the disk for this download. Nothing was saved.");
  EXPECT_FALSE(fs::exists(store->folderOf(key)));
}

TEST_F(DownloadStoreTest, AnUnwritableFolderEndsTheDownloadWithItsMessage) {
  TestServer server(
      [](const std::string&, const std::string& range) { return fileReply(kVideo, range); });
  // Where the course's folder should go there is a file (file modes do not
  // stop the tests' root user).
  fs::create_directories(store->userFolder());
  // A plain file of that name makes it impossible to create the course folder beneath the
  // student's.
  std::ofstream(store->userFolder() / "course-1") << "not a folder";
  store->start(item(server.url("/v.mp4")));
  const auto key = itemKey("course-1", "ch1", std::nullopt);
  ASSERT_EQ(settle(key), DownloadState::Failed);
  EXPECT_EQ(find(key)->message, "The downloads folder cannot be written. Nothing was saved.");
  // The folder is tried before the network, so no request goes out for a download that could not
  // be stored.
  EXPECT_TRUE(server.seen().empty());
}

TEST_F(DownloadStoreTest, RefusedAddressPausesWithAHintToReopenTheLesson) {
  TestServer server([](const std::string&, const std::string&) {
    return Reply{.status = 403,
                 .headers = {{"Content-Type", "application/json"}},
                 .body = R"({"message":"expired"})"};
  });
  store->start(item(server.url("/v.mp4")));
  const auto key = itemKey("course-1", "ch1", std::nullopt);
  // The download pauses and does not fail, because a new address for the same lesson can still
  // complete it.
  ASSERT_EQ(settle(key), DownloadState::Paused);
  EXPECT_EQ(find(key)->message,
            "The video's address has expired. Open the lesson again to continue the download.");
}

TEST_F(DownloadStoreTest, CancelStopsTheTransferAndLeavesNothingBehind) {
  const auto big = pattern(8 * 1024 * 1024);
  TestServer server([&](const std::string&, const std::string& range) {
    auto reply = fileReply(big, range);
    // The slow pace keeps the transfer running long enough to be cancelled in the middle.
    reply.pace = 20ms;
    return reply;
  });
  store->start(item(server.url("/v.mp4")));
  const auto key = itemKey("course-1", "ch1", std::nullopt);
  const auto part = store->folderOf(key) / "video.mp4.part";
  // Waits until bytes are really on disk. The file may not exist at first, so its size is asked
  // for with an error code.
  ASSERT_TRUE(loop.runUntil([&] {
    std::error_code ec;
    return fs::file_size(part, ec) > 0 && !ec;
  }));
  loop.runUntil([&] { return !store->progress.peek().empty(); }, 2000ms);
  store->remove(key);
  // The entry is gone as soon as remove returns, while the files follow later.
  EXPECT_EQ(find(key), nullptr);
  // The transfer stops on its own thread; then its folder is gone.
  loop.runUntil([&] { return !fs::exists(store->folderOf(key)); });
  EXPECT_FALSE(fs::exists(store->folderOf(key)));
  EXPECT_FALSE(fs::exists(store->folderOf(key).parent_path()));  // the emptied course folder
}

TEST_F(DownloadStoreTest, ProgressShowsBytesTotalAndSpeedWhileRunning) {
  const auto big = pattern(4 * 1024 * 1024);
  TestServer server([&](const std::string&, const std::string& range) {
    auto reply = fileReply(big, range);
    reply.pace = 30ms;
    return reply;
  });
  store->start(item(server.url("/v.mp4")));
  const auto key = itemKey("course-1", "ch1", std::nullopt);
  // Progress may appear before a speed is known, so the wait is for a speed above zero.
  ASSERT_TRUE(loop.runUntil([&] {
    auto it = store->progress.peek().find(key);
    return it != store->progress.peek().end() && it->second.bytesPerSecond > 0;
  }));
  // Takes a copy, so the checks below look at one moment and not at a map that may change.
  const auto p = store->progress.peek().at(key);
  EXPECT_EQ(p.total, big.size());
  EXPECT_GT(p.bytes, 0u);
  EXPECT_GT(p.fraction, 0.0);
  EXPECT_LT(p.fraction, 1.0);
  EXPECT_EQ(find(key)->state, DownloadState::Downloading);
  store->remove(key);
}

TEST_F(DownloadStoreTest, AFewRunAtATimeAndTheRestWait) {
  const auto big = pattern(2 * 1024 * 1024);
  TestServer server([&](const std::string&, const std::string& range) {
    auto reply = fileReply(big, range);
    reply.pace = 10ms;
    return reply;
  });
  for (const char* chapter : {"a", "b", "c"}) store->start(item(server.url("/v.mp4"), chapter));
  int downloading = 0, queued = 0;
  // The loop has not run since the three starts, so start itself has already decided which two run
  // and which one waits.
  for (const auto& [key, d] : store->downloads.peek()) {
    downloading += d.state == DownloadState::Downloading;
    queued += d.state == DownloadState::Queued;
  }
  EXPECT_EQ(downloading, 2);
  EXPECT_EQ(queued, 1);
  for (const char* chapter : {"a", "b", "c"}) {
    // The waiting download has to begin by itself when a place becomes free; nothing here starts
    // it again.
    EXPECT_EQ(settle(itemKey("course-1", chapter, std::nullopt)), DownloadState::Complete);
  }
}

// ---- Access and removal -------------------------------------------------------

TEST_F(DownloadStoreTest, ExpiredAccessMakesADownloadUnplayableUnlessTheItemIsFree) {
  TestServer server([](const std::string&, const std::string& range) {
    return fileReply(kVideo.substr(0, 1000), range);
  });
  // Three items tell the rules apart: paid and free have the same end of access, and lifetime has
  // none.
  auto paid = item(server.url("/v.mp4"), "paid");
  paid.accessEnds = kNow + std::chrono::hours(1);
  auto free = item(server.url("/v.mp4"), "free");
  free.free = true;
  free.accessEnds = kNow + std::chrono::hours(1);
  auto lifetime = item(server.url("/v.mp4"), "lifetime");
  for (const auto& i : {paid, free, lifetime}) store->start(i);
  for (const auto& i : {paid, free, lifetime})
    ASSERT_EQ(settle(itemKey(i)), DownloadState::Complete);

  EXPECT_TRUE(store->playable(*find(itemKey(paid))));
  // The end itself still counts as access; one millisecond later the paid item is expired, though
  // its file is still complete.
  now = kNow + std::chrono::hours(1);  // the last moment of access
  EXPECT_TRUE(store->playable(*find(itemKey(paid))));
  now += std::chrono::milliseconds(1);
  EXPECT_TRUE(store->expired(*find(itemKey(paid))));
  EXPECT_FALSE(store->playable(*find(itemKey(paid))));
  EXPECT_FALSE(store->playAddress(itemKey(paid)).has_value());
  EXPECT_TRUE(store->playable(*find(itemKey(free))));
  EXPECT_TRUE(store->playable(*find(itemKey(lifetime))));
}

TEST_F(DownloadStoreTest, DeletesOneACourseOrAll) {
  TestServer server([](const std::string&, const std::string& range) {
    return fileReply(kVideo.substr(0, 5000), range);
  });
  auto a = item(server.url("/v.mp4"), "a");
  auto b = item(server.url("/v.mp4"), "b");
  auto c = item(server.url("/v.mp4"), "c");
  // c moves to another course, so removing course-1 has to leave it alone. The number of entries
  // goes from three to two, one and none.
  c.courseId = "course-2";
  for (const auto& i : {a, b, c}) store->start(i);
  for (const auto& i : {a, b, c}) ASSERT_EQ(settle(itemKey(i)), DownloadState::Complete);

  store->remove(itemKey(a));
  EXPECT_EQ(store->downloads.peek().size(), 2u);
  EXPECT_FALSE(fs::exists(store->folderOf(itemKey(a))));
  EXPECT_TRUE(fs::exists(store->folderOf(itemKey(b))));

  store->removeCourse("course-1");
  EXPECT_EQ(store->downloads.peek().size(), 1u);
  EXPECT_FALSE(fs::exists(store->userFolder() / "course-1"));

  store->removeAll();
  EXPECT_TRUE(store->downloads.peek().empty());
  EXPECT_FALSE(fs::exists(store->userFolder() / "course-2"));
}

TEST_F(DownloadStoreTest, EachStudentSeesOnlyTheirOwnDownloads) {
  TestServer server([](const std::string&, const std::string& range) {
    return fileReply(kVideo.substr(0, 5000), range);
  });
  store->start(item(server.url("/v.mp4")));
  // The key is made from the course and chapter, so an item with an empty address finds the same
  // download.
  ASSERT_EQ(settle(itemKey(item(""))), DownloadState::Complete);
  store->open("student-2");
  EXPECT_TRUE(store->downloads.peek().empty());
  // No student means signed out, which shows an empty list but deletes nothing, as the return of
  // student-1 shows.
  store->open(std::nullopt);
  EXPECT_TRUE(store->downloads.peek().empty());
  store->open("student-1");
  EXPECT_EQ(store->downloads.peek().size(), 1u);
}

TEST_F(DownloadStoreTest, IdentifiersCannotLeadOutOfTheFolder) {
  EXPECT_EQ(safeSegment("0b6f1c2e-aa"), "0b6f1c2e-aa");
  // A name with other characters becomes "x" followed by the hex code of each byte: 2e, 2e, 2f and
  // 78 for "../x". An empty name is left with the "x" alone, so a segment is not empty.
  EXPECT_EQ(safeSegment("../x"), "x2e2e2f78");
  EXPECT_EQ(safeSegment(""), "x");
  EXPECT_EQ(itemKey("c/1", "..", std::nullopt), "x632f31/chapter-x2e2e");
  // When there is a lesson, it takes the chapter's place in the key.
  EXPECT_EQ(itemKey("c", "ch", std::optional<std::string>("l1")), "c/lesson-l1");
}

TEST_F(DownloadStoreTest, OnlyPlainFilesAndStreamsCanBeDownloaded) {
  struct Case {
    const char* source;
    bool downloadable, stream;
  };
  // The extension is compared without regard to case and with the query left out. The file:
  // address ends in .mp4 and is still refused, so the scheme counts as well.
  for (const auto& c :
       {Case{"http://h/media/a.mp4?expires=1&signature=x", true, false},
        Case{"https://h/a.WEBM", true, false}, Case{"http://h/hls/intro.m3u8?x=1", true, true},
        Case{"http://h/manifest.mpd", false, false},
        Case{"https://www.youtube.com/watch?v=abcdefgh", false, false},
        Case{"https://vimeo.com/123", false, false}, Case{"file:///etc/passwd.mp4", false, false},
        Case{"", false, false}}) {
    EXPECT_EQ(isDownloadable(c.source), c.downloadable) << c.source;
    // isStream is asked only about addresses that can be downloaded, so the table says nothing
    // about its answer for the others.
    EXPECT_EQ(isDownloadable(c.source) && isStream(c.source), c.stream) << c.source;
  }
}

}  // namespace
}  // namespace kestrova::downloads
