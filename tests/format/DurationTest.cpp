/*
 * Checks two ways of writing a number of seconds. durationText stops at minutes and keeps zero
 * minutes after the hours, so 3600 is 1h 0m; watchTimeText shows seconds below a minute and drops
 * zero minutes, giving 59s and 1h.
 */
#include "frontend/format/Duration.h"

#include <limits>

#include <gtest/gtest.h>

namespace kestrova::format {
namespace {

struct SecondsCase {
  // Missing, negative and NaN values read 0m in both tables.
  std::optional<double> seconds;
  const char* text;
};

TEST(DurationText, ShowsHoursAndMinutes) {
  const SecondsCase cases[] = {
      {std::nullopt, "0m"},
      {0, "0m"},
      {-30, "0m"},
      {59, "0m"},
      {125, "2m"},
      {3600, "1h 0m"},
      {3661, "1h 1m"},
      {3900, "1h 5m"},
      {5400, "1h 30m"},
      {90061, "25h 1m"},
      {std::numeric_limits<double>::quiet_NaN(), "0m"},
  };
  // The -1 only stands in for a missing value in the failure message.
  for (const auto& c : cases) EXPECT_EQ(durationText(c.seconds), c.text) << c.seconds.value_or(-1);
}

TEST(WatchTimeText, ShowsSecondsMinutesOrHours) {
  const SecondsCase cases[] = {
      {std::nullopt, "0m"}, {0, "0m"},        {-5, "0m"},
      {59, "59s"},          {59.9, "59s"},    {60, "1m"},
      {3599, "59m"},        {3600, "1h"},     {3660, "1h 1m"},
      {18000, "5h"},        {18060, "5h 1m"}, {std::numeric_limits<double>::quiet_NaN(), "0m"},
  };
  for (const auto& c : cases) EXPECT_EQ(watchTimeText(c.seconds), c.text) << c.seconds.value_or(-1);
}

}  // namespace
}  // namespace kestrova::format
