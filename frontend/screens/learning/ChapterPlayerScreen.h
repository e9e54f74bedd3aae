#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "frontend/backend/Records.h"
#include "frontend/runtime/Component.h"
#include "frontend/runtime/Result.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Watch.h"
#include "frontend/screens/learning/LessonVideoPlayer.h"
#include "frontend/screens/learning/PlayerKeys.h"
#include "frontend/screens/learning/PlayerPreferences.h"
#include "frontend/screens/learning/Playlist.h"
#include "frontend/screens/learning/ResumePoints.h"
#include "frontend/screens/learning/WatchProgress.h"
#include "frontend/stores/AppContext.h"

namespace kestrova::downloads {
struct DownloadItem;
}

namespace kestrova::learning {

// What the screen was opened with (the route's state record).
struct PlayerRoute {
  std::string courseId;
  std::optional<std::string> chapterId, lessonId, courseTitle;
  std::shared_ptr<const Chapter> chapter;  // a record already in hand

  static PlayerRoute from(const nlohmann::json& state);
  // Whether another record asks for other loads.
  bool sameLoads(const PlayerRoute& other) const;
};

// The playlist's actions, handed to the lazily drawn rows.
class PlaylistActions {
 public:
  virtual ~PlaylistActions() = default;
  virtual void select(std::size_t item) = 0;
  virtual void toggle(const std::string& chapterId) = 0;
};

// Where a student works through a course: the video of a chapter or lesson,
// the course as a playlist, the text and attachments of the chapter, and
// which chapters are complete. Opened with a course id and, usually, the
// chapter to show.
class ChapterPlayerScreen : public Component, private PlaylistActions {
 public:
  explicit ChapterPlayerScreen(AppContext app);
  Element render() override;
  void mounted() override;
  void unmounted() override;

 private:
  // Loads, each filling its own part of the state.
  void startLoads();
  Task<void> loadAccess(std::string courseId, std::string studentId, std::uint64_t generation);
  Task<void> loadProgress(std::string courseId, std::string studentId, std::uint64_t generation);
  Task<void> loadChapterAndCourse(std::string chapterId, std::string courseId,
                                  std::uint64_t generation);
  // Opened with the course alone: its record, progress and access, then the
  // item to resume.
  Task<void> openCourse(std::string courseId, std::optional<std::string> studentId,
                        std::uint64_t generation);
  Task<Result<Chapter>> readChapter(std::string chapterId);
  Task<Result<Course>> readCourse(std::string courseId);
  Task<void> refreshChapter(std::string chapterId);

  const Course* playlistCourse() const;
  // The course record kept beside its downloads, for when the backend
  // cannot be reached.
  std::shared_ptr<const Course> keptCourse() const;
  // Shows the course just read (taking it); false, and nothing shown, when the read failed.
  bool showCourse(Result<Course>& course);
  void useKeptCourse(const std::string& chapterId);
  bool isCompleted(const std::string& chapterId) const;
  std::optional<std::string> studentId() const;

  // Selection and completion.
  void select(std::size_t item) override;
  void toggle(const std::string& chapterId) override;
  Task<void> selectItem(std::size_t item);
  void openItem(const PlaylistItem& item);
  // The item to resume, of the whole course or of one chapter.
  void openResumeItem(std::optional<std::string> withinChapter);
  std::optional<ResumeItem> lastPlayed(const std::string& student) const;
  void mark();
  Task<void> unmark();
  void onTime(const MediaTime& time);
  void onEnded();
  void onPlaying(bool playing);
  void leaveItem();
  void offerResume();
  void startOver();
  // The keyboard, the speed, captions and the next item.
  void onKey(const KeyPress& press);
  void sendCommand(std::string action, double value);
  void showHint(std::string text);
  void chooseRate(double rate);
  void chooseCaptions(bool on);
  void offerNext();
  void cancelUpNext();
  void findCaptions();
  Task<void> loadCaptions(std::vector<std::string> addresses, std::uint64_t generation);
  void notePosition(const std::string& student, double at);
  void keepPosition();

  Element loadingView();
  Element playlistColumn(const Playlist& playlist);
  Element mainColumn(const Playlist& playlist, const Neighbours& where);
  Element videoPanel(const Playlist& playlist, const Neighbours& where);
  Element infoBlock(const Playlist& playlist);
  Element resources(const Chapter& chapter);
  Element shortcutsDialog();

  // Offline viewing: the current item's download, playing it from disk, and
  // playing downloaded items while the backend cannot be reached.
  Element downloadBar(const Playlist& playlist, const Neighbours& where);
  Task<void> startDownload(downloads::DownloadItem item);
  std::optional<std::string> downloadKey(const std::string& chapterId,
                                         const std::optional<std::string>& lessonId) const;
  bool playableOffline(const PlaylistItem& item) const;
  void chooseLocalSource();

  AppContext app_;
  PlayerRoute route_;
  Router::ListenerId routeListener_ = 0;
  std::uint64_t generation_ = 0;  // results of older loads are dropped

  Field<std::shared_ptr<const Chapter>> chapter_{nullptr};
  Field<std::optional<std::string>> lessonId_{std::nullopt};
  Field<std::shared_ptr<const Course>> course_{nullptr};
  Field<std::string> courseTitle_;
  Field<bool> access_{false};
  Field<bool> loading_{false};
  Field<std::set<std::string>> expanded_;
  Field<std::optional<SeekRequest>> seek_{std::nullopt};
  Field<std::optional<std::string>> resumeNote_{std::nullopt};
  // Resume is decided once per item, when both the progress and the
  // media's duration are known.
  bool resumeChecked_ = false;
  bool progressReady_ = false;
  std::optional<double> mediaDuration_;
  // The second reached in the playing item, kept for resuming it.
  struct PlayedAt {
    std::string studentId, courseId;
    ResumeItem item;
    double at = 0;
  };
  std::optional<PlayedAt> played_;
  std::optional<double> seekTarget_;  // a seek asked for and not reached yet
  double keptAt_ = 0;
  ResumePoints resume_;
  std::set<std::string> autoCompleted_;  // items passed 90 % of (chapter/lesson)

  // The current item's address on this computer, chosen when the item is
  // opened (a download finishing meanwhile does not restart the video).
  Field<std::optional<std::pair<std::string, std::string>>> localSource_{std::nullopt};
  std::string sourceChosenFor_;
  std::unique_ptr<Watch> localChoice_;

  WatchProgress watch_;

  PlayerPreferences preferences_;
  Field<PlayerChoices> choices_;
  Field<std::optional<MediaCommand>> command_{std::nullopt};
  std::uint64_t commandToken_ = 0;
  Field<std::optional<std::string>> hint_{std::nullopt};
  std::uint64_t hintToken_ = 0;
  Field<bool> shortcutsOpen_{false};
  // What the page last told of the media, for the keys' notes.
  bool playing_ = false;
  double volume_ = 1;
  bool muted_ = false;
  double duration_ = 0;
  // The item that starts when the card's time runs out.
  struct UpNext {
    std::size_t item = 0;
    std::string title;
    bool operator==(const UpNext&) const = default;
  };
  Field<std::optional<UpNext>> upNext_{std::nullopt};
  std::optional<TimerId> upNextTimer_;
  // The current item's checked captions; the addresses they were looked for at.
  Field<std::optional<std::string>> captions_{std::nullopt};
  std::vector<std::string> captionsFrom_;
  std::uint64_t captionsGeneration_ = 0;
  std::unique_ptr<Watch> captionsChoice_;
};

}  // namespace kestrova::learning
