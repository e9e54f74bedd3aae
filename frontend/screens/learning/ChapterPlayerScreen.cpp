/*
 * Runs the course player: a playlist beside a video, with progress, resume, captions, offline
 * copies and keyboard control. A route starts the loads in startLoads(), the loads fill fields
 * that render() draws from, and clicks, keys and player callbacks change those fields or record
 * progress. Loads are coroutines that compare their generation with generation_ after waiting, so
 * answers for an earlier route are dropped. Items are named by their index in the playlist, which
 * is rebuilt from playlistCourse() whenever it is needed. leaveItem() must run before another item
 * replaces a playing one, because it saves the old position.
 */
#include "frontend/screens/learning/ChapterPlayerScreen.h"

#include <cmath>
#include <cstdio>

#include "frontend/backend/BackendClient.h"
#include "frontend/backend/RecordJson.h"
#include "frontend/downloads/DownloadStore.h"
#include "frontend/format/Markdown.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/catalog/MyCoursesModel.h"
#include "frontend/screens/learning/Captions.h"
#include "frontend/screens/learning/LessonDownload.h"
#include "frontend/stores/ConnectivityStore.h"
#include "frontend/stores/CourseStore.h"
#include "frontend/stores/ProgressOutbox.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/stores/ThemeStore.h"
#include "frontend/widgets/Icon.h"
#include "frontend/widgets/PageHeader.h"

namespace kestrova::learning {
namespace {

constexpr const char* kLockedText =
    "This content is locked. Please purchase the course to access it.";
// A fraction of the media's duration, not a percentage: a 600 second video completes its chapter
// at 540 seconds.
constexpr double kCompleteAt = 0.9;
// A saved position resumes when it is past the opening seconds and not
// within the closing ones.
constexpr double kResumeAfter = 5;
// Together with kResumeAfter this leaves a 600 second video resumable strictly between 5 and 590
// seconds. A video of 15 seconds or less has no such range and never resumes.
constexpr double kResumeBefore = 10;
constexpr auto kResumeNoteFor = std::chrono::seconds(8);
constexpr double kKeepPositionEvery = 5;  // seconds of playback between local writes
constexpr double kSeekLandedWithin = 2;   // seconds from where a seek asked to go
constexpr auto kHintFor = std::chrono::milliseconds(1200);
constexpr auto kUpNextAfter = std::chrono::seconds(5);

// Ids may arrive as JSON strings or numbers, so the number 42 becomes "42" and compares equal to
// the text form. A missing member, a null or any other type gives nullopt, as does a state that is
// not an object.
std::optional<std::string> textMember(const nlohmann::json& state, const char* name) {
  if (!state.is_object()) return std::nullopt;
  auto it = state.find(name);
  if (it == state.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return std::nullopt;
}

// Minutes are not split into hours and fractions of a second are cut off: 125.7 gives "2:05" and
// 3725 gives "62:05".
std::string clockText(double seconds) {
  const auto whole = static_cast<long long>(seconds);
  const auto s = whole % 60;
  return std::to_string(whole / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

// One playlist row as drawn; rows are lazy, so a row is rebuilt only when
// what it shows changes.
struct ChapterRow {
  std::string chapterId;
  int number = 0;
  std::string title, duration;
  bool hasOwnItem = false, hasLessons = false, expanded = false;
  bool locked = false, current = false, completed = false, demo = false;
  // Index into Playlist::items that a click hands to select(). It means something only when
  // hasOwnItem is true; for a heading row it is the index the next item would have.
  std::size_t item = 0;
  PlaylistActions* actions = nullptr;
  bool operator==(const ChapterRow&) const = default;
};

// Compared member by member like ChapterRow, so anything the row draws has to be a member here, or
// a change in it would go unnoticed.
struct LessonRow {
  std::string title, duration;
  bool locked = false, selected = false, free = false;
  std::size_t item = 0;
  PlaylistActions* actions = nullptr;
  bool operator==(const LessonRow&) const = default;
};

Element chevron(const ChapterRow& r) {
  return span().cls("cp-chevron").cls("open", r.expanded).add(icon(Icon::ChevronDown, 16));
}

// The badge's number stays in place and the class draws a lock, play mark
// or check over it, so a completion changes one class.
Element badge(const ChapterRow& r) {
  // The order settles overlaps: a locked chapter shows the lock even when it is current or
  // completed, and the current one shows the play mark even when it is done.
  const char* state = r.locked ? "locked" : r.current ? "current" : r.completed ? "done" : "number";
  return span().cls("cp-badge").cls(state).text(std::to_string(r.number));
}

// A chapter with its own video gets two buttons, one that plays it and one that folds its lessons.
// A chapter without one has nothing to play, so its whole row is the fold button.
Element chapterRowView(const ChapterRow& r) {
  auto row = div().cls("cp-chapter");
  if (r.hasOwnItem) {
    auto head = button()
                    .cls("cp-row cp-chapter-row")
                    .cls("current", r.current)
                    .cls("locked", r.locked)
                    .attr("aria-current", r.current ? "true" : "false")
                    .onClick([a = r.actions, item = r.item] { a->select(item); });
    // Pressing a locked row explains the lock, so it stays a working button.
    head.add(badge(r), r.locked ? span().cls("sr-only").text("Locked: ") : nothing(),
             div()
                 .cls("cp-row-body")
                 .add(span().cls("cp-row-title").text(r.title),
                      span()
                          .cls("cp-row-meta")
                          .add(icon(Icon::Clock, 12), span().text(r.duration),
                               r.demo ? span().cls("cp-free").text("FREE") : nothing())));
    row.add(std::move(head));
    if (r.hasLessons) {
      row.add(
          button()
              .cls("cp-fold")
              .attr("aria-label", (r.expanded ? "Hide lessons of " : "Show lessons of ") + r.title)
              .attr("aria-expanded", r.expanded ? "true" : "false")
              .onClick([a = r.actions, id = r.chapterId] { a->toggle(id); })
              .add(chevron(r)));
    }
  } else {
    // Lock and current state are not drawn here, since this row only folds; the lessons under it
    // carry their own locks.
    row.add(button()
                .cls("cp-row cp-heading-row")
                .attr("aria-expanded", r.expanded ? "true" : "false")
                .onClick([a = r.actions, id = r.chapterId] { a->toggle(id); })
                .add(span()
                         .cls("cp-badge")
                         .cls(r.completed ? "done" : "number")
                         .text(std::to_string(r.number)),
                     span().cls("cp-row-title").text(r.title), chevron(r)));
  }
  return row;
}

// Like a chapter row, a locked lesson stays clickable: selectItem() makes the decision again and
// shows the reason.
Element lessonRowView(const LessonRow& r) {
  auto row = button()
                 .cls("cp-row cp-lesson-row")
                 .cls("selected", r.selected)
                 .cls("locked", r.locked)
                 .attr("aria-current", r.selected ? "true" : "false")
                 .onClick([a = r.actions, item = r.item] { a->select(item); });
  return std::move(row).add(
      icon(r.locked ? Icon::Lock : Icon::Play, 14),
      r.locked ? span().cls("sr-only").text("Locked: ") : nothing(),
      div()
          .cls("cp-row-body")
          .add(span().cls("cp-row-title").text(r.title),
               span()
                   .cls("cp-row-meta")
                   .add(icon(Icon::Clock, 12), span().text(r.duration),
                        r.free ? span().cls("cp-free").text("FREE") : nothing())));
}

}  // namespace

// Tolerates any state: a missing courseId becomes an empty string, and a chapter that cannot be
// decoded is left out, so startLoads() takes the path for a route without one.
PlayerRoute PlayerRoute::from(const nlohmann::json& state) {
  PlayerRoute route;
  route.courseId = textMember(state, "courseId").value_or("");
  route.chapterId = textMember(state, "chapterId");
  route.lessonId = textMember(state, "lessonId");
  route.courseTitle = textMember(state, "courseTitle");
  // contains() has to come first, because operator[] on a const json must not be given a key that
  // is absent.
  if (state.is_object() && state.contains("chapter") && state["chapter"].is_object()) {
    std::string body = state["chapter"].dump();
    // A chapter without an id is refused, because the id is what later reads, comparisons and the
    // expanded set go by.
    if (auto chapter = decodeAnswer<Chapter>(body); chapter && !chapter->id.empty()) {
      route.chapter = std::make_shared<const Chapter>(std::move(chapter.value()));
    }
  }
  return route;
}

// Compares ids only. A route that differs just in its title or in the contents of its chapter
// counts as the same, so the running item is not interrupted.
bool PlayerRoute::sameLoads(const PlayerRoute& other) const {
  auto chapterOf = [](const PlayerRoute& r) { return r.chapter ? r.chapter->id : std::string(); };
  return courseId == other.courseId && chapterId == other.chapterId && lessonId == other.lessonId &&
         chapterOf(*this) == chapterOf(other);
}

ChapterPlayerScreen::ChapterPlayerScreen(AppContext app)
    : app_(app), resume_(app.local), watch_(app), preferences_(app.local) {}

// Gives a copy of the id, so coroutines can keep it while the session's user changes. Callers
// treat nullopt as nobody signed in and skip whatever is stored per student.
std::optional<std::string> ChapterPlayerScreen::studentId() const {
  const auto& user = app_.session.user.peek();
  if (!user) return std::nullopt;
  return user->id;
}

void ChapterPlayerScreen::mounted() {
  route_ = PlayerRoute::from(router().current().state);
  routeListener_ = router().listen([this](const HistoryEntry& entry) {
    if (entry.path != "/chapterplayer") return;
    auto next = PlayerRoute::from(entry.state);
    // Returning here leaves route_ as it was and the video playing; going on would run
    // startLoads(), which clears the item and reads everything again.
    if (next.sameLoads(route_)) return;
    route_ = std::move(next);
    startLoads();
  });
  watch_.flush();
  // Both watches use route_ through the course lookup or the download key, so route_ is set before
  // them. They exist before startLoads() fills the chapter and lesson they follow.
  localChoice_ = std::make_unique<Watch>([this] { chooseLocalSource(); });
  captionsChoice_ = std::make_unique<Watch>([this] { findCaptions(); });
  startLoads();
}

// The listener captures this, so it is removed before the screen goes. The position is written
// here too, because up to five seconds of playback may not have reached the local store yet.
void ChapterPlayerScreen::unmounted() {
  router().unlisten(routeListener_);
  keepPosition();
  watch_.stop();
}

void ChapterPlayerScreen::startLoads() {
  // Raising the number makes every load still waiting for an earlier route drop its answer when it
  // wakes.
  const auto generation = ++generation_;
  // The route may already have changed by now, yet the old position is saved under the right item,
  // because played_ carries its own student, course and item ids.
  leaveItem();
  courseTitle_.set(route_.courseTitle.value_or(""));
  chapter_.set(route_.chapter);
  lessonId_.set(route_.lessonId);
  expanded_.set(route_.chapter ? std::set<std::string>{route_.chapter->id}
                               : std::set<std::string>{});
  course_.set(nullptr);
  access_.set(false);
  progressReady_ = false;
  // A chapter handed over by the route can be drawn at once, so the loading view is kept for
  // routes without one.
  loading_.set(!route_.chapter);

  const auto student = studentId();
  choices_.set(student ? preferences_.of(*student) : PlayerChoices{});
  // An explicit chapter id wins over the id of the chapter object in the route; the object's id is
  // the fallback.
  const auto chapterId = route_.chapterId ? route_.chapterId
                         : route_.chapter ? std::optional(route_.chapter->id)
                                          : std::nullopt;
  // With only a course known, openCourse() loads progress and access itself and in order, as it
  // needs both to pick an item. That is why this branch returns before the separate loads below.
  if (!chapterId && !route_.courseId.empty()) {
    spawn(openCourse(route_.courseId, student, generation));
    return;
  }
  if (student && !route_.courseId.empty()) {
    spawn(loadProgress(route_.courseId, *student, generation));
  }
  if (student) spawn(loadAccess(route_.courseId, *student, generation));
  // Neither a chapter nor a course was named, so nothing further is read and the player shows its
  // note about choosing a lesson.
  if (!chapterId) {
    loading_.set(false);
    return;
  }
  spawn(loadChapterAndCourse(*chapterId, route_.courseId, generation));
}

// The strings are taken by value because a coroutine keeps its parameters in its own frame.
// References could dangle once the caller that spawned it has returned.
Task<void> ChapterPlayerScreen::loadAccess(std::string courseId, std::string student,
                                           std::uint64_t generation) {
  const bool access = co_await app_.courses.ensureCourseAccess(courseId, student);
  if (generation == generation_) access_.set(access);
}

Task<void> ChapterPlayerScreen::loadProgress(std::string courseId, std::string student,
                                             std::uint64_t generation) {
  co_await app_.courses.loadProgress(courseId, student);
  if (generation != generation_) co_return;
  // Marks one of the two things offerResume() waits for. The other is the media's duration from
  // onTime(), and whichever comes second gets past its checks.
  progressReady_ = true;
  offerResume();
}

// Runs its steps one after another: the course gives the playlist, progress and access decide
// which item to resume, and only then does the loading view go.
Task<void> ChapterPlayerScreen::openCourse(std::string courseId, std::optional<std::string> student,
                                           std::uint64_t generation) {
  auto course = co_await readCourse(courseId);
  if (generation != generation_) co_return;
  if (!showCourse(course)) {
    std::fprintf(stderr, "Error loading course data: %s\n", course.error().message.c_str());
    // The empty id asks for the course alone; the chapter is picked by openResumeItem() further
    // down.
    useKeptCourse("");
  }
  if (student) {
    co_await loadProgress(courseId, *student, generation);
    co_await loadAccess(courseId, *student, generation);
  }
  if (generation != generation_) co_return;
  // Looks the course up again after the waits instead of keeping a pointer across them. This also
  // finds the store's own entry for the course when neither the read nor a kept record gave one.
  if (const Course* shown = playlistCourse();
      shown && shown->title && courseTitle_.peek().empty()) {
    courseTitle_.set(*shown->title);
  }
  openResumeItem(std::nullopt);
  loading_.set(false);
}

Task<Result<Course>> ChapterPlayerScreen::readCourse(std::string courseId) {
  co_return co_await app_.backend.from("courses")
      .select("*, chapters(*, lessons(*))")
      .eq("id", courseId)
      .single()
      .as<Course>();
}

// Reads the chapter first, so it can be shown before the larger course read ends. If the chapter
// read fails, the course is not asked for and the kept copy is used instead.
Task<void> ChapterPlayerScreen::loadChapterAndCourse(std::string chapterId, std::string courseId,
                                                     std::uint64_t generation) {
  auto chapter = co_await readChapter(chapterId);
  if (generation != generation_) co_return;
  if (!chapter) {
    std::fprintf(stderr, "Error loading chapter data: %s\n", chapter.error().message.c_str());
    useKeptCourse(chapterId);
    loading_.set(false);
    co_return;
  }
  chapter_.set(std::make_shared<const Chapter>(std::move(chapter.value())));
  auto course = co_await readCourse(courseId);
  if (generation != generation_) co_return;
  if (!showCourse(course)) useKeptCourse(chapterId);
  // A chapter made only of lessons (as a notification names it) opens the
  // one of its lessons to resume, once access is known.
  const auto student = studentId();
  // find() without a lesson looks for the chapter's own item, so an empty result means it has no
  // video of its own. Access is awaited here because the check spawned by startLoads() may not
  // have finished.
  if (!lessonId_.peek() && !buildPlaylist(playlistCourse()).find(chapterId, std::nullopt)) {
    if (student) co_await loadAccess(courseId, *student, generation);
    if (generation != generation_) co_return;
    openResumeItem(chapterId);
  }
  loading_.set(false);
}

std::shared_ptr<const Course> ChapterPlayerScreen::keptCourse() const {
  if (!app_.downloads) return nullptr;
  auto record = app_.downloads->courseRecord(route_.courseId);
  if (!record) return nullptr;
  std::string body = record->dump();
  auto course = decodeAnswer<Course>(body);
  // A record that decodes but carries another id is refused, since playlist, progress and download
  // keys all go by route_.courseId.
  if (!course || course->id != route_.courseId) return nullptr;
  return std::make_shared<const Course>(std::move(course.value()));
}

// Without the backend, the course as it was when its lessons were
// downloaded, so they can be found and played.
bool ChapterPlayerScreen::showCourse(Result<Course>& course) {
  // False leaves the error in the result, so the caller can still log it before falling back to
  // the kept course.
  if (!course) return false;
  // The title is read before the next statement moves the course out of the result; after a true
  // return the caller must not use the value.
  if (course->title) courseTitle_.set(*course->title);
  course_.set(std::make_shared<const Course>(std::move(course.value())));
  return true;
}

// Fills gaps only: a course already shown stays, a title already set stays, and the chapter is
// taken from the record only when none is shown. Without a kept record nothing changes.
void ChapterPlayerScreen::useKeptCourse(const std::string& chapterId) {
  if (course_.peek()) return;
  auto kept = keptCourse();
  if (!kept) return;
  if (kept->title && courseTitle_.peek().empty()) courseTitle_.set(*kept->title);
  if (!chapter_.peek()) {
    for (const auto& c : kept->chapters) {
      if (c.id == chapterId) chapter_.set(std::make_shared<const Chapter>(c));
    }
  }
  course_.set(std::move(kept));
}

Task<Result<Chapter>> ChapterPlayerScreen::readChapter(std::string chapterId) {
  co_return co_await app_.backend.from("chapters")
      .select("*, attachments(*), lessons(*)")
      .eq("id", chapterId)
      .single()
      .as<Chapter>();
}

// The course's own read carries no attachments, so a chapter picked from
// the playlist is read again for its resources.
Task<void> ChapterPlayerScreen::refreshChapter(std::string chapterId) {
  auto chapter = co_await readChapter(chapterId);
  if (!chapter) {
    std::fprintf(stderr, "Error loading chapter data: %s\n", chapter.error().message.c_str());
    co_return;
  }
  // The student may have picked another chapter during the read, so the answer is used only if its
  // chapter is still the one shown. Playback is left alone either way.
  const auto& current = chapter_.peek();
  if (current && current->id == chapterId) {
    chapter_.set(std::make_shared<const Chapter>(std::move(chapter.value())));
  }
}

// Prefers the course read for this screen and falls back to the store's entry with the same id.
// The pointer borrows from one of them, so call this again after a co_await instead of holding on
// to the result.
const Course* ChapterPlayerScreen::playlistCourse() const {
  if (const auto& own = course_.get()) return own.get();
  for (const auto& course : app_.courses.courses.get()) {
    if (course.id == route_.courseId) return &course;
  }
  return nullptr;
}

// Completion is stored as a list of chapter ids per course, so a lesson has no state of its own. A
// course without a progress entry counts as not completed.
bool ChapterPlayerScreen::isCompleted(const std::string& chapterId) const {
  const auto& progress = app_.courses.progress.get();
  const auto it = progress.find(route_.courseId);
  if (it == progress.end()) return false;
  return std::find(it->second.begin(), it->second.end(), chapterId) != it->second.end();
}

// ---- Actions -----------------------------------------------------------------

void ChapterPlayerScreen::select(std::size_t item) {
  spawn(selectItem(item));
}

void ChapterPlayerScreen::toggle(const std::string& chapterId) {
  expanded_.update([&](auto& set) {
    // erase() returns how many ids it removed, so zero means the chapter was folded and gets
    // opened.
    if (!set.erase(chapterId)) set.insert(chapterId);
  });
}

Task<void> ChapterPlayerScreen::selectItem(std::size_t index) {
  const Playlist playlist = buildPlaylist(playlistCourse());
  // The index was taken when a row, a button or the up-next card was made, and the playlist is
  // rebuilt here, so it may lie past the end of a shorter one.
  if (index >= playlist.items.size()) co_return;
  const PlaylistItem item = playlist.items[index];
  // The lock is checked before leaveItem(), so pressing a locked row shows the message without
  // stopping or resetting what is playing.
  if (!item.isFree() && !access_.peek() && !playableOffline(item)) {
    co_await ui().alert(kLockedText);
    co_return;
  }
  leaveItem();
  openItem(item);
  ui().scrollToTop(".cp-main");
}

void ChapterPlayerScreen::openItem(const PlaylistItem& item) {
  const bool otherChapter = !chapter_.peek() || chapter_.peek()->id != item.chapter->id;
  // Stores a copy, so the shown chapter does not depend on the playlist or on the course it was
  // built from, both of which can be replaced.
  chapter_.set(std::make_shared<const Chapter>(*item.chapter));
  lessonId_.set(item.lesson ? std::optional(item.lesson->id) : std::nullopt);
  expanded_.update([&](auto& set) { set.insert(item.chapter->id); });
  if (otherChapter) spawn(refreshChapter(item.chapter->id));
}

// Picks among the items the student may play, limited to one chapter when withinChapter is given.
// If itemToOpen() finds none, the screen stays as it is, with no item opened.
void ChapterPlayerScreen::openResumeItem(std::optional<std::string> withinChapter) {
  const Playlist playlist = buildPlaylist(playlistCourse());
  const auto student = studentId();
  const auto last = student ? lastPlayed(*student) : std::nullopt;
  const auto& progress = app_.courses.progress.peek();
  // A course without a progress entry is passed on as an empty list, the same as nothing
  // completed.
  const auto done = progress.find(route_.courseId);
  const auto at =
      itemToOpen(playlist, last, done == progress.end() ? std::vector<std::string>{} : done->second,
                 [&](const PlaylistItem& item) {
                   return (!withinChapter || item.chapter->id == *withinChapter) &&
                          (item.isFree() || access_.peek() || playableOffline(item));
                 });
  if (at) openItem(playlist.items[*at]);
}

// The item played last on this computer, else the chapter whose saved
// position the backend changed last.
std::optional<ResumeItem> ChapterPlayerScreen::lastPlayed(const std::string& student) const {
  if (auto here = resume_.lastItem(student, route_.courseId)) return here;
  const auto& rows = app_.courses.chapterProgress.peek();
  const auto course = rows.find(route_.courseId);
  if (course == rows.end()) return std::nullopt;
  const ChapterProgress* newest = nullptr;
  for (const auto& [chapterId, row] : course->second) {
    // A row at zero was never really played, so it cannot win even if it changed last.
    if (row.last_position_seconds <= 0) continue;
    // The times are compared as text, and a row without one counts as an empty string, which loses
    // to any row that has one. On a tie the row met first stays.
    if (!newest || row.updated_at.value_or("") > newest->updated_at.value_or("")) newest = &row;
  }
  if (!newest || !newest->chapter_id) return std::nullopt;
  // The backend row belongs to the chapter and does not tell which lesson was played, hence no
  // lesson id.
  return ResumeItem{*newest->chapter_id, std::nullopt};
}

// What was played of the item being left is saved, and its resume offer goes.
void ChapterPlayerScreen::leaveItem() {
  // Has to come before played_ is cleared, as keepPosition() writes from it and does nothing
  // without it.
  keepPosition();
  played_.reset();
  seekTarget_.reset();
  mediaDuration_.reset();
  watch_.stop();
  // Lets offerResume() decide again for the next item. progressReady_ is left alone, since the
  // progress read covers the whole course.
  resumeChecked_ = false;
  seek_.set(std::nullopt);
  resumeNote_.set(std::nullopt);
  command_.set(std::nullopt);
  playing_ = false;
  duration_ = 0;
  cancelUpNext();
}

void ChapterPlayerScreen::mark() {
  const auto student = studentId();
  const auto& chapter = chapter_.peek();
  // Without access nothing is recorded, so watching a free chapter to its end does not complete it
  // for a student who lacks the course.
  if (!student || !chapter || !access_.peek() || isCompleted(chapter->id)) return;
  app_.outbox.record({*student, route_.courseId, chapter->id, true});
}

Task<void> ChapterPlayerScreen::unmark() {
  const auto student = studentId();
  // Copies the shared pointer, where mark() takes a reference: the dialog suspends this coroutine,
  // and the answer must apply to the chapter it asked about even if another is opened meanwhile.
  const auto chapter = chapter_.peek();
  if (!student || !chapter || !access_.peek() || !isCompleted(chapter->id)) co_return;
  const bool sure = co_await ui().confirm("Are you sure you want to unmark this as completed?");
  if (!sure) co_return;
  app_.outbox.record({*student, route_.courseId, chapter->id, false});
}

void ChapterPlayerScreen::onTime(const MediaTime& time) {
  // An unknown duration arrives as zero or less and must not wipe out a known one, which the jump
  // hint still needs.
  if (time.duration > 0) duration_ = time.duration;
  const auto& chapter = chapter_.peek();
  if (!chapter) return;
  const auto student = studentId();
  if (student) {
    watch_.start(WatchTarget{*student, route_.courseId, chapter->id, !lessonId_.peek()});
    // Only the first usable duration of an item counts; leaveItem() clears it for the next one.
    if (!mediaDuration_ && time.duration > 0) {
      mediaDuration_ = time.duration;
      offerResume();
    }
    watch_.time(time.current);
    // Waits for the resume decision. With 300 seconds saved, a first update at 0.2 would otherwise
    // write 0 over the saved position before offerResume() had read it.
    if (resumeChecked_) notePosition(*student, time.current);
  }
  // Passing the mark completes the chapter once per item; should the backend
  // refuse it, "Mark Complete" is the way, not another try every update.
  if (time.duration > 0 && time.current / time.duration >= kCompleteAt &&
      !isCompleted(chapter->id) && access_.peek() && student) {
    // Chapter "7" gives "7/" for its own video and "7/12" for lesson "12", so each item of a
    // chapter has its own entry.
    const std::string item = chapter->id + "/" + lessonId_.peek().value_or("");
    if (!autoCompleted_.insert(item).second) return;
    std::fprintf(stderr, "Marked %s complete on passing 90%%; use Mark Complete if it is undone\n",
                 chapter->id.c_str());
    mark();
  }
}

// Decided once per item, when both the progress read and the media's
// duration are in: deciding earlier would miss a position still on its way.
// A chapter's own video keeps its position on the backend; a lesson shares
// its chapter's row, so its position is the one kept on this computer.
void ChapterPlayerScreen::offerResume() {
  const auto student = studentId();
  const auto& chapter = chapter_.peek();
  if (resumeChecked_ || !progressReady_ || !mediaDuration_ || !student || !chapter) return;
  // Set before the position is looked at, so finding none, or one too near either end, is also a
  // final decision for this item.
  resumeChecked_ = true;
  const ResumeItem item{chapter->id, lessonId_.peek()};
  auto saved =
      item.lessonId ? std::nullopt : watch_.savedPosition(*student, route_.courseId, chapter->id);
  // A chapter's own video falls back to the position kept on this computer when the progress rows
  // hold none; for a lesson this is the only source.
  if (!saved) saved = resume_.position(*student, route_.courseId, item);
  const double at = static_cast<double>(saved.value_or(0));
  // For a 600 second video, 5 and 590 are both refused while 6 and 589 resume. No saved position
  // counts as 0 and is refused too.
  if (at <= kResumeAfter || at >= *mediaDuration_ - kResumeBefore) return;
  seek_.set(SeekRequest{at, 1});
  // Tells notePosition() to ignore updates until playback gets there, or the place before the jump
  // would be saved.
  seekTarget_ = at;
  resumeNote_.set("Resumed at " + clockText(at));
  after(kResumeNoteFor, [this] { resumeNote_.set(std::nullopt); });
}

void ChapterPlayerScreen::onEnded() {
  // Covers a video that ends without onTime() having completed the chapter. A chapter already
  // completed is not recorded again.
  if (chapter_.peek() && !isCompleted(chapter_.peek()->id)) mark();
  watch_.pause();
  offerNext();
}

void ChapterPlayerScreen::onPlaying(bool playing) {
  // Remembered for onKey(), whose hint has to name what the key will do: "Pause" while playing,
  // "Play" otherwise.
  playing_ = playing;
  if (!playing) {
    watch_.pause();
    keepPosition();
  }
}

// Written to the local store every few seconds of playback, on pause and
// when the item or the screen is left.
void ChapterPlayerScreen::notePosition(const std::string& student, double at) {
  const auto& chapter = chapter_.peek();
  if (!chapter) return;
  // Until a seek lands, the updates still tell the place it leaves.
  if (seekTarget_) {
    // After a seek to 300, an update at 12 is ignored and one at 298.5 counts as landed. From then
    // on positions are noted normally.
    if (std::abs(at - *seekTarget_) > kSeekLandedWithin) return;
    seekTarget_.reset();
  }
  const bool first = !played_;
  played_ = PlayedAt{student, route_.courseId, ResumeItem{chapter->id, lessonId_.peek()}, at};
  // The first note of an item is written at once. After that, with 100 written, 104 stays in
  // memory and 105 is written; the absolute difference makes a jump backwards count as well.
  if (first || std::abs(at - keptAt_) >= kKeepPositionEvery) keepPosition();
}

void ChapterPlayerScreen::keepPosition() {
  if (!played_) return;
  // Stores whole seconds, rounded down, so 83.9 is kept as 83. played_ is not cleared, so calling
  // this again just writes the same place.
  resume_.played(played_->studentId, played_->courseId, played_->item,
                 static_cast<std::int64_t>(std::floor(played_->at)));
  keptAt_ = played_->at;
}

void ChapterPlayerScreen::startOver() {
  // Raises the token of the last request, so 1 from the resume becomes 2, and a restart differs
  // from an earlier request even when both ask for position 0.
  const auto token = seek_.peek() ? seek_.peek()->token + 1 : 1;
  seek_.set(SeekRequest{0, token});
  seekTarget_ = 0;
  resumeNote_.set(std::nullopt);
}

// ---- Keyboard, speed, captions, next item --------------------------------------

void ChapterPlayerScreen::onKey(const KeyPress& press) {
  // While the shortcuts dialog is open its own handler deals with Escape and "?", so the player
  // must not act on keys as well.
  if (shortcutsOpen_.peek()) return;
  const auto action = playerKeyAction(press);
  if (!action) return;
  const double value = action->value;
  switch (action->command) {
    case PlayerCommand::TogglePlay:
      sendCommand("toggle", 0);
      showHint(playing_ ? "Pause" : "Play");
      break;
    case PlayerCommand::SeekBy:
      sendCommand("seekBy", value);
      showHint((value > 0 ? "+" : "−") + std::to_string(static_cast<int>(std::abs(value))) + " s");
      break;
    case PlayerCommand::VolumeBy: {
      // Louder from muted starts from silence, as the control bar shows it.
      const double from = muted_ ? 0 : volume_;
      // Rounds to tenths, so an uneven level falls back in line: 0.72 plus a step of 0.1 becomes
      // 0.8. The clamp keeps the result between 0 and 1.
      volume_ = std::clamp(std::round((from + value) * 10) / 10, 0.0, 1.0);
      // Any level above zero ends muting. Reaching zero keeps the mute flag as it was but does not
      // set it.
      muted_ = volume_ == 0 && muted_;
      sendCommand("volume", volume_);
      showHint("Volume " + std::to_string(static_cast<int>(std::lround(volume_ * 100))) + "%");
      break;
    }
    case PlayerCommand::ToggleMute:
      // volume_ is left untouched, so the level from before muting is still known when the sound
      // comes back.
      muted_ = !muted_;
      sendCommand("mute", muted_ ? 1 : 0);
      showHint(muted_ ? "Muted" : "Sound on");
      break;
    case PlayerCommand::FullScreen:
      sendCommand("fullscreen", 0);
      showHint("Full screen");
      break;
    case PlayerCommand::JumpTo:
      sendCommand("jumpTo", value);
      // The value is a fraction of the duration: 0.5 of a 600 second video shows "5:00". Before
      // the duration is known the hint shows "50%" instead.
      showHint(duration_ > 0 ? clockText(value * duration_)
                             : std::to_string(static_cast<int>(std::lround(value * 100))) + "%");
      break;
    case PlayerCommand::RateBy:
      // The rate is stored first, so the hint on the next line shows the rate really chosen,
      // including when stepRate() or nearestRate() adjusted it.
      chooseRate(stepRate(choices_.peek().rate, static_cast<int>(value)));
      showHint(rateLabel(choices_.peek().rate));
      break;
    case PlayerCommand::ShowKeys:
      shortcutsOpen_.set(true);
      break;
  }
}

void ChapterPlayerScreen::sendCommand(std::string action, double value) {
  // The growing token makes two equal presses two different values; without it a second "toggle"
  // would look the same as the first.
  command_.set(MediaCommand{std::move(action), value, ++commandToken_});
}

void ChapterPlayerScreen::showHint(std::string text) {
  hint_.set(std::move(text));
  const auto token = ++hintToken_;
  after(kHintFor, [this, token] {
    // A hint shown 800 ms after another raises the token, so the first timer, firing at 1200 ms,
    // leaves it alone and it gets its full time.
    if (token == hintToken_) hint_.set(std::nullopt);
  });
}

void ChapterPlayerScreen::chooseRate(double rate) {
  // Works on a copy of all choices, so changing the speed keeps the captions setting. Without a
  // signed-in student the choice lasts on this screen but is not stored.
  auto choices = choices_.peek();
  choices.rate = nearestRate(rate);
  choices_.set(choices);
  if (const auto student = studentId()) preferences_.keep(*student, choices);
}

void ChapterPlayerScreen::chooseCaptions(bool on) {
  auto choices = choices_.peek();
  choices.captions = on;
  choices_.set(choices);
  if (const auto student = studentId()) preferences_.keep(*student, choices);
}

// When an item ends, the next one the student may play starts after a few
// seconds unless the card is cancelled.
void ChapterPlayerScreen::offerNext() {
  const Playlist playlist = buildPlaylist(playlistCourse());
  const auto& chapter = chapter_.peek();
  const auto where = neighboursOf(playlist, chapter ? &chapter->id : nullptr, lessonId_.peek());
  // Without a place in the playlist there is no next item to count from.
  if (!where.current) return;
  // Skips locked items instead of stopping at the first: with item 1 ended, 2 locked and 3 free,
  // item 3 is offered. If none is playable, no card appears.
  for (std::size_t at = *where.current + 1; at < playlist.items.size(); ++at) {
    const PlaylistItem& item = playlist.items[at];
    if (!item.isFree() && !access_.peek() && !playableOffline(item)) continue;
    const Text& title = item.lesson ? item.lesson->title : item.chapter->title;
    // Stops a countdown still running from an earlier end, which would otherwise open its own item
    // as well.
    cancelUpNext();
    upNext_.set(UpNext{at, title.value_or("")});
    upNextTimer_ = after(kUpNextAfter, [this] {
      // The timer has fired, so its id is dropped before select() leads to leaveItem() and
      // cancelUpNext(), which would try to cancel it.
      upNextTimer_.reset();
      const auto next = upNext_.peek();
      upNext_.set(std::nullopt);
      // Goes through select() like a click, so the access check is made again at the moment the
      // item opens.
      if (next) select(next->item);
    });
    return;
  }
}

void ChapterPlayerScreen::cancelUpNext() {
  if (upNextTimer_) cancelTimer(*upNextTimer_);
  upNextTimer_.reset();
  upNext_.set(std::nullopt);
}

// The current item's captions are looked for when the item, or what is
// known of it (its chapter's attachments arrive later), changes, and when
// the backend answers again.
void ChapterPlayerScreen::findCaptions() {
  const auto& chapter = chapter_();
  const auto& lessonId = lessonId_();
  // Stays empty when the selected lesson is not in the playlist yet, as happens while the course
  // is still loading.
  std::string video;
  if (chapter && lessonId) {
    const Playlist playlist = buildPlaylist(playlistCourse());
    if (const auto at = playlist.find(chapter->id, lessonId)) {
      video = playlist.items[*at].videoUrl().value_or("");
    }
  } else if (chapter) {
    video = chapter->video_url.value_or("");
  }
  auto addresses =
      captionAddresses(video, chapter ? chapter->attachments : std::vector<Attachment>{});
  // An answer from a media host would count as the backend being back;
  // captions wait for the backend instead.
  if (app_.connectivity.offline() || addresses == captionsFrom_) return;
  // Remembered only past the offline check, so addresses that changed while offline still count as
  // new once the backend answers. It also keeps an unchanged item from fetching its captions
  // twice.
  captionsFrom_ = addresses;
  captions_.set(std::nullopt);
  if (!addresses.empty()) spawn(loadCaptions(std::move(addresses), ++captionsGeneration_));
}

Task<void> ChapterPlayerScreen::loadCaptions(std::vector<std::string> addresses,
                                             std::uint64_t generation) {
  auto text = co_await fetchCaptions(app_.backend.http(), std::move(addresses));
  // A text that arrives after a newer request has started is dropped.
  if (generation == captionsGeneration_) captions_.set(std::move(text));
}

// ---- Offline viewing -----------------------------------------------------------

std::optional<std::string> ChapterPlayerScreen::downloadKey(
    const std::string& chapterId, const std::optional<std::string>& lessonId) const {
  // No download store is the one case without a key. Callers that dereference the result check
  // app_.downloads beforehand and need to keep doing so.
  if (!app_.downloads) return std::nullopt;
  return downloads::itemKey(route_.courseId, chapterId, lessonId);
}

// Without an answer from the backend the access check says no; a download
// whose access had not ended when it was last known still plays.
bool ChapterPlayerScreen::playableOffline(const PlaylistItem& item) const {
  // Online this says no even for a downloaded item, so access_ alone decides whether a paid item
  // may be played.
  if (!app_.downloads || !app_.connectivity.offline()) return false;
  const auto key =
      downloadKey(item.chapter->id, item.lesson ? std::optional(item.lesson->id) : std::nullopt);
  const auto& all = app_.downloads->downloads();
  const auto found = all.find(*key);
  return found != all.end() && app_.downloads->playable(found->second);
}

// Decided when the item opens: its download's address when it can play. A
// download that completes while the item plays from the network waits for
// the next opening rather than restarting the video; one deleted while it
// plays from disk goes back to the network.
void ChapterPlayerScreen::chooseLocalSource() {
  const auto& chapter = chapter_();
  const auto& lessonId = lessonId_();
  if (!chapter || !app_.downloads) {
    localSource_.set(std::nullopt);
    return;
  }
  (void)app_.downloads->downloads();  // completions and deletions
  // Must be built exactly as in videoPanel(), which compares the two keys before it uses the local
  // address.
  const auto itemKey = lessonId ? "lesson:" + *lessonId : "chapter:" + chapter->id;
  auto address = app_.downloads->playAddress(*downloadKey(chapter->id, lessonId));
  // True when this same item was already given no local address. A download that finishes now is
  // therefore left alone, while for a newly opened item the keys differ and its address is taken.
  const bool playingFromNetwork = sourceChosenFor_ == itemKey && !localSource_.peek();
  sourceChosenFor_ = itemKey;
  if (address && playingFromNetwork) return;
  // The key travels with the address, so a render that already shows another item does not play
  // this item's file.
  localSource_.set(address ? std::optional(std::pair(itemKey, *address)) : std::nullopt);
}

Element ChapterPlayerScreen::downloadBar(const Playlist& playlist, const Neighbours& where) {
  const auto student = app_.session.user();
  // The bar needs a download store, a signed-in student and an item found in the playlist; the
  // next check also drops sources that cannot be downloaded.
  if (!app_.downloads || !student || !where.current) return nothing();
  const PlaylistItem& item = playlist.items[*where.current];
  const auto source = item.videoUrl().value_or("");
  if (!downloads::isDownloadable(source)) return nothing();
  const auto lessonId = item.lesson ? std::optional(item.lesson->id) : std::nullopt;
  downloads::DownloadItem wanted{
      .courseId = route_.courseId,
      .courseTitle = courseTitle_(),
      .chapterId = item.chapter->id,
      .lessonId = lessonId,
      .title = (item.lesson ? item.lesson->title : item.chapter->title).value_or(""),
      .source = source,
      .free = item.isFree(),
      .accessEnds = std::nullopt};
  // The start callback holds its own copy of the item description, as the local one is gone by the
  // time the button is pressed.
  return component<LessonDownload>(
      LessonDownloadProps{.store = app_.downloads,
                          .key = *downloadKey(item.chapter->id, lessonId),
                          .mayStart = item.isFree() || access_(),
                          .onStart = [this, wanted] { spawn(startDownload(wanted)); }});
}

// The access end goes with the download, so it stops playing when the
// enrolment runs out even where the backend cannot be asked.
Task<void> ChapterPlayerScreen::startDownload(downloads::DownloadItem item) {
  const auto student = studentId();
  if (!student || !app_.downloads) co_return;
  // Searches the store afresh on each call, because loadMyCourses() may replace the list and a
  // pointer found before it could dangle.
  auto enrolled = [&]() -> const EnrolledCourse* {
    for (const auto& c : app_.courses.myCourses.peek()) {
      if (c.id == item.courseId) return &c;
    }
    return nullptr;
  };
  // The enrolments are read only when a paid item needs one that is not known yet. If the course
  // is still not found, accessEnds stays empty.
  if (!item.free && !enrolled()) co_await app_.courses.loadMyCourses(*student);
  if (const auto* course = item.free ? nullptr : enrolled()) {
    item.accessEnds = enrolmentExpiry(*course);
  }
  std::optional<nlohmann::json> record;
  // Sends the whole course along, so that keptCourse() can rebuild the playlist from it when the
  // backend cannot be asked. The record stays empty if course_ was never filled.
  if (const auto& course = course_.peek()) record = recordJson(*course);
  app_.downloads->start(std::move(item), std::move(record));
}

// ---- Drawing -----------------------------------------------------------------

Element ChapterPlayerScreen::render() {
  auto screen = div()
                    .cls("cp-screen")
                    .on(
                        "contextmenu", [](const Event&) {}, true);
  if (loading_() && !route_.chapter) return std::move(screen).add(loadingView());
  // Built once per drawing and passed down, so the rows, neighbours and panels of one drawing
  // agree on the item indices.
  const Playlist playlist = buildPlaylist(playlistCourse());
  const auto& chapter = chapter_();
  const auto where = neighboursOf(playlist, chapter ? &chapter->id : nullptr, lessonId_());
  return std::move(screen).add(
      component<PageHeader>(app_, HeaderOptions{.title = chapter ? chapter->title.value_or("") : "",
                                                .subtitle = courseTitle_(),
                                                .showBack = true,
                                                .showLogo = true}),
      div().cls("cp-body").add(playlistColumn(playlist), mainColumn(playlist, where)),
      island("player-keys", nlohmann::json::object())
          .on("key",
              [this](const Event& e) {
                // value() throws on JSON that is not an object, so other event details are ignored
                // first.
                if (!e.detail.is_object()) return;
                onKey(KeyPress{.key = e.detail.value("key", ""),
                               .shift = e.detail.value("shift", false)});
              }),
      // The search of the sidebar screens, reached from here by the same keys.
      island("search-shortcut", nlohmann::json{{"fields", false}})
          .on("shortcut",
              [this](const Event&) {
                router().navigate("/dashboard", {{"openSearch", true}});
              }),
      shortcutsOpen_() ? shortcutsDialog() : nothing());
}

Element ChapterPlayerScreen::shortcutsDialog() {
  auto list = el("dl").cls("cp-keys-list");
  for (const ShortcutLine& line : shortcutLines()) {
    list.add(div()
                 .cls("cp-keys-line")
                 .add(el("dt").add(el("kbd").text(std::string(line.keys))),
                      el("dd").text(std::string(line.does))));
  }
  auto close = [this] { shortcutsOpen_.set(false); };
  return div()
      .cls("cp-keys-backdrop")
      .onClick(close)
      .add(div()
               .cls("cp-keys-dialog")
               .attr("role", "dialog")
               .attr("aria-modal", "true")
               .attr("aria-label", "Keyboard shortcuts")
               .on("click", [](const Event&) {})
               .on("keydown",
                   [close](const Event& e) {
                     // "?" opens the dialog through onKey(), which then ignores keys, so closing
                     // it with the same key has to be handled here.
                     if (e.key == "Escape" || e.key == "?") close();
                   })
               .add(h2().text("Keyboard shortcuts"), std::move(list),
                    button()
                        .cls("cp-keys-close")
                        .attr("autofocus", "")
                        .text("Close")
                        .onClick(close)));
}

Element ChapterPlayerScreen::loadingView() {
  return div()
      .cls("cp-loading")
      .attr("role", "status")
      .add(span().cls("cp-spinner"), p().text("Loading lesson..."));
}

Element ChapterPlayerScreen::playlistColumn(const Playlist& playlist) {
  // Counts chapters and not playlist items, because completion is recorded per chapter and both
  // figures must use the same unit.
  const std::size_t total = playlist.chapters.size();
  const int percent = completionPercent(app_.courses.progress().count(route_.courseId)
                                            ? app_.courses.progress().at(route_.courseId).size()
                                            : 0,
                                        total);
  const bool access = access_();
  const auto& expanded = expanded_();
  const auto& chapter = chapter_();
  const auto& lessonId = lessonId_();
  auto list = div().cls("cp-playlist-items");
  // Follows the order of playlist.items: a chapter's own item first, then its lessons. A chapter
  // with a video and two lessons takes 0, 1 and 2, so the next chapter starts at 3.
  std::size_t item = 0;
  int number = 0;
  for (const PlaylistChapter& entry : playlist.chapters) {
    const Chapter& c = *entry.chapter;
    // For the lock, hasOwnItem is tested before playlist.items[item] is read: without an own item
    // the index belongs to something else and may even be past the end.
    ChapterRow row{.chapterId = c.id,
                   .number = ++number,
                   .title = c.title.value_or(""),
                   .duration = playlistDurationText(c.duration),
                   .hasOwnItem = entry.hasOwnItem,
                   .hasLessons = !entry.lessons.empty(),
                   .expanded = expanded.count(c.id) > 0,
                   .locked = !c.is_demo && !access &&
                             !(entry.hasOwnItem && playableOffline(playlist.items[item])),
                   .current = chapter && chapter->id == c.id && !lessonId,
                   .completed = isCompleted(c.id),
                   .demo = c.is_demo,
                   .item = item,
                   .actions = this};
    // The row's values are handed over instead of a finished element, so an unchanged row can be
    // skipped. The chapter id as key ties it to the same chapter between drawings.
    list.add(lazy(chapterRowView, row).key(c.id));
    if (entry.hasOwnItem) ++item;
    for (const Lesson* lesson : entry.lessons) {
      if (row.expanded) {
        list.add(lazy(lessonRowView, LessonRow{.title = lesson->title.value_or(""),
                                               .duration = playlistDurationText(lesson->duration),
                                               .locked = !lesson->is_free && !access &&
                                                         !playableOffline(playlist.items[item]),
                                               .selected = lessonId && *lessonId == lesson->id,
                                               .free = lesson->is_free,
                                               .item = item,
                                               .actions = this})
                     .key("lesson:" + lesson->id));
      }
      // Counts folded lessons too. Skipping them would shift the index of every later row, and a
      // click would open the wrong item.
      ++item;
    }
  }
  return el("aside")
      .cls("cp-playlist")
      .attr("aria-label", "Course Playlist")
      .add(div()
               .cls("cp-playlist-head")
               .add(div()
                        .cls("cp-playlist-title")
                        .add(h2().text("Course Playlist"),
                             span().text(std::to_string(total) + " lessons")),
                    div()
                        .cls("cp-head-progress")
                        .add(div()
                                 .cls("cp-track")
                                 .add(div().cls("cp-fill").style("width",
                                                                 std::to_string(percent) + "%")),
                             span().cls("cp-percent").text(std::to_string(percent) + "%"))),
           std::move(list));
}

Element ChapterPlayerScreen::mainColumn(const Playlist& playlist, const Neighbours& where) {
  auto column = el("main").cls("cp-main").add(videoPanel(playlist, where),
                                              downloadBar(playlist, where), infoBlock(playlist));
  const auto& chapter = chapter_();
  if (!chapter) return column;
  const auto& lessonId = lessonId_();
  std::string about;
  if (lessonId) {
    if (const auto at = playlist.find(chapter->id, lessonId)) {
      about = playlist.items[*at].lesson->description.value_or("");
    }
  }
  // A lesson without a description, or one not found in the playlist, falls back to its chapter's
  // text. If that is empty as well, the section is left out.
  if (about.empty()) about = chapter->description.value_or("");
  if (!about.empty()) {
    column.add(el("section")
                   .cls("cp-card cp-about")
                   .add(h3().text("About this lesson"), format::renderMarkdown(about)));
  }
  if (!chapter->attachments.empty()) column.add(resources(*chapter));
  return column;
}

Element ChapterPlayerScreen::videoPanel(const Playlist& playlist, const Neighbours& where) {
  const auto& chapter = chapter_();
  const auto& lessonId = lessonId_();
  const auto& user = app_.session.user();
  const bool access = access_();
  std::string source;
  std::string itemKey;
  // A lesson's address comes from the playlist, so it stays empty until the course is known. The
  // item key is set regardless and tells the player which item is meant.
  if (lessonId) {
    if (const auto at = playlist.find(chapter ? chapter->id : "", lessonId)) {
      source = playlist.items[*at].videoUrl().value_or("");
    }
    itemKey = "lesson:" + *lessonId;
  } else if (chapter) {
    source = chapter->video_url.value_or("");
    itemKey = "chapter:" + chapter->id;
  }
  // A downloaded copy replaces the network address, but only if it was chosen for the item being
  // drawn.
  if (const auto& local = localSource_(); local && local->first == itemKey) {
    source = local->second;
  }
  LessonVideoProps props{
      .source = source,
      .emptyNote = playlist.items.empty() ? "This course has no lessons yet."
                   : where.current        ? "This video is not available yet."
                                          : "Choose a lesson from the playlist to start watching.",
      .itemKey = itemKey,
      .dark = app_.theme.isDarkMode(),
      .watermark =
          user ? std::optional(watermarkText(user->phone, user->name, user->email)) : std::nullopt,
      .hasPrevious = where.previous.has_value(),
      .hasNext = where.next.has_value(),
      .completed = chapter && isCompleted(chapter->id),
      .completionPending = chapter && user && app_.outbox.isPending(user->id, chapter->id),
      .canComplete = access && user.has_value(),
      .seek = seek_(),
      .resumeNote = resumeNote_(),
      .rate = choices_().rate,
      .captions = captions_(),
      .captionsOn = choices_().captions,
      .command = command_(),
      .hint = hint_(),
      .upNext = upNext_() ? std::optional(upNext_()->title) : std::nullopt,
      .onPrevious =
          [this, at = where.previous] {
            if (at) select(*at);
          },
      .onNext =
          [this, at = where.next] {
            if (at) select(*at);
          },
      .onMark = [this] { mark(); },
      .onUnmark = [this] { spawn(unmark()); },
      .onEnded = [this] { onEnded(); },
      .onStartOver = [this] { startOver(); },
      .onCancelUpNext = [this] { cancelUpNext(); },
      .onTime = [this](const MediaTime& t) { onTime(t); },
      .onPlaying = [this](bool playing) { onPlaying(playing); },
      .onRate = [this](double rate) { chooseRate(rate); },
      .onCaptions = [this](bool on) { chooseCaptions(on); },
      .onVolume =
          [this](double volume, bool muted) {
            // Takes over changes made in the player's own controls, so the next volume or mute key
            // starts from the level the student sees.
            volume_ = volume;
            muted_ = muted;
          },
  };
  return div().cls("cp-video-frame").add(component<LessonVideoPlayer>(std::move(props)));
}

Element ChapterPlayerScreen::infoBlock(const Playlist& playlist) {
  const auto& chapter = chapter_();
  const auto& lessonId = lessonId_();
  const std::size_t total = playlist.chapters.size();
  const auto& progress = app_.courses.progress();
  const auto done = progress.count(route_.courseId) ? progress.at(route_.courseId).size() : 0;
  const int percent = completionPercent(done, total);
  // A lesson shows its chapter's state, as lessons have none of their own; the tag therefore says
  // that the chapter is completed.
  const bool completed = chapter && isCompleted(chapter->id);
  std::string heading = chapter ? chapter->title.value_or("") : "";
  if (lessonId) {
    const auto at = playlist.find(chapter ? chapter->id : "", lessonId);
    // The plain word stands in while the course with the lesson's title has not arrived.
    heading = at ? playlist.items[*at].lesson->title.value_or("") : "Lesson";
  }
  auto tags = div().cls("cp-tags").add(span().cls("cp-tag").text(lessonId ? "LESSON" : "CHAPTER"));
  if (completed) {
    tags.add(span()
                 .cls("cp-tag cp-tag-done")
                 .add(icon(Icon::Check, 12), span().text(" Chapter Completed")));
  }
  auto block = el("section")
                   .cls("cp-card cp-info")
                   .add(std::move(tags), h2().cls("cp-heading").text(heading));
  if (lessonId && chapter) {
    block.add(p().cls("cp-from").add(span().text("From chapter: "),
                                     el("strong").text(chapter->title.value_or(""))));
  }
  return std::move(block).add(
      div()
          .cls("cp-progress")
          .add(div()
                   .cls("cp-progress-text")
                   .add(span().cls("cp-done").text(std::to_string(done) + "/" +
                                                   std::to_string(total) + " lessons completed"),
                        span().cls("cp-percent").text(std::to_string(percent) + "%")),
               div()
                   .cls("cp-track")
                   .add(div().cls("cp-fill").style("width", std::to_string(percent) + "%"))));
}

Element ChapterPlayerScreen::resources(const Chapter& chapter) {
  auto list = el("section").cls("cp-card cp-resources").add(h3().text("Lesson Resources"));
  // The click handlers below copy what they need from the attachment, since the chapter passed in
  // may be replaced before a button is pressed.
  for (const Attachment& a : chapter.attachments) {
    auto actions =
        div()
            .cls("cp-resource-actions")
            .add(button()
                     .cls("cp-view")
                     .attr("aria-label", "View " + a.title.value_or("attachment"))
                     .text("View")
                     .onClick([this, a] {
                       router().navigate("/attachmentviewer", {{"url", a.file_url.value_or("")},
                                                               {"title", a.title.value_or("")},
                                                               {"type", a.file_type.value_or("")}});
                     }));
    // Viewing is offered for every attachment, downloading only where offersDownload() allows it.
    if (offersDownload(a)) {
      actions.add(button()
                      .cls("cp-download")
                      .attr("aria-label", "Download " + a.title.value_or("attachment"))
                      .onClick([this, url = a.file_url.value_or("")] { ui().openExternal(url); })
                      .add(icon(Icon::Download, 14), span().text("Download")));
    }
    list.add(div()
                 .key(a.id)
                 .cls("cp-resource")
                 .add(icon(Icon::FileText, 18),
                      span().cls("cp-resource-title").text(a.title.value_or("")),
                      std::move(actions)));
  }
  return list;
}

}  // namespace kestrova::learning
