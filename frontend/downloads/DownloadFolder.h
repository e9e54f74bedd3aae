#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontend/format/Instant.h"
#include "frontend/runtime/Result.h"

namespace kestrova::downloads {

// One chapter's or lesson's video that a student asked to keep on disk.
struct DownloadItem {
  std::string courseId, courseTitle;
  std::string chapterId;
  std::optional<std::string> lessonId;
  std::string title;
  std::string source;  // the video's address
  // A demo chapter or free lesson plays without an enrolment.
  bool free = false;
  // When the student's access to the course ends; none: it does not.
  std::optional<format::Instant> accessEnds;
  bool operator==(const DownloadItem&) const = default;
};

// A file of a download that is complete on disk.
struct StoredFile {
  std::string name;
  std::uint64_t size = 0;
  bool operator==(const StoredFile&) const = default;
};

// What a download's folder records about it (entry.json).
struct DownloadEntry {
  DownloadItem item;
  bool stream = false;  // an HLS stream rather than one file
  bool complete = false;
  std::uint64_t total = 0;  // the whole size once known (a file's, or a stream's when complete)
  std::vector<StoredFile> files;  // complete files, for verification
  std::string playFile;           // the file a player opens, when complete
  bool operator==(const DownloadEntry&) const = default;
};

// Whether an address names something a download can keep: an HLS playlist
// or a plain video or audio file (streams of other kinds and the players of
// outside services cannot be stored).
bool isDownloadable(const std::string& source);
bool isStream(const std::string& source);
// The extension a plain file keeps on disk ("mp4" when its address has none).
std::string fileExtension(const std::string& source);

// A name that is safe as one path segment: identifiers the backend issues
// are kept as they are when they are plain, and written in hexadecimal
// otherwise, so no identifier can lead out of the downloads folder.
std::string safeSegment(const std::string& id);

// The key of a chapter's or lesson's download: "<course>/<chapter|lesson>-<id>",
// which is also its folder under the student's folder.
std::string itemKey(const std::string& courseId, const std::string& chapterId,
                    const std::optional<std::string>& lessonId);
std::string itemKey(const DownloadItem& item);

inline constexpr const char* kEntryFile = "entry.json";
// Beside a course's downloads: the course record the player read.
inline constexpr const char* kCourseFile = "course.json";

// Writes a download's record, replacing the file whole.
Result<void> writeEntry(const std::filesystem::path& folder, const DownloadEntry& entry);

// Writes `bytes` as `file`, whole or not at all (temporary file, fsync, rename).
Result<void> writeWhole(const std::filesystem::path& file, const std::string& bytes);

// Whether every file a complete download lists is there with its size.
bool verify(const std::filesystem::path& folder, const DownloadEntry& entry);

// Every download record under a student's folder, with the key of each.
std::vector<std::pair<std::string, DownloadEntry>> readAll(const std::filesystem::path& userFolder);

// Removes a download's folder, and its course folder when no other download is left in it.
void removeFolder(const std::filesystem::path& folder);

// A plain description of a file system error, for the log and messages.
std::string errnoText(int error);

}  // namespace kestrova::downloads
