/*
 * Builds one list row whose element, styling and right-hand end all follow from which properties
 * are set.
 */
#include "frontend/screens/account/ProfileRow.h"

namespace kestrova::account {

Element profileRow(ProfileRowProps props) {
  // Tested before onClick is moved into the button, because a moved-from function can no longer be
  // relied on to tell.
  bool acts = static_cast<bool>(props.onClick);
  auto row = acts ? button().onClick(std::move(props.onClick)) : div();
  row.cls("profile-row").cls("last", props.isLast).cls("acts", acts);
  auto label = span().cls("profile-row-label").add(span().cls("profile-row-text").text(props.text));
  if (!props.subtext.empty()) label.add(span().cls("profile-row-sub").text(props.subtext));
  // Stays empty for the two other combinations: a value with the arrow allowed, and no value with
  // the arrow hidden.
  Element end;
  if (!props.subtext.empty() && props.hideChevron) {
    // Hidden from screen readers because the label already contains the same value.
    end = span().cls("profile-row-value").attr("aria-hidden", "true").text(props.subtext);
  } else if (props.subtext.empty() && !props.hideChevron) {
    end = span().cls("profile-row-chevron").add(icon(Icon::ChevronRight, 18));
  }
  // Appending "12" adds an alpha byte to the colour: "#3b82f6" becomes "#3b82f612". A colour in
  // another notation would break this.
  return std::move(row).add(span()
                                .cls("profile-row-icon")
                                .style("background", props.color + "12")
                                .style("color", props.color)
                                .add(icon(props.icon, 19)),
                            std::move(label), std::move(end));
}

}  // namespace kestrova::account
