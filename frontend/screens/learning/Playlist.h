#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontend/backend/Records.h"
#include "frontend/screens/learning/ResumePoints.h"

namespace kestrova::learning {

// One playable entry of a course: a chapter's own video, or one of its lessons.
struct PlaylistItem {
  const Chapter* chapter = nullptr;
  const Lesson* lesson = nullptr;  // none: the chapter's own video

  bool isLesson() const { return lesson != nullptr; }
  // Playable without access: a demo chapter's own video, or a free lesson.
  bool isFree() const { return lesson ? lesson->is_free : chapter->is_demo; }
  const Text& videoUrl() const { return lesson ? lesson->video_url : chapter->video_url; }
};

// A chapter of the course in playlist order, with its lessons in order.
struct PlaylistChapter {
  const Chapter* chapter = nullptr;
  std::vector<const Lesson*> lessons;
  // Whether the chapter's own video is an item (no lessons, or a video of its own).
  bool hasOwnItem = false;
};

// The course flattened into one ordered list. It points into the course
// record it was built from, which must outlive it.
struct Playlist {
  std::vector<PlaylistChapter> chapters;
  std::vector<PlaylistItem> items;

  // The item of that lesson, or of the chapter's own video when no lesson is given.
  std::optional<std::size_t> find(const std::string& chapterId,
                                  const std::optional<std::string>& lessonId) const;
  const Chapter* chapterById(const std::string& chapterId) const;
};

// Chapters and their lessons sorted by position (a missing one counts as 0,
// ties keep the backend's order); no course gives an empty playlist.
Playlist buildPlaylist(const Course* course);

// Where the student is in the playlist: the current item and its neighbours.
// Without a current item, next is the first item.
struct Neighbours {
  std::optional<std::size_t> current, previous, next;
};
Neighbours neighboursOf(const Playlist& playlist, const std::string* currentChapterId,
                        const std::optional<std::string>& selectedLessonId);

// The item to open when the course is opened without one: the item played
// last, else the first of a chapter not completed, else the first; only
// items the student may play count. None when no item may be played.
std::optional<std::size_t> itemToOpen(const Playlist& playlist,
                                      const std::optional<ResumeItem>& lastPlayed,
                                      const std::vector<std::string>& completedChapters,
                                      const std::function<bool(const PlaylistItem&)>& mayPlay);

// "{m}m {s}s" for a duration in seconds; "Video" when missing or zero.
std::string playlistDurationText(const Integer& seconds);

// Completed chapters as a whole percentage of all chapters, halves upward; 0 without chapters.
int completionPercent(std::size_t done, std::size_t total);

// The line laid over the video: "{phone} @{first five of name or e-mail local part}".
std::string watermarkText(const Text& phone, const Text& name, const Text& email);

// Whether an attachment offers "Download": its title or name mentions an assignment.
bool offersDownload(const Attachment& attachment);

}  // namespace kestrova::learning
