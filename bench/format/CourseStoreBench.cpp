// loadPublishedCourses end to end over a scripted transport: the answer of
// 2,000 published courses (each with teacher and 5 chapters of 2 lessons and
// 1 attachment) and 20,000 reviews, decoded into records with the review
// summary. The transport answers at once, so this is the client's own cost.
#include <benchmark/benchmark.h>

#include <memory>

#include "frontend/backend/ScriptedTransport.h"
#include "frontend/runtime/Loop.h"
#include "frontend/stores/CourseStore.h"

namespace {

using kestrova::Json;

// Sets the size of the course list, the spread of the reviews and the count checked after each
// load, so the three stay in step.
constexpr int kCourses = 2000;
constexpr int kReviews = 20000;

std::string courseId(int c) {
  // Chapters and reviews refer to courses through this same function, so their ids match. The last
  // group is twelve digits for each course, as c = 1999 gives 100000001999.
  return "6f1c2d3e-0000-4000-8000-" + std::to_string(100000000000 + c);
}

std::string publishedCourses() {
  Json list = Json::array();
  for (int c = 0; c < kCourses; ++c) {
    Json chapters = Json::array();
    // Over the whole list this makes 10,000 chapters, 20,000 lessons and 10,000 attachments.
    for (int ch = 0; ch < 5; ++ch) {
      const std::string chId = courseId(c) + "-ch" + std::to_string(ch);
      Json lessons = Json::array();
      for (int l = 0; l < 2; ++l) {
        lessons.push_back({{"id", chId + "-l" + std::to_string(l)},
                           {"title", "Lesson " + std::to_string(l + 1)},
                           {"description", "Worked examples with **notes**."},
                           {"video_url", "https://cdn.example.test/v/" + chId + ".m3u8"},
                           {"duration", 300 + l * 45},
                           {"position", l},
                           {"is_free", l == 0}});
      }
      // The explicit array call makes the attachments a list holding one object. Bare braces would
      // leave the JSON library to choose between an array and an object.
      chapters.push_back(
          {{"id", chId},
           {"course_id", courseId(c)},
           {"title", "Chapter " + std::to_string(ch + 1)},
           {"description", "## Overview\nWhat this chapter covers."},
           {"is_demo", ch == 0},
           {"position", ch},
           {"video_url", "https://cdn.example.test/v/" + chId + ".mp4"},
           {"duration", 1800},
           {"is_live", false},
           {"live_starts_at", nullptr},
           {"live_ends_at", nullptr},
           {"live_status", nullptr},
           {"attachments", Json::array({{{"id", chId + "-a"},
                                         {"title", "Worksheet"},
                                         {"name", "worksheet.pdf"},
                                         {"file_url", "https://cdn.example.test/f.pdf"},
                                         {"file_type", "pdf"}}})},
           {"lessons", lessons}});
    }
    // One course in three is free, and expiry alternates between null for even courses and 365 for
    // odd ones, so the decoder meets both forms.
    list.push_back(
        {{"id", courseId(c)},
         {"title", "Course " + std::to_string(c) + ": Mathematics for Class 12"},
         {"description", "A complete course with theory, solved examples and practice papers."},
         {"price", c % 3 == 0 ? 0 : 499},
         {"thumbnail_url", "https://cdn.example.test/t.jpg"},
         {"teacher_id", "teacher-" + std::to_string(c % 40)},
         {"is_published", true},
         {"created_at", "2026-01-02T03:04:05.000Z"},
         {"expiry_days", c % 2 ? Json(365) : Json()},
         {"purchases_count", c * 7 % 1000},
         {"is_featured", c % 10 == 0},
         {"video_subject", "Mathematics"},
         {"instructor_name", "Dr. Meera Rao"},
         {"is_enrollment_closed", false},
         {"teacher", {{"name", "Meera Rao"}, {"profile_image", "https://cdn.example.test/u.png"}}},
         {"chapters", chapters}});
  }
  return list.dump();
}

std::string reviews() {
  Json list = Json::array();
  // 7 and 2000 share no factor, so stepping by 7 visits each course once in every 2,000 reviews,
  // ten times in all; r = 300 lands on course 100. The neighbours in the list belong to different
  // courses, so the summary cannot rely on grouped input. Since 2000 is a multiple of 5, a course
  // gets the same rating all ten times: course 7 comes up at r = 1, 2001 and so on, always with 2.
  for (int r = 0; r < kReviews; ++r)
    list.push_back({{"course_id", courseId(r * 7 % kCourses)}, {"rating", 1 + r % 5}});
  return list.dump();
}

void LoadPublishedCourses(benchmark::State& state) {
  kestrova::Loop loop;
  auto http = std::make_shared<kestrova::ScriptedTransport>();
  // Both answers are built once, before the loop, so making the JSON text is not part of the
  // figure.
  http->on("GET", "/rest/v1/courses", 200, publishedCourses());
  http->on("GET", "/rest/v1/course_reviews", 200, reviews());
  kestrova::Settings settings;
  // The scripted transport answers in place of the network, so no server has to listen at this
  // address.
  settings.SupabaseUrl = "http://127.0.0.1:9";
  settings.SupabaseKey = "anon";
  kestrova::BackendClient backend(settings, http, std::make_shared<kestrova::MemoryKeyValueStore>(),
                                  {});
  // One store serves all the passes, so each load after the first replaces a full list and the
  // cost of letting go of the old records is included. It is declared after the backend it uses
  // and so is destroyed before it.
  kestrova::CourseStore store(backend);
  for (auto _ : state) {
    kestrova::blockOn(store.loadPublishedCourses());
    // A count other than 2,000 marks the case as failed, so a short list never passes for a fast
    // load.
    if (store.courses.peek().size() != kCourses) state.SkipWithError("load failed");
    // Drops the requests the transport has noted, so they do not pile up over the passes.
    http->clearRequests();
  }
}
// Wall time of the whole load, from the call until its task has finished.
BENCHMARK(LoadPublishedCourses)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
