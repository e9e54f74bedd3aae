#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frontend/downloads/DownloadFolder.h"
#include "frontend/downloads/Fetcher.h"
#include "frontend/runtime/Loop.h"
#include "frontend/runtime/Scope.h"
#include "frontend/runtime/Store.h"

namespace kestrova::downloads {

class MediaServer;

enum class DownloadState { Queued, Downloading, Paused, Failed, Complete };

// A download as the screens show it.
struct Download {
  DownloadItem item;
  DownloadState state = DownloadState::Queued;
  bool stream = false;
  std::uint64_t size = 0;  // bytes on disk (complete: the whole download)
  std::string message;     // why it paused or failed
  bool operator==(const Download&) const = default;
};

// How far a running download is; sampled twice a second.
struct DownloadProgress {
  std::uint64_t bytes = 0;
  std::uint64_t total = 0;  // 0 while unknown (streams learn it at the end)
  double fraction = 0;      // 0 to 1
  double bytesPerSecond = 0;
  bool operator==(const DownloadProgress&) const = default;
};

// The signed-in student's downloaded lessons: kept in the per-user data
// folder, one folder per student, course and item. Downloads run a few at a
// time on the fetcher's I/O thread; an interrupted one keeps what it has and
// goes on from there (by HTTP range) when it resumes, which it does by itself
// after a dropped connection and when the student signs in again. A
// download counts only once every file is on disk with its size.
class DownloadStore : public Store {
 public:
  using Clock = std::function<format::Instant()>;
  static constexpr std::size_t kMaxRunning = 2;

  // `root` is the folder that holds every student's downloads.
  explicit DownloadStore(std::filesystem::path root, Clock clock = format::nowInstant);
  ~DownloadStore() override;

  Field<std::map<std::string, Download>> downloads{this, {}};  // by item key
  Field<std::map<std::string, DownloadProgress>> progress{this, {}};

  // Shows the downloads of `userId` (none: signed out). Running downloads of
  // the previous student stop and are kept for that student's next sign-in.
  void open(std::optional<std::string> userId);
  const std::optional<std::string>& user() const { return user_; }

  // Starts (or resumes) the download of an item; nothing when it is already
  // complete, queued or running. `course` is the course record as the player
  // read it, kept beside the downloads so the lessons still find their
  // playlist when the backend cannot be reached.
  void start(DownloadItem item, std::optional<nlohmann::json> course = std::nullopt);
  std::optional<nlohmann::json> courseRecord(const std::string& courseId) const;
  // The student's access to a course ends at another time now (a renewal,
  // or a fresher enrolment record).
  void updateAccess(const std::string& courseId, std::optional<format::Instant> accessEnds);
  // Stops a download and removes everything it wrote; the same for a
  // complete one.
  void remove(const std::string& key);
  void removeCourse(const std::string& courseId);
  void removeAll();

  // Whether a download may be played now: complete, and a free item or one
  // whose access has not ended.
  bool playable(const Download& download) const;
  bool expired(const Download& download) const;
  // The loopback address a player opens for a playable download.
  std::optional<std::string> playAddress(const std::string& key) const;

  // The student's folder of downloads.
  std::filesystem::path userFolder() const;
  std::filesystem::path folderOf(const std::string& key) const;

 private:
  enum class Stop { None, Pause, Discard };
  struct Running {
    std::shared_ptr<FetchControl> current = std::make_shared<FetchControl>();
    Stop stop = Stop::None;
    std::uint64_t doneBytes = 0;  // files of a stream already complete
    std::size_t doneFiles = 0, totalFiles = 1;
    std::uint64_t sampledBytes = 0;
    Loop::Clock::time_point sampledAt{};
    double speed = 0;
  };

  void pump();
  Task<void> run(std::string key, std::shared_ptr<Running> running, std::uint64_t generation);
  Task<Result<void>> fetchFile(std::filesystem::path folder, DownloadEntry& entry,
                               std::shared_ptr<Running> running);
  Task<Result<void>> fetchStream(std::filesystem::path folder, DownloadEntry& entry,
                                 std::shared_ptr<Running> running);
  struct PlaylistText {
    std::string text;
    std::string url;  // where it came from, after redirects
  };
  Task<Result<PlaylistText>> fetchPlaylist(std::filesystem::path folder, std::string url,
                                           std::shared_ptr<Running> running);
  void finish(const std::string& key, const std::filesystem::path& folder, DownloadEntry entry,
              Stop stop, const Result<void>& outcome);
  void setState(const std::string& key, DownloadState state, std::string message = {},
                std::optional<std::uint64_t> size = std::nullopt);
  void stopAll(Stop how);
  void sample();
  void retryLater(const std::string& key);

  std::filesystem::path root_;
  Clock clock_;
  Loop& loop_;
  std::optional<std::string> user_;
  std::uint64_t generation_ = 0;  // a new student: older runs only clean up
  std::map<std::string, DownloadEntry> entries_;
  std::vector<std::string> queue_;
  std::map<std::string, std::shared_ptr<Running>> running_;
  std::map<std::string, int> retries_;
  TimerId sampler_ = 0;
  std::vector<TimerId> retryTimers_;
  std::unique_ptr<MediaServer> server_;
  Fetcher fetcher_;
  Scope work_;
};

}  // namespace kestrova::downloads
