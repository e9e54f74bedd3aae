#pragma once

#include <array>
#include <string_view>

#include "frontend/widgets/IconName.h"

namespace kestrova {

// One entry of the sidebar: `name` identifies it, `label` is shown.
struct NavEntry {
  std::string_view group;
  std::string_view name;
  std::string_view label;
  std::string_view route;
  Icon icon;
};

inline constexpr std::array<NavEntry, 10> kNavEntries{{
    {"Main", "Dashboard", "Dashboard", "/dashboard", Icon::House},
    {"Main", "Courses", "Courses", "/courses", Icon::BookOpen},
    {"Main", "MyCourses", "My Learning", "/mycourses", Icon::GraduationCap},
    {"Activity", "Notifications", "Notifications", "/notifications", Icon::Bell},
    {"Activity", "MyAnalytics", "Analytics", "/myanalytics", Icon::TrendingUp},
    {"Activity", "Certificates", "Certificates", "/certificates", Icon::Award},
    {"Activity", "MyPayments", "Payments", "/mypayments", Icon::CreditCard},
    {"Activity", "Coupons", "Coupons", "/coupons", Icon::Ticket},
    {"Activity", "SupportTickets", "Support", "/supporttickets", Icon::Headset},
    {"Account", "Profile", "Profile", "/profile", Icon::User},
}};

// An entry is active on its own route and, except the dashboard, on every
// path that begins with its route.
bool isActiveEntry(const NavEntry& entry, std::string_view path);

}  // namespace kestrova
