#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontend/backend/Records.h"
#include "frontend/format/Instant.h"
#include "frontend/format/LocalDate.h"

namespace kestrova {

// One local calendar day of the last week and how many chapters' progress
// last changed on it.
struct DayBucket {
  std::string name;  // "Sun" ... "Sat"
  int count = 0;
  format::LocalDay day;
  bool operator==(const DayBucket&) const = default;
};

// The seven local days from six days before `now` up to its day, oldest
// first, counting the `updates` that fall on each; earlier ones count nowhere.
std::vector<DayBucket> weekBuckets(format::Instant now,
                                   const std::vector<format::Instant>& updates);

// The short advice lines: the busiest day (or none), a course nearly done
// (or a nudge), the time spent. `week` is empty until the days are counted.
std::vector<std::string> analyticsHints(const std::vector<DayBucket>& week,
                                        const Analytics& figures);

// Courses whose every chapter is complete (a course without chapters is not).
int finishedCourses(const Analytics& figures);
int certificatesEarned(const Analytics& figures);

// completed / total × 100, 0 without chapters.
double coursePercent(const CourseProgressFigures& entry);

}  // namespace kestrova
