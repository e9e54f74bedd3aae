/*
 * Defines how downloads lie on disk: which addresses can be kept, what their folders are called,
 * and how their records are written, read back and checked. An item's key is both its identity and
 * its path under the student's folder, so readAll() can compare a record with the place it was
 * found in. Records go through writeWhole(), which swaps in a finished file. verify() then
 * compares the listed files with the disk.
 */
#include "frontend/downloads/DownloadFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace kestrova::downloads {
namespace fs = std::filesystem;
namespace {

// Drops the query, fragment, scheme and host and lowers the case, so host/A/Clip.MP4?t=5 after a
// scheme gives "/a/clip.mp4". An address with only a host gives "/", so a dot in the host is not
// taken for an extension.
std::string pathOf(const std::string& source) {
  auto end = source.find_first_of("?#");
  auto path = source.substr(0, end);
  const auto scheme = path.find("://");
  if (scheme != std::string::npos) {
    const auto slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  std::ranges::transform(path, path.begin(), [](unsigned char c) { return std::tolower(c); });
  return path;
}

std::string extensionOfPath(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot before the last slash belongs to a folder name: "/v1.2/clip" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

// Lower case, to match what pathOf() returns. isDownloadable() and fileExtension() share this
// list.
constexpr const char* kPlainKinds[] = {"mp4", "ogg", "ogv", "webm", "mov",  "m4v",  "mp3",
                                       "m4a", "aac", "wav", "oga",  "opus", "flac", "weba"};

// Missing optionals are written as null, which readEntry() reads back as none because it accepts
// only strings there.
nlohmann::json itemJson(const DownloadItem& item) {
  return {{"courseId", item.courseId},
          {"courseTitle", item.courseTitle},
          {"chapterId", item.chapterId},
          {"lessonId", item.lessonId ? nlohmann::json(*item.lessonId) : nlohmann::json(nullptr)},
          {"title", item.title},
          {"source", item.source},
          {"free", item.free},
          {"accessEnds", item.accessEnds ? nlohmann::json(format::formatInstant(*item.accessEnds))
                                         : nlohmann::json(nullptr)}};
}

std::string text(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A download's record; nothing when it is missing or unreadable.
std::optional<DownloadEntry> readEntry(const fs::path& folder) {
  std::ifstream in(folder / kEntryFile);
  if (!in) return std::nullopt;
  std::stringstream buffer;
  buffer << in.rdbuf();
  // With exceptions turned off, broken JSON gives a discarded value, which fails the is_object()
  // test below.
  auto json = nlohmann::json::parse(buffer.str(), nullptr, false);
  if (!json.is_object() || !json.contains("item") || !json["item"].is_object()) return std::nullopt;
  const auto& i = json["item"];
  DownloadEntry entry;
  entry.item.courseId = text(i, "courseId");
  entry.item.courseTitle = text(i, "courseTitle");
  entry.item.chapterId = text(i, "chapterId");
  if (i.contains("lessonId") && i["lessonId"].is_string())
    entry.item.lessonId = text(i, "lessonId");
  entry.item.title = text(i, "title");
  entry.item.source = text(i, "source");
  entry.item.free = i.value("free", false);
  if (i.contains("accessEnds") && i["accessEnds"].is_string()) {
    entry.item.accessEnds = format::parseInstant(text(i, "accessEnds"));
  }
  entry.stream = json.value("stream", false);
  entry.complete = json.value("complete", false);
  entry.total = json.value("total", std::uint64_t{0});
  entry.playFile = text(json, "playFile");
  if (json.contains("files") && json["files"].is_array()) {
    for (const auto& f : json["files"]) {
      if (!f.is_object()) continue;
      entry.files.push_back(StoredFile{text(f, "name"), f.value("size", std::uint64_t{0})});
    }
  }
  // Both ids are needed to work out the item's key, so a record without them cannot be matched to
  // its folder.
  if (entry.item.courseId.empty() || entry.item.chapterId.empty()) return std::nullopt;
  return entry;
}

}  // namespace

bool isStream(const std::string& source) {
  return pathOf(source).ends_with(".m3u8");
}

bool isDownloadable(const std::string& source) {
  if (!source.starts_with("http://") && !source.starts_with("https://")) return false;
  if (isStream(source)) return true;
  const auto ext = extensionOfPath(pathOf(source));
  return std::ranges::find(kPlainKinds, ext) != std::end(kPlainKinds);
}

std::string fileExtension(const std::string& source) {
  const auto ext = extensionOfPath(pathOf(source));
  return std::ranges::find(kPlainKinds, ext) != std::end(kPlainKinds) ? ext : "mp4";
}

// An id that is empty, too long, starts with "-" or has other characters becomes "x" and two hex
// digits per byte, for at most the first 100 bytes: "ab/c" gives "x61622f63". Changing this
// mapping would change the keys, and readAll() would then skip folders already on disk.
std::string safeSegment(const std::string& id) {
  const bool plain = !id.empty() && id.size() <= 100 && id.front() != '-' &&
                     std::ranges::all_of(id, [](unsigned char c) {
                       return std::isalnum(c) || c == '-' || c == '_';
                     });
  if (plain) return id;
  static const char* digits = "0123456789abcdef";
  std::string hex = "x";
  for (unsigned char c : id.substr(0, 100)) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// Course "c1" with lesson "l3" gives "c1/lesson-l3"; without a lesson, chapter "ch2" gives
// "c1/chapter-ch2". The chapter id plays no part when there is a lesson.
std::string itemKey(const std::string& courseId, const std::string& chapterId,
                    const std::optional<std::string>& lessonId) {
  return safeSegment(courseId) + "/" +
         (lessonId ? "lesson-" + safeSegment(*lessonId) : "chapter-" + safeSegment(chapterId));
}

std::string itemKey(const DownloadItem& item) {
  return itemKey(item.courseId, item.chapterId, item.lessonId);
}

std::string errnoText(int error) {
  return std::strerror(error);
}

Result<void> writeWhole(const fs::path& file, const std::string& bytes) {
  // Placed beside the target so that the final rename stays within one file system and replaces
  // the old file in one step.
  const auto temporary = fs::path(file.string() + ".new");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Error{errnoText(errno), 0, "unwritable"};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before the clean-up calls, which may change errno.
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return Error{errnoText(error), 0, error == ENOSPC ? "disk-full" : "unwritable"};
    }
    done += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so that the final name does not come to stand for
  // contents still unwritten after a crash.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Error{errnoText(error), 0, error == ENOSPC ? "disk-full" : "unwritable"};
  }
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Error{errnoText(error), 0, "unwritable"};
  }
  return Ok{};
}

Result<void> writeEntry(const fs::path& folder, const DownloadEntry& entry) {
  auto files = nlohmann::json::array();
  for (const auto& f : entry.files) files.push_back({{"name", f.name}, {"size", f.size}});
  const nlohmann::json json = {{"version", 1},
                               {"item", itemJson(entry.item)},
                               {"stream", entry.stream},
                               {"complete", entry.complete},
                               {"total", entry.total},
                               {"playFile", entry.playFile},
                               {"files", std::move(files)}};
  return writeWhole(folder / kEntryFile, json.dump(1));
}

// Compares sizes, not contents. The entry must already be marked complete, so run() sets that flag
// before it calls this.
bool verify(const fs::path& folder, const DownloadEntry& entry) {
  if (!entry.complete || entry.files.empty() || entry.playFile.empty()) return false;
  bool listsPlayFile = false;
  for (const auto& f : entry.files) {
    std::error_code ec;
    const auto size = fs::file_size(folder / f.name, ec);
    if (ec || size != f.size) return false;
    // The file the player opens must be among the checked ones, or its presence would go unproved.
    listsPlayFile = listsPlayFile || f.name == entry.playFile;
  }
  return listsPlayFile;
}

std::vector<std::pair<std::string, DownloadEntry>> readAll(const fs::path& userFolder) {
  std::vector<std::pair<std::string, DownloadEntry>> out;
  std::error_code ec;
  // The tree is course folder, then item folder. Plain files such as the course record are passed
  // over, and a student folder that does not exist yet gives an empty list.
  for (const auto& course : fs::directory_iterator(userFolder, ec)) {
    if (!course.is_directory(ec)) continue;
    for (const auto& item : fs::directory_iterator(course.path(), ec)) {
      if (!item.is_directory(ec)) continue;
      auto entry = readEntry(item.path());
      if (!entry) continue;
      auto key = course.path().filename().string() + "/" + item.path().filename().string();
      // A record copied into another item's folder is not that item.
      if (key != itemKey(entry->item)) continue;
      out.emplace_back(std::move(key), std::move(*entry));
    }
  }
  // Directory order is unspecified; sorting by key gives open() the same queue order for the same
  // folders.
  std::ranges::sort(out, {}, [](const auto& p) { return p.first; });
  return out;
}

void removeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  // The folder must be an item's own folder inside a course folder, because the parent is deleted
  // as well once it holds no other directory. The course record is a plain file, so it does not
  // keep the parent alive and goes with the last download.
  const auto course = folder.parent_path();
  for (const auto& other : fs::directory_iterator(course, ec)) {
    if (other.is_directory(ec)) return;
  }
  // If the course folder could not be listed, it is left in place.
  if (!ec) fs::remove_all(course, ec);
}

}  // namespace kestrova::downloads
