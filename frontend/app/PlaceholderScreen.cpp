/*
 * Draws the given page header above a fixed "Coming soon" note.
 */
#include "frontend/app/PlaceholderScreen.h"

#include "frontend/widgets/Icon.h"

namespace kestrova {

PlaceholderScreen::PlaceholderScreen(AppContext app, HeaderOptions header)
    : app_(app), header_(std::move(header)) {}

// Only the header is replaced. The context stays the one given at construction, so a different app
// passed here has no effect on what render draws.
void PlaceholderScreen::update(AppContext app, HeaderOptions header) {
  (void)app;
  header_ = std::move(header);
}

Element PlaceholderScreen::render() {
  return div().add(component<PageHeader>(app_, header_),
                   div().cls("placeholder").add(
                       div().cls("placeholder-badge").add(icon(Icon::Hourglass, 34)),
                       h2().text("Coming soon"),
                       p().text("This part of Kestrova is on its way. Check back after the next "
                                "update.")));
}

}  // namespace kestrova
