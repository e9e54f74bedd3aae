/*
 * Shows the downloads that match the search, grouped under their courses. render takes a filtered
 * snapshot of the store through downloadedCourses, and course and row turn it into sections and
 * list entries. Clicks go back to the store: deleting one lesson acts at once, while the two
 * larger deletions run as coroutines that ask first. Playing hands the lesson's ids, and its saved
 * chapter if there is one, to the player route. Without a store render stops at a short message,
 * so the other methods use app_.downloads unchecked.
 */
#include "frontend/screens/catalog/MyCoursesDownloads.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "frontend/downloads/ByteSize.h"
#include "frontend/format/LowerCase.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/catalog/CourseListModel.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {

using downloads::byteSize;
using downloads::Download;
using downloads::DownloadState;

namespace {

// The downloads grouped by course (courses and items by title), keeping
// those whose lesson or course title holds `search` (letter case aside).
std::vector<DownloadedCourse> downloadedCourses(const downloads::DownloadStore& store,
                                                std::string_view search) {
  // An empty search matches everything, because find locates an empty string at position 0 of any
  // title.
  const auto wanted = format::lowerCase(search);
  // Grouping goes by course id, so two courses with the same title stay apart. The map's id order
  // also settles the order of equal titles in the stable sort at the end.
  std::map<std::string, DownloadedCourse> byCourse;
  for (const auto& [key, d] : store.downloads.peek()) {
    const auto& item = d.item;
    if (format::lowerCase(item.title).find(wanted) == std::string::npos &&
        format::lowerCase(item.courseTitle).find(wanted) == std::string::npos) {
      continue;
    }
    auto& course = byCourse[item.courseId];
    course.courseId = item.courseId;
    // The first non-empty course title found for the id names the group; later items do not
    // replace it.
    if (course.title.empty()) course.title = item.courseTitle;
    course.size += d.size;
    // One expired item is enough to mark the course as expired, even if its other items still
    // play.
    course.expired = course.expired || store.expired(d);
    course.items.emplace_back(key, d);
  }
  std::vector<DownloadedCourse> out;
  for (auto& [id, course] : byCourse) {
    // Titles are compared in lower case, so "algebra" sorts before "Biology". Equal titles keep
    // the order in which the store listed them.
    std::ranges::stable_sort(course.items, {},
                             [](const auto& p) { return format::lowerCase(p.second.item.title); });
    out.push_back(std::move(course));
  }
  std::ranges::stable_sort(out, {},
                           [](const DownloadedCourse& c) { return format::lowerCase(c.title); });
  return out;
}

}  // namespace

Element MyCoursesDownloads::render() {
  auto* store = app_.downloads;
  if (!store) return p().cls("dl-empty").text("Downloads are not available here.");
  (void)store->downloads();
  // The result is a local copy of the matching downloads. The Element handlers built from it
  // outlive this call, so they must capture values and not references into it.
  const auto courses = downloadedCourses(*store, search_);
  if (courses.empty()) {
    return p()
        .cls("dl-empty")
        .text(search_.empty()
                  ? "No downloaded lessons yet. Use \"Download for offline viewing\" under a "
                    "lesson's video to keep it on this computer."
                  : "No downloaded lessons match your search.");
  }
  std::uint64_t total = 0;
  std::size_t count = 0;
  for (const auto& c : courses) {
    total += c.size;
    count += c.items.size();
  }
  auto view = div().cls("dl-view").add(
      div()
          .cls("dl-summary")
          .add(span().add(
                   el("strong").text(std::to_string(count) + (count == 1 ? " lesson" : " lessons")),
                   span().text(" · " + byteSize(total) + " on this computer")),
               button()
                   .cls("dl-button danger")
                   .onClick([this] { spawn(removeAll()); })
                   .add(icon(Icon::Trash2, 16), span().text("Delete all downloads"))));
  for (const auto& c : courses) view.add(course(c));
  return view;
}

// Builds a course's section with its total size and a row for each matching download. The rows are
// keyed by download key and the section by course id, so both keep their identity when the sort
// order changes.
Element MyCoursesDownloads::course(const DownloadedCourse& c) {
  auto rows = el("ul").cls("dl-rows");
  for (const auto& [key, d] : c.items) rows.add(row(key, d));
  return el("section")
      .key(c.courseId)
      .cls("dl-course")
      .attr("aria-label", c.title)
      .add(div()
               .cls("dl-course-head")
               .add(h2().text(c.title),
                    c.expired ? span().cls("dl-badge").text("EXPIRED") : nothing(),
                    span().cls("dl-course-size").text(byteSize(c.size)),
                    button()
                        .cls("dl-button danger")
                        .attr("aria-label", "Delete course " + c.title)
                        .onClick([this, id = c.courseId, title = c.title] {
                          // The id and title were copied into the handler because c belongs to a
                          // vector local to render, which is gone by the time of a click.
                          spawn(removeCourse(id, title));
                        })
                        .add(icon(Icon::Trash2, 16), span().text("Delete course"))),
           std::move(rows));
}

// Works out the state text first, then adds the play and delete buttons. The play button is shown
// disabled rather than left out when the store says the download is not playable.
Element MyCoursesDownloads::row(const std::string& key, const Download& d) {
  const auto& store = *app_.downloads;
  const bool expired = store.expired(d);
  std::string state;
  switch (d.state) {
    case DownloadState::Complete:
      state = expired ? "Access expired: it does not play" : "Ready to watch offline";
      break;
    case DownloadState::Downloading: {
      // Progress is kept apart from the download record and looked up by the same key; no entry
      // yet reads as 0%. Rounding down keeps 100% from appearing early: a fraction of 0.999 shows
      // as 99%.
      const auto& all = store.progress();
      const auto at = all.find(key);
      const int percent =
          at == all.end() ? 0 : static_cast<int>(std::floor(at->second.fraction * 100));
      state = "Downloading " + std::to_string(percent) + "%";
      break;
    }
    case DownloadState::Queued:
      state = "Waiting to download";
      break;
    // A message from the download takes precedence in both states, and without one both read
    // "Paused".
    case DownloadState::Paused:
    case DownloadState::Failed:
      state = d.message.empty() ? "Paused" : d.message;
      break;
  }
  const auto title = d.item.title.empty() ? std::string("Lesson") : d.item.title;
  auto playButton = button()
                        .cls("dl-button primary")
                        .attr("aria-label", "Play " + title)
                        .onClick([this, d] { play(d); })
                        .add(icon(Icon::Play, 16), span().text("Play"));
  if (!store.playable(d)) playButton.attr("disabled", "");
  return el("li")
      .key(key)
      .cls("dl-row")
      .cls("expired", expired)
      .add(div()
               .cls("dl-row-body")
               .add(span().cls("dl-title").text(title),
                    span().cls("dl-meta").text(std::string(d.stream ? "Stream" : "Video") + " · " +
                                               byteSize(d.size) + " · " + state)),
           std::move(playButton),
           button()
               .cls("dl-button danger")
               .attr("aria-label", "Delete " + title)
               .onClick([store = app_.downloads, key] { store->remove(key); })
               .add(icon(Icon::Trash2, 16), span().text("Delete")));
}

// The chapter goes along as a record, so the player shows it at once, with
// or without the backend.
void MyCoursesDownloads::play(const Download& d) {
  // Asked again at the click, since d is a copy made when the row was drawn and access may have
  // run out in the meantime.
  if (!app_.downloads->playable(d)) return;
  nlohmann::json state = {{"courseId", d.item.courseId},
                          {"chapterId", d.item.chapterId},
                          {"courseTitle", d.item.courseTitle}};
  // The lesson id is optional, and the key is left out of the state altogether when there is none.
  if (d.item.lessonId) state["lessonId"] = *d.item.lessonId;
  // Without a saved course record, or with no matching chapter in it, navigation still goes ahead
  // with the ids alone. A record lacking "chapters" falls back to an empty array, so the loop does
  // nothing.
  if (auto course = app_.downloads->courseRecord(d.item.courseId)) {
    for (const auto& chapter : course->value("chapters", nlohmann::json::array())) {
      if (chapter.is_object() && chapter.value("id", "") == d.item.chapterId) {
        state["chapter"] = chapter;
      }
    }
  }
  router().navigate("/chapterplayer", std::move(state));
}

// The questions are awaited into names, never inside a condition (see
// frontend/runtime/COROUTINES.md).
Task<void> MyCoursesDownloads::removeCourse(std::string courseId, std::string title) {
  // The coroutine is suspended while the question is open, long after the click handler has
  // returned, which is why courseId and title are taken by value.
  auto question =
      ui().confirm("Delete every downloaded lesson of \"" + title + "\" from this computer?");
  const bool sure = co_await std::move(question);
  if (!sure) co_return;
  app_.downloads->removeCourse(courseId);
}

// Nothing is deleted unless the question is answered with yes; any other answer ends the coroutine
// before the store is touched.
Task<void> MyCoursesDownloads::removeAll() {
  auto question = ui().confirm("Delete all downloaded lessons from this computer?");
  const bool sure = co_await std::move(question);
  if (!sure) co_return;
  app_.downloads->removeAll();
}

}  // namespace kestrova
