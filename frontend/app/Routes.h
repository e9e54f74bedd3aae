#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frontend/runtime/Element.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// Where a route's screen is drawn.
enum class Layout { SidebarFrame, FullWindow };

// One row of a route table: the one place that lists every address, the
// screen it shows and whether it sits in the sidebar frame.
struct Route {
  std::string_view path;
  Layout layout;
  Element (*screen)(const AppContext&);
};

// What the root shows at `path`: signed in, an unlisted path (`/`, `/login`
// and the like) shows the dashboard and is replaced by `/dashboard`; signed
// out, it shows the login screen at that same address.
struct Resolution {
  const Route* route;
  std::optional<std::string> replaceWith;
};
Resolution resolveRoute(bool signedIn, std::string_view path);

}  // namespace kestrova
