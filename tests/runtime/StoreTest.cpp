/*
 * Checks how a store spreads its changes: which components are drawn again, and when committed()
 * runs. Setting a field only marks work for the loop, so the tests change fields first, then run
 * the loop and count draws or commits.
 */
#include "frontend/runtime/Store.h"

#include <gtest/gtest.h>

#include "frontend/runtime/testing/Harness.h"

using namespace kestrova;
using kestrova::testing::Harness;

namespace {

struct Profile : Store {
  Field<std::string> name{this, "Asha"};
  Field<int> streak{this, 0};
  int commits = 0;
  std::string committedName;

  void rename(std::string n) { name.set(std::move(n)); }

 protected:
  void committed() override {
    ++commits;
    // Keeps the name seen at commit time, to show that committed() runs after the last change.
    committedName = name.peek();
  }
};

// Kept outside the badges because the harness owns those; a test resets them before it counts.
int nameDraws = 0, streakDraws = 0;

struct NameBadge : Component {
  explicit NameBadge(Profile& p) : profile(p) {}
  Profile& profile;
  Element render() override {
    ++nameDraws;
    return span().text(profile.name());
  }
};

struct StreakBadge : Component {
  explicit StreakBadge(Profile& p) : profile(p) {}
  Profile& profile;
  Element render() override {
    ++streakDraws;
    return span().text(std::to_string(profile.streak()));
  }
};

struct Both : Component {
  explicit Both(Profile& p) : profile(p) {}
  Profile& profile;
  Element render() override {
    // Reads no field itself, so a change concerns the badges alone. std::ref hands both the same
    // Profile.
    return div().add(component<NameBadge>(std::ref(profile)),
                     component<StreakBadge>(std::ref(profile)));
  }
};

}  // namespace

TEST(Store, OnlyComponentsThatReadAFieldAreDrawnAgain) {
  Loop loop;
  Profile profile;
  Harness h(std::make_unique<Both>(profile));
  // The first drawing has already counted, so start again from zero.
  nameDraws = streakDraws = 0;
  profile.rename("Ravi");
  profile.rename("Meera");
  h.settle();
  // Two renames before the loop runs cost one redraw, which shows the last name.
  EXPECT_EQ(nameDraws, 1);
  EXPECT_EQ(streakDraws, 0);
  EXPECT_NO_THROW(h.getByText("Meera"));
  profile.rename("Meera");  // same value: nobody is told
  profile.streak.set(0);
  h.settle();
  EXPECT_EQ(nameDraws, 1);
  EXPECT_EQ(streakDraws, 0);
}

TEST(Store, CommittedRunsOnceAfterAllChangesOfATurn) {
  Loop loop;
  Profile profile;
  profile.rename("Ravi");
  profile.streak.set(4);
  profile.rename("Meera");
  EXPECT_EQ(profile.commits, 0);
  loop.runDue();
  EXPECT_EQ(profile.commits, 1);
  EXPECT_EQ(profile.committedName, "Meera");
  profile.rename("Meera");
  loop.runDue();
  EXPECT_EQ(profile.commits, 1);
}

// Counts its commits somewhere that outlives it.
struct Counter : Store {
  explicit Counter(int& commits) : commits(commits) {}
  Field<int> value{this, 0};
  int& commits;

 protected:
  void committed() override { ++commits; }
};

TEST(Store, ADestroyedStoreIsNeverCommitted) {
  Loop loop;
  int commits = 0;
  {
    Counter counter(commits);
    // Leaves a commit pending when the store goes; the loop must then drop it.
    counter.value.set(1);
  }
  loop.runDue();
  EXPECT_EQ(commits, 0);
  Counter alive(commits);
  alive.value.set(1);
  loop.runDue();
  EXPECT_EQ(commits, 1);  // the same change on a living store is committed
}
