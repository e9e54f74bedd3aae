/*
 * Checks kNavEntries through isActiveEntry: which entries light up for a path, and the order in
 * which the groups appear.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/widgets/Navigation.h"

namespace kestrova {
namespace {

// Collects every match, so comparing with a single name also proves that no second entry is
// active.
std::vector<std::string> activeAt(std::string_view path) {
  std::vector<std::string> names;
  for (const auto& entry : kNavEntries) {
    if (isActiveEntry(entry, path)) names.emplace_back(entry.name);
  }
  return names;
}

TEST(ActiveEntry, FollowsTheCurrentPath) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(activeAt("/dashboard"), Names{"Dashboard"});
  EXPECT_EQ(activeAt("/coursedetails"), Names{});  // no route is a prefix of it
  EXPECT_EQ(activeAt("/courses"), Names{"Courses"});
  EXPECT_EQ(activeAt("/mycourses"), Names{"MyCourses"});
  EXPECT_EQ(activeAt("/profile"), Names{"Profile"});
  EXPECT_EQ(activeAt("/dashboard/today"), Names{});  // the dashboard only on its own route
  EXPECT_EQ(activeAt("/notifications/old"), Names{"Notifications"});
  EXPECT_EQ(activeAt("/supporttickets"), Names{"SupportTickets"});
}

TEST(ActiveEntry, GroupsAreInOrder) {
  std::vector<std::string> groups;
  for (const auto& entry : kNavEntries) {
    // Adds a group only when it differs from the last one, so a split group such as Main,
    // Activity, Main would give a repeated name and fail.
    if (groups.empty() || groups.back() != entry.group) groups.emplace_back(entry.group);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"Main", "Activity", "Account"}));
}

}  // namespace
}  // namespace kestrova
