/*
 * Keeps one student's course videos on disk and publishes their state through downloads and
 * progress. open() comes first, as start() does nothing without a user; it rebuilds entries_ and
 * queue_ from the records on disk. Keys then pass from queue_ through pump() to a run() coroutine
 * each, which fetches a plain file or an HLS stream, verifies it and gives the outcome to
 * finish(). A run's file preparation, renames and record writes go to the fetcher's I/O thread.
 * Suspended runs and timers compare generation_ to notice that the student has changed.
 */
#include "frontend/downloads/DownloadStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "frontend/downloads/HlsPlaylist.h"
#include "frontend/downloads/MediaServer.h"

namespace kestrova::downloads {
namespace fs = std::filesystem;
namespace {

constexpr auto kSampleEvery = std::chrono::milliseconds(500);
// A dropped connection is tried again after 5 s, 10 s, 20 s ... up to this many times.
constexpr int kMaxRetries = 5;
constexpr auto kFirstRetry = std::chrono::seconds(5);
constexpr std::uint64_t kMaxPlaylistBytes = 8 * 1024 * 1024;
constexpr std::string_view kDamaged = "damaged";

Error error(std::string_view code, std::string message) {
  return Error{std::move(message), 0, std::string(code)};
}

// Paused downloads keep their files; failed ones keep nothing.
bool keepsFiles(const Error& e) {
  return e.code == fetch_error::kInterrupted || e.code == fetch_error::kRefused;
}

// The student's text for why a download stopped.
std::string stopMessage(const Error& e) {
  const auto& code = e.code;
  if (code == fetch_error::kInterrupted) {
    return "The connection was lost. The download will continue where it stopped.";
  }
  if (code == fetch_error::kRefused) {
    // These three statuses are taken to mean a lapsed address, which opening the lesson again can
    // renew. Others, such as 404, get the general text with their number.
    if (e.status == 401 || e.status == 403 || e.status == 410) {
      return "The video's address has expired. Open the lesson again to continue the download.";
    }
    return "The server refused the download (error " + std::to_string(e.status) + ").";
  }
  if (code == fetch_error::kWebPage) {
    return "The server sent a web page instead of the video. Nothing was saved.";
  }
  if (code == fetch_error::kLengthChanged) {
    return "The video changed on the server while it was downloading. Nothing was saved; "
           "download it again.";
  }
  if (code == fetch_error::kDiskFull) {
    return "There is not enough free space on the disk for this download. Nothing was saved.";
  }
  if (code == fetch_error::kUnwritable) {
    return "The downloads folder cannot be written. Nothing was saved.";
  }
  if (code == playlist_error::kOtherHost) {
    return "The stream points to files on another server, so it was not downloaded.";
  }
  if (code == playlist_error::kLive) return "A live stream cannot be downloaded.";
  if (code == playlist_error::kNotPlaylist) {
    return "The stream's playlist could not be read. Nothing was saved.";
  }
  if (code == kDamaged) {
    return "Some downloaded files are missing or damaged. Resume to fetch them again.";
  }
  // Reached by the codes not matched above.
  return "The download failed. Nothing was saved.";
}

}  // namespace

DownloadStore::DownloadStore(fs::path root, Clock clock)
    : root_(std::move(root)),
      clock_(std::move(clock)),
      loop_(Loop::current()),
      server_(std::make_unique<MediaServer>(root_)) {}

DownloadStore::~DownloadStore() {
  stopAll(Stop::Pause);
  // The sampler and retry callbacks capture this, so they must not fire after the store is gone.
  if (sampler_) loop_.cancel(sampler_);
  for (auto id : retryTimers_) loop_.cancel(id);
}

// With nobody signed in the path is empty and folderOf() would be relative to the working
// directory. That is why start(), remove() and courseRecord() test user_ first.
fs::path DownloadStore::userFolder() const {
  return user_ ? root_ / safeSegment(*user_) : fs::path();
}

fs::path DownloadStore::folderOf(const std::string& key) const {
  return userFolder() / key;
}

// Each run holds its own reference to its Running, so clearing the map leaves that object alive
// until the run has seen the stop and ended.
void DownloadStore::stopAll(Stop how) {
  for (auto& [key, running] : running_) {
    running->stop = how;
    running->current->cancelled = true;
  }
  running_.clear();
}

void DownloadStore::open(std::optional<std::string> userId) {
  // Opening the same student again changes nothing, so transfers under way go on.
  if (userId == user_) return;
  stopAll(Stop::Pause);
  // Runs still suspended carry the old number and will leave the new student's queue and maps
  // alone.
  ++generation_;
  for (auto id : retryTimers_) loop_.cancel(id);
  retryTimers_.clear();
  retries_.clear();
  queue_.clear();
  entries_.clear();
  user_ = std::move(userId);
  progress.set({});
  std::map<std::string, Download> shown;
  if (user_) {
    for (auto& [key, entry] : readAll(userFolder())) {
      Download d{.item = entry.item,
                 .state = DownloadState::Complete,
                 .stream = entry.stream,
                 .size = 0,
                 .message = {}};
      const auto folder = folderOf(key);
      if (entry.complete && verify(folder, entry)) {
        d.size = entry.total;
      } else if (entry.complete) {
        // Found damaged: what is still whole is kept and the rest fetched again.
        std::fprintf(stderr, "Download incomplete on disk: %s\n", key.c_str());
        // fetchFile() uses this ".part" name as its target, so the next attempt starts from the
        // bytes already there. A stream needs no such step, since reuseOrClear() judges its files
        // one by one.
        if (!entry.stream && !entry.playFile.empty()) {
          std::error_code ec;
          fs::rename(folder / entry.playFile, folder / (entry.playFile + ".part"), ec);
        }
        entry.complete = false;
        d.state = DownloadState::Paused;
        d.message = stopMessage(error(kDamaged, ""));
      } else {
        // Stopped when the program closed or the student signed out: go on.
        d.state = DownloadState::Queued;
        queue_.push_back(key);
      }
      entries_.emplace(key, entry);
      shown.emplace(key, std::move(d));
    }
  }
  // Published before pump(), because a run marks its own download as Downloading and a later set()
  // would overwrite that.
  downloads.set(std::move(shown));
  pump();
}

void DownloadStore::start(DownloadItem item, std::optional<nlohmann::json> course) {
  if (!user_ || !isDownloadable(item.source)) return;
  const auto key = itemKey(item);
  const auto& shown = downloads.peek();
  if (auto it = shown.find(key); it != shown.end()) {
    const auto state = it->second.state;
    // Queued, running and complete downloads are left as they are, so a second request does not
    // queue the key twice.
    if (state != DownloadState::Paused && state != DownloadState::Failed) return;
  }
  if (course && course->is_object()) {
    // Without it the lesson still plays from the player's own reads.
    fetcher_.post([folder = userFolder() / safeSegment(item.courseId), text = course->dump()] {
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (!ec) (void)writeWhole(folder / kCourseFile, text);
    });
  }
  // An entry from an earlier attempt is reused, so its total and files are still there for the
  // resume.
  auto& entry = entries_[key];
  // A fresh address (signed addresses expire) and the latest access end.
  entry.stream = isStream(item.source);
  // Moved last: the key and isStream() above still needed the item.
  entry.item = std::move(item);
  retries_.erase(key);
  queue_.push_back(key);
  setState(key, DownloadState::Queued);
  pump();
}

void DownloadStore::remove(const std::string& key) {
  if (auto it = running_.find(key); it != running_.end()) {
    // The run removes what it wrote once its transfer has stopped.
    it->second->stop = Stop::Discard;
    it->second->current->cancelled = true;
    // run() keeps its own reference. When the transfer has ended, finish() sees Discard and
    // deletes the folder, and the pump() after it fills the free place.
    running_.erase(it);
  } else if (user_) {
    // Nothing is writing to a download that is not running, so its folder can go at once.
    removeFolder(folderOf(key));
  }
  std::erase(queue_, key);
  // Without an entry, setState() ignores the key, so a late call cannot bring the download back
  // into the shown map.
  entries_.erase(key);
  retries_.erase(key);
  downloads.update([&](auto& map) { map.erase(key); });
  progress.update([&](auto& map) { map.erase(key); });
}

void DownloadStore::removeCourse(const std::string& courseId) {
  // The keys are collected first because remove() changes the map being walked.
  std::vector<std::string> keys;
  for (const auto& [key, d] : downloads.peek()) {
    if (d.item.courseId == courseId) keys.push_back(key);
  }
  for (const auto& key : keys) remove(key);
}

void DownloadStore::removeAll() {
  std::vector<std::string> keys;
  for (const auto& [key, d] : downloads.peek()) keys.push_back(key);
  for (const auto& key : keys) remove(key);
}

std::optional<nlohmann::json> DownloadStore::courseRecord(const std::string& courseId) const {
  if (!user_) return std::nullopt;
  std::ifstream in(userFolder() / safeSegment(courseId) / kCourseFile);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  // Broken JSON does not throw here; it fails the is_object() test and counts as no record.
  auto json = nlohmann::json::parse(buffer.str(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  return json;
}

void DownloadStore::updateAccess(const std::string& courseId,
                                 std::optional<format::Instant> accessEnds) {
  for (auto& [key, entry] : entries_) {
    if (entry.item.courseId != courseId || entry.item.accessEnds == accessEnds) continue;
    entry.item.accessEnds = accessEnds;
    if (!running_.count(key)) (void)writeEntry(folderOf(key), entry);
    downloads.update([&](auto& map) {
      if (auto it = map.find(key); it != map.end()) it->second.item.accessEnds = accessEnds;
    });
  }
}

bool DownloadStore::expired(const Download& d) const {
  // Free items and those without an end do not expire. At the exact end time access still holds,
  // because the comparison is strict.
  return !d.item.free && d.item.accessEnds && *d.item.accessEnds < clock_();
}

bool DownloadStore::playable(const Download& d) const {
  return d.state == DownloadState::Complete && !expired(d);
}

std::optional<std::string> DownloadStore::playAddress(const std::string& key) const {
  const auto& shown = downloads.peek();
  const auto it = shown.find(key);
  const auto entry = entries_.find(key);
  if (it == shown.end() || entry == entries_.end() || !playable(it->second)) return std::nullopt;
  // The server was given root_, so the path starts with the student's segment, as in
  // "u1/c1/lesson-l3/video.mp4". playable() requires Complete, which implies that someone is
  // signed in.
  return server_->address(safeSegment(*user_) + "/" + key + "/" + entry->second.playFile);
}

void DownloadStore::setState(const std::string& key, DownloadState state, std::string message,
                             std::optional<std::uint64_t> size) {
  const auto entry = entries_.find(key);
  if (entry == entries_.end()) return;
  downloads.update([&](auto& map) {
    auto& d = map[key];
    d.item = entry->second.item;
    d.stream = entry->second.stream;
    d.state = state;
    d.message = std::move(message);
    // Without a size argument the size shown before is kept.
    if (size) d.size = *size;
  });
}

void DownloadStore::pump() {
  while (running_.size() < kMaxRunning && !queue_.empty()) {
    const auto key = queue_.front();
    queue_.erase(queue_.begin());
    // Skips keys that were removed while waiting or are already running. They have left the queue
    // by now, so the loop still comes to an end.
    if (!entries_.count(key) || running_.count(key)) continue;
    auto running = std::make_shared<Running>();
    // Gives sample() a starting time, so that the first speed is measured from the start of the
    // run.
    running->sampledAt = loop_.now();
    running_.emplace(key, running);
    work_.spawn(run(key, running, generation_));
  }
  // One timer serves all runs. sample() cancels it and resets sampler_ once nothing is running.
  if (!running_.empty() && !sampler_) {
    sampler_ = loop_.setInterval(kSampleEvery, [this] { sample(); });
  }
}

Task<void> DownloadStore::run(std::string key, std::shared_ptr<Running> running,
                              std::uint64_t generation) {
  // The run works on its own copy, because entries_ may lose this key while it is suspended.
  DownloadEntry entry = entries_.at(key);
  // Written to disk by the prepare step before any fetching, so a download cut off by the program
  // closing is found incomplete and queued again by open().
  entry.complete = false;
  // Worked out before the first await, since folderOf() depends on user_ and open() may change
  // that meanwhile.
  const auto folder = folderOf(key);
  setState(key, DownloadState::Downloading);
  auto prepare = fetcher_.onIoThread([folder, entry, root = root_]() -> Result<void> {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      return error(fetch_error::kUnwritable,
                   "cannot create " + folder.string() + ": " + ec.message());
    }
    // Leaves the root folder to its owner alone. A failure here is ignored and does not stop the
    // download.
    fs::permissions(root, fs::perms::owner_all, ec);
    return writeEntry(folder, entry);
  });
  auto outcome = co_await std::move(prepare);
  if (outcome && entry.stream) {
    outcome = co_await fetchStream(folder, entry, running);
  } else if (outcome) {
    outcome = co_await fetchFile(folder, entry, running);
  }
  if (outcome) {
    // verify() rejects an entry that is not marked complete, so the flag is set first, but it
    // reaches the disk only when the check has passed.
    entry.complete = true;
    auto record = fetcher_.onIoThread([folder, entry]() -> Result<void> {
      if (!verify(folder, entry)) return error(kDamaged, "verification failed");
      return writeEntry(folder, entry);
    });
    outcome = co_await std::move(record);
  }
  // After remove() and a new start(), the key may belong to another run, so only this run's own
  // place is given up.
  if (auto it = running_.find(key); it != running_.end() && it->second == running) {
    running_.erase(it);
  }
  if (generation != generation_) {
    // Another student signed in meanwhile: only tidy up.
    if (running->stop == Stop::Discard) removeFolder(folder);
    co_return;
  }
  finish(key, folder, std::move(entry), running->stop, outcome);
  pump();
}

void DownloadStore::finish(const std::string& key, const fs::path& folder, DownloadEntry entry,
                           Stop stop, const Result<void>& outcome) {
  progress.update([&](auto& map) { map.erase(key); });
  // Checked before the outcome, so a removal that comes just as the transfer succeeds still
  // deletes the files.
  if (stop == Stop::Discard) {
    removeFolder(folder);
    return;
  }
  if (outcome) {
    entries_[key] = entry;
    retries_.erase(key);
    setState(key, DownloadState::Complete, {}, entry.total);
    return;
  }
  const auto& e = outcome.error();
  // The size shown for a stopped download is whatever its folder holds, partial files and the
  // record included.
  std::uint64_t onDisk = 0;
  std::error_code ec;
  for (const auto& file : fs::recursive_directory_iterator(folder, ec)) {
    if (file.is_regular_file(ec)) onDisk += file.file_size(ec);
  }
  if (stop == Stop::Pause || keepsFiles(e)) {
    if (stop != Stop::Pause) {
      std::fprintf(stderr, "Download paused: %s: %s\n", key.c_str(), e.message.c_str());
    }
    entries_[key] = entry;
    // The size learnt, for the resume's check.
    fetcher_.post([folder, entry] { (void)writeEntry(folder, entry); });
    setState(key, DownloadState::Paused, stop == Stop::Pause ? "" : stopMessage(e), onDisk);
    // Only a lost connection is tried again by itself. A refused download waits for start(), which
    // can bring a new address.
    if (e.code == fetch_error::kInterrupted && stop == Stop::None) retryLater(key);
    return;
  }
  std::fprintf(stderr, "Download failed: %s: %s\n", key.c_str(), e.message.c_str());
  // The entry stays in entries_, so setState() can show the failure and start() can begin again.
  removeFolder(folder);
  setState(key, DownloadState::Failed, stopMessage(e), 0);
}

void DownloadStore::retryLater(const std::string& key) {
  const int attempt = retries_[key]++;
  if (attempt >= kMaxRetries) return;
  // attempt runs from 0 to 4, so the waits are 5, 10, 20, 40 and 80 seconds. After that the
  // download stays Paused until start() clears the count.
  const auto delay = std::chrono::duration_cast<Loop::Duration>(kFirstRetry * (1 << attempt));
  retryTimers_.push_back(loop_.setTimeout(delay, [this, key, generation = generation_] {
    if (generation != generation_) return;
    const auto& shown = downloads.peek();
    const auto it = shown.find(key);
    // The student may have removed or restarted the download during the wait; only one that is
    // still paused goes back into the queue.
    if (it == shown.end() || it->second.state != DownloadState::Paused) return;
    queue_.push_back(key);
    // The old message is passed on so that the reason for the stop stays visible while the
    // download waits its turn.
    setState(key, DownloadState::Queued, it->second.message);
    pump();
  }));
}

namespace {

// Disk work of the stream fetch, run on the fetcher's I/O thread. A file
// that cannot be removed shows when it is written again.
Result<void> removeFile(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  return Ok{};
}

// A file that cannot be opened gives an empty string, not an error.
std::string readWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Whether `target` is a file kept from an earlier run that still has its
// size; any other copy of it is removed before it is fetched again.
Result<void> reuseOrClear(const fs::path& target, std::optional<std::uint64_t> keptSize,
                          bool& reused) {
  std::error_code ec;
  const auto size = fs::file_size(target, ec);
  // With 5000 bytes recorded and 4096 on disk the file is fetched again, as is one that is missing
  // or was never recorded.
  reused = !ec && keptSize && *keptSize == size;
  if (!reused) return removeFile(target);
  return Ok{};
}

}  // namespace

// entry refers to the copy inside run(), which stays alive because run() awaits this task. Changes
// made here are therefore what finish() receives.
Task<Result<void>> DownloadStore::fetchFile(fs::path folder, DownloadEntry& entry,
                                            std::shared_ptr<Running> running) {
  const auto name = "video." + fileExtension(entry.item.source);
  FetchRequest request{.url = entry.item.source,
                       .file = folder / (name + ".part"),
                       .knownSize = entry.total ? std::optional(entry.total) : std::nullopt};
  auto fetched = co_await fetcher_.fetch(std::move(request), running->current);
  if (!fetched) {
    // The size learnt is kept even on failure: finish() stores the entry, and the next attempt
    // passes it as knownSize. Zero means that the size is not known.
    if (const auto expected = running->current->expected.load()) entry.total = expected;
    co_return fetched.error();
  }
  auto rename = fetcher_.onIoThread([folder, name]() -> Result<void> {
    std::error_code ec;
    fs::rename(folder / (name + ".part"), folder / name, ec);
    if (ec) return error(fetch_error::kUnwritable, ec.message());
    return Ok{};
  });
  auto renamed = co_await std::move(rename);
  CO_TRY(renamed);
  // Set only after the rename, so the entry lists the file under the name it now has.
  entry.total = fetched->size;
  entry.files = {StoredFile{name, fetched->size}};
  entry.playFile = name;
  co_return Ok{};
}

Task<Result<DownloadStore::PlaylistText>> DownloadStore::fetchPlaylist(
    fs::path folder, std::string url, std::shared_ptr<Running> running) {
  const auto file = folder / "playlist.part";
  // Always read whole: a playlist is small and may have changed.
  auto clear = fetcher_.onIoThread([file] { return removeFile(file); });
  auto cleared = co_await std::move(clear);
  CO_TRY(cleared);
  // Each transfer of a stream gets a new control, so the received and expected counts belong to
  // one file at a time.
  running->current = std::make_shared<FetchControl>();
  FetchRequest request{.url = std::move(url), .file = file, .knownSize = std::nullopt};
  auto fetched = co_await fetcher_.fetch(std::move(request), running->current);
  CO_TRY(fetched);
  auto text = std::make_shared<std::string>();
  // A playlist above the limit is not read into memory: its text stays empty and the file is
  // removed all the same.
  auto read = fetcher_.onIoThread([file, text, whole = fetched->size <= kMaxPlaylistBytes] {
    if (whole) *text = readWhole(file);
    return removeFile(file);
  });
  auto taken = co_await std::move(read);
  CO_TRY(taken);
  co_return PlaylistText{std::move(*text), fetched->finalUrl};
}

Task<Result<void>> DownloadStore::fetchStream(fs::path folder, DownloadEntry& entry,
                                              std::shared_ptr<Running> running) {
  auto playlist = co_await fetchPlaylist(folder, entry.item.source, running);
  CO_TRY(playlist);
  // A master playlist lists renditions instead of media, so one is chosen and its own playlist
  // takes the place of the first.
  if (isMasterPlaylist(playlist->text)) {
    auto rendition = chooseRendition(playlist->text, playlist->url);
    CO_TRY(rendition);
    playlist = co_await fetchPlaylist(folder, rendition.value(), running);
    CO_TRY(playlist);
  }
  auto local = localPlaylist(playlist->text, playlist->url);
  CO_TRY(local);

  // Files kept from an earlier run count when they still have their size.
  std::map<std::string, std::uint64_t> kept;
  for (const auto& f : entry.files) kept[f.name] = f.size;
  // The list is rebuilt from what this run finds or fetches, so files the playlist no longer names
  // drop out of the record.
  entry.files.clear();
  // The extra one stands for the local playlist written at the end, so the fraction stays below 1
  // until the run is over.
  running->totalFiles = local->files.size() + 1;
  running->doneBytes = 0;
  running->doneFiles = 0;
  for (const auto& file : local->files) {
    // The stop reason lives on Running and outlasts the control of a single file, so it is looked
    // at before each one.
    if (running->stop != Stop::None) co_return error(fetch_error::kCancelled, "cancelled");
    const auto target = folder / file.name;
    const auto keptSize = kept.contains(file.name) ? std::optional(kept[file.name]) : std::nullopt;
    // Shared between this coroutine and the I/O closure that fills it in, so the flag lives as
    // long as either needs it.
    auto reused = std::make_shared<bool>(false);
    auto look = fetcher_.onIoThread(
        [target, keptSize, reused] { return reuseOrClear(target, keptSize, *reused); });
    auto looked = co_await std::move(look);
    CO_TRY(looked);
    if (*reused) {
      entry.files.push_back(StoredFile{file.name, *keptSize});
    } else {
      running->current = std::make_shared<FetchControl>();
      FetchRequest request{
          .url = file.url, .file = folder / (file.name + ".part"), .knownSize = std::nullopt};
      auto fetched = co_await fetcher_.fetch(std::move(request), running->current);
      CO_TRY(fetched);
      entry.files.push_back(StoredFile{file.name, fetched->size});
      // Recorded as it goes, so a resume after the program closed keeps it.
      auto keep = fetcher_.onIoThread([folder, name = file.name, entry]() -> Result<void> {
        std::error_code ec;
        fs::rename(folder / (name + ".part"), folder / name, ec);
        if (ec) return error(fetch_error::kUnwritable, ec.message());
        return writeEntry(folder, entry);
      });
      // The closure above holds a copy of the entry, so the I/O thread does not touch the one this
      // coroutine goes on changing.
      auto saved = co_await std::move(keep);
      CO_TRY(saved);
    }
    running->doneBytes += entry.files.back().size;
    ++running->doneFiles;
  }
  // Written after the media files, so the playlist the player opens appears only once the files it
  // names are there.
  const auto index = std::string("index.m3u8");
  auto write = fetcher_.onIoThread(
      [file = folder / index, text = local->text] { return writeWhole(file, text); });
  auto written = co_await std::move(write);
  CO_TRY(written);
  entry.files.push_back(StoredFile{index, local->text.size()});
  entry.playFile = index;
  // Counted afresh with the local playlist included: files of 3000 and 2000 bytes and a playlist
  // of 150 make 5150.
  entry.total = 0;
  for (const auto& f : entry.files) entry.total += f.size;
  co_return Ok{};
}

void DownloadStore::sample() {
  if (running_.empty()) {
    loop_.cancel(sampler_);
    sampler_ = 0;
    return;
  }
  const auto now = loop_.now();
  std::map<std::string, DownloadProgress> shown;
  for (auto& [key, r] : running_) {
    const auto received = r->current->received.load();
    const auto expected = r->current->expected.load();
    const auto bytes = r->doneBytes + received;
    const double seconds = std::chrono::duration<double>(now - r->sampledAt).count();
    if (seconds > 0) {
      // The count can fall when a new transfer starts; treating that as 0 keeps the unsigned
      // subtraction from wrapping round.
      const double instant =
          bytes > r->sampledBytes ? static_cast<double>(bytes - r->sampledBytes) / seconds : 0;
      // Smooths the shown speed: after 1000 bytes a second, a sample of 2000 gives 600 + 800 =
      // 1400. The first sample is taken as it is.
      r->speed = r->speed > 0 ? 0.6 * r->speed + 0.4 * instant : instant;
    }
    r->sampledBytes = bytes;
    r->sampledAt = now;
    const double within =
        expected ? static_cast<double>(received) / static_cast<double>(expected) : 0;
    DownloadProgress p{.bytes = bytes, .total = 0, .fraction = 0, .bytesPerSecond = r->speed};
    // Relies on each running key having an entry: pump() starts only such keys, and remove() and
    // open() drop both together.
    const auto& entry = entries_.at(key);
    if (entry.stream) {
      // A stream's full size is not known in advance, so progress counts files: with 9 media
      // files, 4 done and half of the fifth give 4.5 / 10 = 0.45.
      p.fraction =
          (static_cast<double>(r->doneFiles) + within) / static_cast<double>(r->totalFiles);
    } else {
      p.total = expected;
      p.fraction = within;
    }
    p.fraction = std::clamp(p.fraction, 0.0, 1.0);
    shown.emplace(key, p);
  }
  progress.set(std::move(shown));
}

}  // namespace kestrova::downloads
