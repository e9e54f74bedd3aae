/*
 * Shows the introduction as a strip of slides of which one is in view. index_ is the only state:
 * render derives the strip's offset, the highlighted dot and the wording and action of the main
 * button from it. Skip and the last slide's button both end in finish, which stores the seen mark
 * and moves on to the login screen.
 */
#include "frontend/screens/account/OnboardingScreen.h"

#include <array>
#include <cstdio>
#include <string>

#include "frontend/runtime/LocalStore.h"
#include "frontend/runtime/Router.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

// One slide's content. The id also serves as the key of both the slide and its dot, so it must be
// unique within the table.
struct Slide {
  const char* id;
  const char* title;
  const char* description;
  // The picture: a large icon of the set on a gradient tile.
  Icon picture;
  const char* gradient;
};

// The table's size sets the number of dots and the last index, so a further slide needs only an
// entry here and a larger array size.
constexpr std::array<Slide, 4> kSlides{{
    {"1", "Learn Anytime, Anywhere",
     "Access high-quality courses from expert instructors on your mobile device. Learn at your "
     "own pace.",
     Icon::Globe, "linear-gradient(140deg,#60a5fa,#2563eb)"},
    {"2", "Interactive Video Lessons",
     "Watch HD videos, download resources, and track your progress as you master new skills.",
     Icon::CirclePlay, "linear-gradient(140deg,#a78bfa,#6d28d9)"},
    {"3", "Expert Instructors",
     "Learn from industry experts who are passionate about teaching and helping you succeed.",
     Icon::Presentation, "linear-gradient(140deg,#34d399,#059669)"},
    {"4", "Lifetime Access",
     "Get lifetime access to your purchased courses and learn at your own pace, anytime.",
     Icon::Infinity, "linear-gradient(140deg,#fbbf24,#ea580c)"},
}};

}  // namespace

OnboardingScreen::OnboardingScreen(AppContext app) : app_(app) {}

Element OnboardingScreen::render() {
  const int index = index_();
  const int last = static_cast<int>(kSlides.size()) - 1;
  // The slides stand side by side and the strip is shifted by whole widths: index 2 gives
  // translateX(-200%), which brings the third slide into view.
  auto track = div()
                   .cls("onb-track")
                   .style("transform", "translateX(-" + std::to_string(index * 100) + "%)");
  auto dots = div().cls("onb-dots");
  for (int i = 0; i <= last; ++i) {
    const auto& slide = kSlides[i];
    track.add(div()
                  .key(slide.id)
                  .cls("onb-slide")
                  .attr("aria-hidden", i == index ? "false" : "true")
                  .add(div()
                           .cls("onb-picture")
                           .style("background", slide.gradient)
                           .add(icon(slide.picture, 120)),
                       h2().cls("onb-title").text(slide.title),
                       p().cls("onb-text").text(slide.description)));
    dots.add(span().key(slide.id).cls("onb-dot").cls("current", i == index));
  }
  // index and last are captured by value and belong to this render. With four slides last is 3, so
  // indexes 0 to 2 step forward and 3 finishes; index_ therefore never passes the end of the
  // table.
  auto next = button().cls("btn-primary").onClick([this, index, last] {
    if (index < last) {
      index_.set(index + 1);
    } else {
      finish();
    }
  });
  if (index < last) {
    next.add(span().text("Next"), icon(Icon::ChevronRight, 20));
  } else {
    next.text("Get Started");
  }
  return div().cls("onb").add(
      div()
          .cls("onb-column")
          .add(button().cls("onb-skip").text("Skip").onClick([this] { finish(); }),
               div().cls("onb-viewport").add(std::move(track)), std::move(dots), std::move(next)));
}

void OnboardingScreen::finish() {
  // An unwritable store only means the slides show again at the next start.
  if (auto stored = app_.local.setItem(kSeenKey, "true"); !stored) {
    std::fprintf(stderr, "Failed to save %s: %s\n", kSeenKey, stored.error().message.c_str());
  }
  // Replacing the history entry keeps Back on the login screen from returning to the slides.
  router().navigate("/login", nullptr, /*replace=*/true);
}

}  // namespace kestrova
