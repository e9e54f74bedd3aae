/*
 * Checks which timestamp spellings parseInstant takes and refuses, comparing accepted ones through
 * formatInstant, which writes UTC with three decimals.
 */
#include "frontend/format/Instant.h"

#include <gtest/gtest.h>

namespace kestrova::format {
namespace {

TEST(Instant, ReadsTheBackendsTimestampForms) {
  // The offset is subtracted, so 10:20:30+05:30 is 04:50:30 and 23:00-0200 lands on the next day;
  // without an offset the time counts as UTC.
  const struct {
    const char* text;
    const char* utc;
  } cases[] = {
      {"2026-03-05T10:20:30.123Z", "2026-03-05T10:20:30.123Z"},
      {"2026-03-05T10:20:30.123456+00:00", "2026-03-05T10:20:30.123Z"},
      {"2026-03-05 10:20:30+05:30", "2026-03-05T04:50:30.000Z"},
      {"2026-03-05T23:00:00-0200", "2026-03-06T01:00:00.000Z"},
      {"2026-03-05T10:20:30+05", "2026-03-05T05:20:30.000Z"},
      {"2026-03-05T10:20", "2026-03-05T10:20:00.000Z"},
      {"2026-03-05T10:20:30.5", "2026-03-05T10:20:30.500Z"},
      {"2026-03-05", "2026-03-05T00:00:00.000Z"},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00.000Z"},
  };
  for (const auto& c : cases) {
    const auto instant = parseInstant(c.text);
    // ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(instant) << c.text;
    EXPECT_EQ(formatInstant(*instant), c.utc) << c.text;
  }
}

TEST(Instant, RefusesWhatIsNotATimestamp) {
  // 2026-02-30 has the right shape, so the day must be checked against its month.
  for (const char* text : {"", "tomorrow", "2026-3-5", "2026-02-30", "2026-03-05T25:00:00Z",
                           "2026-03-05T10:20:30Zjunk", "2026-03-05T10:20:30.Z", "infinity"}) {
    EXPECT_FALSE(parseInstant(text)) << text;
  }
}

}  // namespace
}  // namespace kestrova::format
