/*
 * Flattens a course into one ordered list of playable items and answers questions about it: which
 * item to open, what lies before and after, and how to find an item by ids. Other functions refer
 * to items by their index in that list. The playlist holds pointers into the course's own records,
 * so the course must outlive it and its chapters and lessons must not be moved. The remaining
 * functions make the short texts and figures shown around the list.
 */
#include "frontend/screens/learning/Playlist.h"

#include <algorithm>
#include <cctype>

namespace kestrova::learning {
namespace {

// Sorts pointers, leaving the records where they are. A missing position counts as 0, and records
// with equal positions keep their given order.
template <class T>
std::vector<const T*> byPosition(const std::vector<T>& records) {
  std::vector<const T*> sorted;
  sorted.reserve(records.size());
  for (const T& record : records) sorted.push_back(&record);
  std::stable_sort(sorted.begin(), sorted.end(), [](const T* a, const T* b) {
    return a->position.value_or(0) < b->position.value_or(0);
  });
  return sorted;
}

// The first `count` characters of UTF-8 text, never cutting one in half.
std::string firstCharacters(const std::string& text, std::size_t count) {
  // `end` counts bytes and `seen` characters. After each first byte the continuation bytes
  // (10xxxxxx) are taken along, so four characters of "José" end at byte 5.
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

// `word` must be given in lower case, as only the text is lowered.
bool containsIgnoringCase(const Text& text, std::string_view word) {
  if (!text) return false;
  auto lower = *text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find(word) != std::string::npos;
}

}  // namespace

Playlist buildPlaylist(const Course* course) {
  Playlist playlist;
  if (!course) return playlist;
  for (const Chapter* chapter : byPosition(course->chapters)) {
    PlaylistChapter entry{chapter, byPosition(chapter->lessons), false};
    // A chapter without lessons gets an item even without a video, so it still appears in the
    // list. With a video and two lessons a chapter gives three items, without the video two.
    entry.hasOwnItem =
        entry.lessons.empty() || (chapter->video_url && !chapter->video_url->empty());
    // A null lesson marks the chapter's own item; `find` relies on this.
    if (entry.hasOwnItem) playlist.items.push_back({chapter, nullptr});
    for (const Lesson* lesson : entry.lessons) playlist.items.push_back({chapter, lesson});
    // Must follow the loop above, because the move takes the lessons out of `entry`.
    playlist.chapters.push_back(std::move(entry));
  }
  return playlist;
}

std::optional<std::size_t> itemToOpen(const Playlist& playlist,
                                      const std::optional<ResumeItem>& lastPlayed,
                                      const std::vector<std::string>& completedChapters,
                                      const std::function<bool(const PlaylistItem&)>& mayPlay) {
  if (lastPlayed) {
    const auto last = playlist.find(lastPlayed->chapterId, lastPlayed->lessonId);
    // The last played item wins even when its chapter is completed.
    if (last && mayPlay(playlist.items[*last])) return last;
  }
  // Completion is known per chapter, so all lessons of a completed chapter are passed over
  // together.
  auto completed = [&](const PlaylistItem& item) {
    return std::find(completedChapters.begin(), completedChapters.end(), item.chapter->id) !=
           completedChapters.end();
  };
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < playlist.items.size(); ++i) {
    const PlaylistItem& item = playlist.items[i];
    if (!mayPlay(item)) continue;
    if (!completed(item)) return i;
    // Remembered for the case that every playable item is completed; the result is empty only if
    // nothing may be played.
    if (!first) first = i;
  }
  return first;
}

std::optional<std::size_t> Playlist::find(const std::string& chapterId,
                                          const std::optional<std::string>& lessonId) const {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PlaylistItem& item = items[i];
    // With a lesson id the chapter id is not compared. Without one, only a chapter's own item
    // matches, so a chapter listed through its lessons alone is not found.
    if (lessonId ? item.lesson && item.lesson->id == *lessonId
                 : !item.lesson && item.chapter->id == chapterId) {
      return i;
    }
  }
  return std::nullopt;
}

// Searches the chapters and not the items, so it also finds chapters that have no item of their
// own.
const Chapter* Playlist::chapterById(const std::string& chapterId) const {
  for (const PlaylistChapter& entry : chapters) {
    if (entry.chapter->id == chapterId) return entry.chapter;
  }
  return nullptr;
}

Neighbours neighboursOf(const Playlist& playlist, const std::string* currentChapterId,
                        const std::optional<std::string>& selectedLessonId) {
  Neighbours out;
  if (currentChapterId) out.current = playlist.find(*currentChapterId, selectedLessonId);
  if (!out.current) {
    // With no current item, next leads to the start of the list and there is no previous.
    if (!playlist.items.empty()) out.next = 0;
    return out;
  }
  if (*out.current > 0) out.previous = *out.current - 1;
  if (*out.current + 1 < playlist.items.size()) out.next = *out.current + 1;
  return out;
}

std::string playlistDurationText(const Integer& seconds) {
  if (!seconds || *seconds <= 0) return "Video";
  // 125 seconds give "2m 5s"; hours are not split off, so 3600 gives "60m 0s".
  return std::to_string(*seconds / 60) + "m " + std::to_string(*seconds % 60) + "s";
}

int completionPercent(std::size_t done, std::size_t total) {
  if (total == 0) return 0;
  // Whole numbers only: (200·done + total) / (2·total) rounds halves upward.
  return static_cast<int>((200 * done + total) / (2 * total));
}

// Phone, then "@", then up to five characters of the name: "555" and "Marina" give "555 @Marin".
// Without a name the part of the email before its "@" is used, and with none of the three only "@"
// remains.
std::string watermarkText(const Text& phone, const Text& name, const Text& email) {
  std::string text;
  if (phone && !phone->empty()) text = *phone + " ";
  text += "@";
  if (name && !name->empty()) {
    text += firstCharacters(*name, 5);
  } else if (email) {
    text += firstCharacters(email->substr(0, email->find('@')), 5);
  }
  return text;
}

// Goes by wording alone: "Assignment 2" in either the title or the name is enough, and a missing
// text does not match.
bool offersDownload(const Attachment& attachment) {
  return containsIgnoringCase(attachment.title, "assignment") ||
         containsIgnoringCase(attachment.name, "assignment");
}

}  // namespace kestrova::learning
