#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "frontend/runtime/Component.h"

namespace kestrova::learning {

// What the page-side media player reports with each time update.
struct MediaTime {
  double current = 0;
  double duration = 0;
};

// A request to move playback to `position`; a new `token` asks again.
struct SeekRequest {
  double position = 0;
  std::uint64_t token = 0;
  bool operator==(const SeekRequest&) const = default;
};

// A key's action for the page-side player to carry out ("toggle", "seekBy",
// "jumpTo", "volume", "mute", "fullscreen"); a new `token` asks again.
struct MediaCommand {
  std::string action;
  double value = 0;
  std::uint64_t token = 0;
  bool operator==(const MediaCommand&) const = default;
};

struct LessonVideoProps {
  std::string source;  // empty: nothing to play
  // Shown in place of the player while there is nothing to play.
  std::string emptyNote;
  std::string itemKey;  // the playlist item; a new one starts a new player
  bool dark = false;
  std::optional<std::string> watermark;  // with a signed-in student
  bool hasPrevious = false, hasNext = false;
  bool completed = false;
  bool completionPending = false;  // set or cleared here, not yet stored by the backend
  bool canComplete = false;        // the completion button shows only with access
  std::optional<SeekRequest> seek;
  // A small note over the video ("Resumed at 1:05") with a "Start over" action.
  std::optional<std::string> resumeNote;
  double rate = 1;                      // playback speed, pitch kept
  std::optional<std::string> captions;  // checked WebVTT text; nothing: no "CC"
  bool captionsOn = false;
  std::optional<MediaCommand> command;
  std::optional<std::string> hint;  // what a key did ("+10 s", "1.5×")
  // The card shown when an item ended: "Up next: {title}", with Cancel.
  std::optional<std::string> upNext;
  std::function<void()> onPrevious, onNext, onMark, onUnmark, onEnded, onStartOver, onCancelUpNext;
  std::function<void(const MediaTime&)> onTime;
  std::function<void(bool)> onPlaying;
  std::function<void(double)> onRate;
  std::function<void(bool)> onCaptions;
  std::function<void(double volume, bool muted)> onVolume;
};

// The video panel: the page's media player island, the viewer watermark
// gliding to a new place every five seconds, and the Prev / Next /
// completion buttons that show together with the player's own controls.
class LessonVideoPlayer : public Component {
 public:
  explicit LessonVideoPlayer(LessonVideoProps props);
  void update(LessonVideoProps props);
  Element render() override;
  void mounted() override;

 private:
  Element overlay(bool shown);
  Element completionButton();
  void moveWatermark();

  LessonVideoProps props_;
  Field<bool> controlsShown_{true};
  Field<std::pair<int, int>> watermarkAt_{{10, 10}};  // top, left in percent
  std::mt19937 random_{std::random_device{}()};
};

}  // namespace kestrova::learning
