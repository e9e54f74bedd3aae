/*
 * Builds the video panel from the current props: the media player island or an empty note, then
 * the watermark, the notes and the overlay buttons on top. Data goes down to the island as JSON
 * props, and the island's events come back through handlers that check the detail before calling
 * the owner's callbacks. Two things are kept here rather than by the owner: whether the controls
 * show, which the island reports, and the watermark's place, which a timer changes.
 */
#include "frontend/screens/learning/LessonVideoPlayer.h"

#include <chrono>

#include "frontend/widgets/Icon.h"

namespace kestrova::learning {
namespace {

constexpr auto kWatermarkPeriod = std::chrono::seconds(5);

}  // namespace

LessonVideoPlayer::LessonVideoPlayer(LessonVideoProps props) : props_(std::move(props)) {}

// Handlers capture `this` and look up their callback when the event comes, so events from an
// island drawn earlier still reach the callbacks given here last.
void LessonVideoPlayer::update(LessonVideoProps props) {
  props_ = std::move(props);
}

void LessonVideoPlayer::mounted() {
  // Ticks for the life of the panel; without a student there is no mark to move.
  every(kWatermarkPeriod, [this] {
    if (props_.watermark) moveWatermark();
  });
}

void LessonVideoPlayer::moveWatermark() {
  // Both ends are included. Stopping at 84 leaves at least 16% of the panel to the right of and
  // below the mark's corner.
  std::uniform_int_distribution<int> percent(5, 84);
  const int top = percent(random_);
  // Top and left are set as one pair, so the mark is never drawn with one old and one new
  // coordinate.
  watermarkAt_.set({top, percent(random_)});
}

Element LessonVideoPlayer::render() {
  const bool shown = controlsShown_();
  auto panel = div().cls("cp-video");
  if (props_.source.empty()) {
    panel.add(
        div().cls("cp-video-empty").add(icon(Icon::CirclePlay, 44), p().text(props_.emptyNote)));
  } else {
    nlohmann::json props = {{"src", props_.source},
                            {"title", "Course Video"},
                            {"dark", props_.dark},
                            {"rate", props_.rate},
                            {"captionsOn", props_.captionsOn}};
    // Without captions the key is still sent, as JSON null, whereas `seek` and `command` below are
    // left out when unset.
    props["captions"] = props_.captions ? nlohmann::json(*props_.captions) : nlohmann::json();
    if (props_.seek) {
      // The token goes along so that a second request for the same position still differs from the
      // first.
      props["seek"] = {{"position", props_.seek->position}, {"token", props_.seek->token}};
    }
    if (props_.command) {
      props["command"] = {{"action", props_.command->action},
                          {"value", props_.command->value},
                          {"token", props_.command->token}};
    }
    panel.add(
        island("media-player", std::move(props))
            .key(props_.itemKey)
            .cls("cp-media")
            .on("time",
                [this](const Event& e) {
                  // A detail that is not an object is dropped; an object lacking a field counts
                  // that field as 0.
                  if (!props_.onTime || !e.detail.is_object()) return;
                  props_.onTime({e.detail.value("current", 0.0), e.detail.value("duration", 0.0)});
                })
            .on("ended",
                [this](const Event&) {
                  if (props_.onEnded) props_.onEnded();
                })
            .on("playing",
                [this](const Event& e) {
                  // Anything but a boolean true is passed on as "not playing", so a malformed
                  // event cannot leave the owner counting playback.
                  if (props_.onPlaying)
                    props_.onPlaying(e.detail.is_boolean() && e.detail.get<bool>());
                })
            // The player shows its own message; what was played until then is kept.
            .on("failed",
                [this](const Event&) {
                  if (props_.onPlaying) props_.onPlaying(false);
                })
            .on("controls",
                [this](const Event& e) {
                  // The default is the other way round here: without a clear false the controls
                  // count as shown, which keeps the overlay buttons visible.
                  controlsShown_.set(!e.detail.is_boolean() || e.detail.get<bool>());
                })
            .on("rate",
                [this](const Event& e) {
                  // A malformed speed is ignored rather than replaced by a default, since the
                  // owner would take that default for the student's choice. Captions below follow
                  // the same rule.
                  if (props_.onRate && e.detail.is_number()) props_.onRate(e.detail.get<double>());
                })
            .on("captions",
                [this](const Event& e) {
                  if (props_.onCaptions && e.detail.is_boolean()) {
                    props_.onCaptions(e.detail.get<bool>());
                  }
                })
            .on("volume", [this](const Event& e) {
              if (!props_.onVolume || !e.detail.is_object()) return;
              // A missing volume reads as full and a missing mute flag as unmuted.
              props_.onVolume(e.detail.value("volume", 1.0), e.detail.value("muted", false));
            }));
  }
  // Outside the source check, so the mark also lies over the empty note.
  if (props_.watermark) {
    const auto [top, left] = watermarkAt_();
    panel.add(div()
                  .cls("cp-watermark")
                  .attr("aria-hidden", "true")
                  .style("top", std::to_string(top) + "%")
                  .style("left", std::to_string(left) + "%")
                  .text(*props_.watermark));
  }
  if (props_.hint) {
    panel.add(div().cls("cp-key-hint").attr("role", "status").text(*props_.hint));
  }
  if (props_.upNext) {
    panel.add(div()
                  .cls("cp-up-next")
                  .attr("role", "status")
                  .add(span().cls("cp-up-next-title").text("Up next: " + *props_.upNext),
                       button().cls("cp-up-next-cancel").text("Cancel").onClick([this] {
                         if (props_.onCancelUpNext) props_.onCancelUpNext();
                       })));
  }
  if (props_.resumeNote) {
    panel.add(div()
                  .cls("cp-resume")
                  .add(span().text(*props_.resumeNote),
                       button().cls("cp-resume-action").text("Start over").onClick([this] {
                         if (props_.onStartOver) props_.onStartOver();
                       })));
  }
  // The overlay goes in last and whether or not there is a source, so Prev and Next remain
  // available from an item with nothing to play.
  return std::move(panel).add(overlay(shown));
}

// The group is always part of the panel, and `shown` only switches a class. Its buttons depend on
// the props alone, not on whether the controls show.
Element LessonVideoPlayer::overlay(bool shown) {
  auto group = div().cls("cp-overlay").cls("shown", shown);
  if (props_.hasPrevious) {
    group.add(button()
                  .cls("cp-overlay-button")
                  .onClick([this] {
                    if (props_.onPrevious) props_.onPrevious();
                  })
                  .add(icon(Icon::SkipBack, 16), span().text("Prev")));
  }
  if (props_.hasNext) {
    group.add(button()
                  .cls("cp-overlay-button")
                  .onClick([this] {
                    if (props_.onNext) props_.onNext();
                  })
                  .add(icon(Icon::SkipForward, 16), span().text("Next")));
  }
  if (props_.canComplete) group.add(completionButton());
  return group;
}

// Toggle between marking and unmarking. While a change waits for the backend a dot is added,
// hidden from screen readers, which get the "(not synced yet)" text instead; otherwise an empty
// element takes that place.
Element LessonVideoPlayer::completionButton() {
  const bool done = props_.completed;
  return button()
      .cls("cp-overlay-button cp-complete")
      .cls("done", done)
      .attr("aria-pressed", done ? "true" : "false")
      .onClick([this] {
        // Reads the props at the click and not `done`, which holds the value from the time of
        // drawing. If an update came in between, the click still picks the action that fits the
        // current state.
        const auto& action = props_.completed ? props_.onUnmark : props_.onMark;
        if (action) action();
      })
      .add(icon(Icon::Check, 16), span().text(done ? "Completed" : "Mark Complete"),
           props_.completionPending
               ? span()
                     .cls("cp-pending")
                     .attr("title", "Not synced yet")
                     .add(span().cls("cp-pending-dot").attr("aria-hidden", "true"),
                          span().cls("sr-only").text(" (not synced yet)"))
               : Element());
}

}  // namespace kestrova::learning
