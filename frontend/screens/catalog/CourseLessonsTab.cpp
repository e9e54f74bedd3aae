// The Lessons tab: one block per recorded chapter, unfolding one at a time,
// with the chapter's Markdown text, its own video and its lessons.

#include <algorithm>

#include "frontend/format/Duration.h"
#include "frontend/format/Markdown.h"
#include "frontend/screens/catalog/CourseDetailsScreen.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

// A missing duration stays missing instead of turning into 0, so durationText is handed the
// difference between an unknown length and a recorded one. The test asks whether a value is
// present, so a stored 0 passes through as 0.0.
std::optional<double> seconds(Integer duration) {
  return duration ? std::optional<double>(static_cast<double>(*duration)) : std::nullopt;
}

// Stands in for a play button the student may not use. It carries no click handler besides being
// disabled, so it cannot lead to play().
Element lockedButton(const char* label) {
  return button()
      .cls("cd-play locked")
      .attr("disabled", "")
      .add(icon(Icon::Lock, 15), span().text(label));
}

}  // namespace

// Takes the chapters from recordedChapters and leaves each block to chapterBlock. A course with no
// such chapter gets the notice instead of an empty list.
Element CourseDetailsScreen::lessonsTab(const catalog::DetailsCourse& course) {
  const auto chapters = catalog::recordedChapters(course);
  if (chapters.empty()) {
    return div()
        .cls("cd-empty")
        .add(icon(Icon::CirclePlay, 36), p().text("No video lessons available yet."));
  }
  // Stays empty for a student who is not enrolled or has no progress stored for this course, and
  // then no chapter is ticked off.
  std::vector<std::string> completed;
  if (enrolled_()) {
    const auto& progress = app_.courses.progress();
    if (const auto it = progress.find(course.id); it != progress.end()) completed = it->second;
  }
  auto list = div().cls("cd-chapters");
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const bool done =
        std::find(completed.begin(), completed.end(), chapters[i]->id) != completed.end();
    list.add(chapterBlock(*chapters[i], i + 1, done));
  }
  return list;
}

Element CourseDetailsScreen::chapterBlock(const Chapter& chapter, std::size_t number, bool done) {
  // expandedChapter_ holds one id or none, which is what keeps a single chapter open at a time.
  // With none set, the comparison is false for each chapter.
  const bool open = expandedChapter_() == chapter.id;
  const bool allowed = this->allowed();
  const std::string description = chapter.description.value_or("");
  const std::string title = chapter.title.value_or("");

  // The whole row folds and unfolds; its title is the button that keyboards
  // and screen readers reach (the preview below may hold links, which may
  // not sit inside a button).
  auto toggle = button()
                    .cls("cd-chapter-toggle")
                    .attr("aria-expanded", open ? "true" : "false")
                    .add(span().cls("cd-chapter-title").text(title));
  if (chapter.is_demo) toggle.add(span().cls("cd-preview-tag").text("Preview"));
  auto row =
      div()
          .cls("cd-chapter-row")
          .onClick([this, id = chapter.id] {
            // Clicking the open chapter clears the field; clicking another replaces the id, which
            // closes the one that was open. The id is captured by value because the handler runs
            // after this call, when the chapter reference may be gone.
            expandedChapter_.set(expandedChapter_.peek() == id ? std::nullopt : std::optional(id));
          })
          .add(span()
                   .cls("cd-chapter-number")
                   .cls("done", done)
                   .add(done ? icon(Icon::Check, 16) : text(std::to_string(number))),
               div()
                   .cls("cd-chapter-text")
                   .add(std::move(toggle),
                        span()
                            .cls("cd-chapter-meta")
                            .text("Video • " + format::durationText(seconds(chapter.duration))),
                        description.empty() || open
                            ? nothing()
                            : format::renderMarkdown(description).cls("cd-clamp")),
               icon(open ? Icon::ChevronUp : Icon::ChevronDown, 18));
  auto block = div().key(chapter.id).cls("cd-chapter").cls("open", open).add(std::move(row));
  // A folded block is its row alone. The row's description preview is left out once the block
  // opens, since the body below shows the text in full.
  if (!open) return block;

  auto body =
      div()
          .cls("cd-chapter-body")
          .add(description.empty()
                   ? p().text(
                         "In this lesson, we will cover the foundational concepts related to this "
                         "topic.")
                   : format::renderMarkdown(description));
  // A chapter that has lessons but no video of its own gets no button here, since its lessons
  // carry theirs: three lessons and an empty video_url give ownVideo false and skip the block. A
  // chapter without lessons gets a button whether or not it has a video_url.
  const bool ownVideo = chapter.video_url && !chapter.video_url->empty();
  // A Preview chapter's video and a free lesson play for everyone, as in the player.
  if (chapter.lessons.empty() || ownVideo) {
    if (allowed || chapter.is_demo) {
      body.add(button()
                   .cls("cd-play")
                   .onClick([this, id = chapter.id] { play(id); })
                   .add(icon(Icon::Play, 15),
                        span().text(std::string("Play ") +
                                    (chapter.lessons.empty() ? "Lesson" : "Chapter Video"))));
    } else {
      body.add(lockedButton("Locked"));
    }
  }
  const auto lessons = catalog::lessonsInOrder(chapter);
  if (!lessons.empty()) {
    auto list = el("ol").cls("cd-lessons");
    for (std::size_t i = 0; i < lessons.size(); ++i) {
      const Lesson& lesson = *lessons[i];
      // The visible text is the same "Play" on each row, so the label adds the title for screen
      // readers; a lesson without one reads "Play lesson".
      auto playLesson = button()
                            .cls("cd-play small")
                            .attr("aria-label", "Play " + lesson.title.value_or("lesson"));
      // The test is per lesson, so a student without access can find playable and locked lessons
      // side by side. The chapter's is_demo has no part in it.
      if (allowed || lesson.is_free) {
        playLesson.onClick(
            [this, chapterId = chapter.id, lessonId = lesson.id] { play(chapterId, lessonId); });
      } else {
        playLesson.cls("locked").attr("disabled", "");
      }
      list.add(li().key(lesson.id)
                   .cls("cd-lesson")
                   .add(span().cls("cd-lesson-number").text(std::to_string(i + 1)),
                        span().cls("cd-lesson-title").text(lesson.title.value_or("")),
                        span()
                            .cls("cd-lesson-duration")
                            .text(format::durationText(seconds(lesson.duration))),
                        std::move(playLesson).add(icon(Icon::Play, 13), span().text("Play"))));
    }
    body.add(std::move(list));
  }
  return std::move(block).add(std::move(body));
}

}  // namespace kestrova
