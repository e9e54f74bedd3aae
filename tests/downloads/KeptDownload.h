/*
 * Lays out a completed download as a folder under the root, named by user and item key, holding a
 * dummy video and the entry that describes it. One helper builds the item and the other writes it
 * out.
 */
#pragma once

// Puts a finished download on disk as the store leaves one, so screen tests
// can start with downloads without fetching anything.

#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/downloads/DownloadFolder.h"

namespace kestrova::testing {

inline void keepDownload(const std::filesystem::path& root, const std::string& user,
                         const downloads::DownloadItem& item, std::size_t size) {
  const auto folder = root / downloads::safeSegment(user) / downloads::itemKey(item);
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of this statement, so all the bytes are in the file
  // before the entry is written. Its length must equal the total and file size recorded below.
  std::ofstream(folder / "video.mp4", std::ios::binary) << std::string(size, 'v');
  downloads::DownloadEntry entry{.item = item,
                                 .stream = false,
                                 .complete = true,
                                 .total = size,
                                 .files = {{"video.mp4", size}},
                                 .playFile = "video.mp4"};
  (void)downloads::writeEntry(folder, entry);
}

inline downloads::DownloadItem keptItem(const std::string& course, const std::string& courseTitle,
                                        const std::string& chapter, const std::string& title) {
  // No lesson id, so the item stands for the chapter itself. Chapter "ch1" gets a source ending in
  // /media/ch1.mp4.
  return downloads::DownloadItem{.courseId = course,
                                 .courseTitle = courseTitle,
                                 .chapterId = chapter,
                                 .lessonId = std::nullopt,
                                 .title = title,
                                 .source = "http://127.0.0.1:9/media/" + chapter + ".mp4",
                                 .free = false,
                                 .accessEnds = std::nullopt};
}

}  // namespace kestrova::testing
