#pragma once

#include <functional>
#include <string>

#include "frontend/runtime/Element.h"

namespace kestrova {

// The search field of the catalogue screens: a magnifier, the field and,
// when `onClear` is given and the field holds text, a button that empties it.
Element catalogSearch(const std::string& placeholder, const std::string& value,
                      std::function<void(const std::string&)> onInput,
                      std::function<void()> onClear = {});

// The pill with a clock and the access text of a card's picture, of class
// `cls`: red when expired, green for "Lifetime Access", amber otherwise.
Element accessPill(std::string_view cls, bool expired, const std::string& expiryInfo);

// The dark layer with a lock over the picture of an expired enrolment.
Element lockLayer(std::string word);

// The spinner shown in place of the cards while the course store loads.
Element coursesSpinner();

}  // namespace kestrova
