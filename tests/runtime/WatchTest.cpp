#include "frontend/runtime/Watch.h"

#include <gtest/gtest.h>

#include <optional>

#include "frontend/runtime/Loop.h"

namespace kestrova {
namespace {

TEST(Watch, RunsAtOnceThenOnceAfterTheChangesOfATurn) {
  Loop loop;
  Field<int> a{1}, b{10}, unread{0};
  std::vector<int> sums;
  std::optional<Watch> watch;
  watch.emplace([&] { sums.push_back(a.get() + b.get()); });
  EXPECT_EQ(sums, std::vector<int>{11});

  a.set(2);
  b.set(20);
  unread.set(5);
  EXPECT_EQ(sums.size(), 1u);  // not inside the setter
  loop.runDue();
  EXPECT_EQ(sums, (std::vector<int>{11, 22}));

  b.set(20);  // the same value is no change
  unread.set(6);
  loop.runDue();
  EXPECT_EQ(sums.size(), 2u);

  a.set(3);
  watch.reset();  // a pending run is dropped with the watch
  loop.runDue();
  EXPECT_EQ(sums.size(), 2u);
}

}  // namespace
}  // namespace kestrova
