#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "frontend/runtime/Element.h"
#include "frontend/stores/AppContext.h"

namespace kestrova::account {

// The product version the information screens show. It is the learning
// platform's own release label, not this program's version.
inline constexpr std::string_view kPlatformVersion = "7.5.0";

// The frame of the information screens: the page header with `title` and a
// back button over a centred column of `content`.
Element infoPage(const AppContext& app, std::string title, Element content);

// `tel:` address of a telephone number written for people ("+91 80000 00000").
std::string telephoneAddress(std::string_view number);

// A link to an address outside the program. The page never follows it
// itself: `open` hands the address to the desktop (browser, mail, telephone).
Element externalLink(std::string text, const std::string& address, std::function<void()> open);

}  // namespace kestrova::account
