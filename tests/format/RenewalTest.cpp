#include "frontend/format/Renewal.h"

#include <gtest/gtest.h>

namespace kestrova::format {
namespace {

TEST(Renewal, NamesTheCourseByTitleAndId) {
  EXPECT_EQ(renewalText("c-42", "Basic Algebra"),
            "I would like to renew my subscription for the course: \"Basic Algebra\" (ID: c-42). "
            "Please assist me with the renewal process.");
}

}  // namespace
}  // namespace kestrova::format
