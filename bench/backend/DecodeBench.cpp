// Decoding the published-course list (courses with teacher, chapters, lessons
// and attachments) into records, for 2,000 courses of 10 chapters.
//   backend_decode_bench                      run the benchmark
//   backend_decode_bench --write-fixture F    write the answer bytes to F (for json-parse.mjs)
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iostream>

#include "Runner.h"
#include "frontend/backend/RecordCodec.h"
#include "frontend/backend/Records.h"

namespace {

using kestrova::Json;

// An answer shaped like the catalogue query's, with realistic text lengths.
std::string publishedCourses(int courses, int chapters) {
  // Everything below is derived from the loop counters, so two runs give the same bytes and their
  // figures can be compared.
  Json list = Json::array();
  for (int c = 0; c < courses; ++c) {
    // Adding to a twelve-digit number keeps the last group at twelve digits for each course: c = 7
    // ends in 100000000007, c = 1999 in 100000001999.
    const std::string id = "6f1c2d3e-0000-4000-8000-" + std::to_string(100000000000 + c);
    Json chapterList = Json::array();
    for (int ch = 0; ch < chapters; ++ch) {
      // Chapter ids extend the course id, and lesson and attachment ids extend the chapter id, so
      // ids stay distinct across the whole list.
      const std::string chId = id + "-ch" + std::to_string(ch);
      Json lessons = Json::array(), attachments = Json::array();
      // The three lessons last 300, 345 and 390, and only the first is free.
      for (int l = 0; l < 3; ++l) {
        lessons.push_back(
            {{"id", chId + "-l" + std::to_string(l)},
             {"chapter_id", chId},
             {"title", "Lesson " + std::to_string(l + 1) + ": worked examples"},
             {"description", "Step-by-step solutions with **notes** and a short quiz at the end."},
             {"video_url",
              "https://cdn.example.test/v/" + chId + "/" + std::to_string(l) + ".m3u8"},
             {"duration", 300 + l * 45},
             {"position", l},
             {"is_free", l == 0},
             {"created_at", "2026-01-02T03:04:05.000Z"}});
      }
      for (int a = 0; a < 2; ++a) {
        attachments.push_back(
            {{"id", chId + "-a" + std::to_string(a)},
             {"chapter_id", chId},
             {"title", "Worksheet " + std::to_string(a + 1)},
             {"name", "worksheet-" + std::to_string(a + 1) + ".pdf"},
             {"file_url", "https://cdn.example.test/f/" + chId + "/" + std::to_string(a) + ".pdf"},
             {"file_type", "pdf"},
             {"created_at", "2026-01-02T03:04:05.000Z"}});
      }
      // The three live fields are null in each chapter, so the decoder meets nulls as well as
      // values. With ten chapters the index is one digit, which keeps the video id at eleven
      // characters.
      chapterList.push_back(
          {{"id", chId},
           {"course_id", id},
           {"title", "Chapter " + std::to_string(ch + 1)},
           {"description", "## Overview\nWhat this chapter covers, in two or three lines of text."},
           {"is_demo", ch == 0},
           {"position", ch},
           {"video_url", "https://www.youtube.com/watch?v=dQw4w9WgXc" + std::to_string(ch)},
           {"duration", 1800 + ch * 60},
           {"is_live", false},
           {"live_starts_at", nullptr},
           {"live_ends_at", nullptr},
           {"live_status", nullptr},
           {"attachments", attachments},
           {"lessons", lessons}});
    }
    // Prices mix free and paid: c = 6 divides by three and costs 0, while c = 8 costs 499 + 1 *
    // 100 = 599. Odd courses expire after 365 days and even ones carry null, so the decoder sees
    // both forms of an optional number.
    list.push_back(
        {{"id", id},
         {"title", "Course " + std::to_string(c) + ": Mathematics for Class 12"},
         {"description",
          "A complete course with theory, solved examples and practice papers. "
          "Includes weekly live doubt sessions and downloadable notes."},
         {"price", c % 3 == 0 ? 0 : 499 + c % 7 * 100},
         {"thumbnail_url", "https://cdn.example.test/t/" + id + ".jpg"},
         {"teacher_id", "teacher-" + std::to_string(c % 40)},
         {"is_published", true},
         {"created_at", "2026-01-02T03:04:05.000Z"},
         {"expiry_days", c % 2 ? Json(365) : Json()},
         {"purchases_count", c * 7 % 1000},
         {"is_featured", c % 10 == 0},
         {"video_subject", c % 2 ? "Mathematics" : "Physics"},
         {"instructor_name", "Dr. Meera Rao"},
         {"is_enrollment_closed", false},
         {"teacher",
          {{"name", "Meera Rao"}, {"profile_image", "https://cdn.example.test/u/t.png"}}},
         {"chapters", chapterList}});
  }
  return list.dump();
}

const std::string& fixture() {
  // Built on the first call and kept, so the benchmark and the written fixture file share the same
  // bytes. The count of 2000 must match the size checked after decoding.
  static const std::string bytes = publishedCourses(2000, 10);
  return bytes;
}

void DecodePublishedCourses(benchmark::State& state) {
  // Fetched ahead of the loop, so building the text is never timed.
  const std::string& bytes = fixture();
  std::string body;
  for (auto _ : state) {
    // The copy is made off the clock because it belongs to the benchmark, not to decoding.
    state.PauseTiming();
    body = bytes;  // decoding appends padding to the body it is handed
    state.ResumeTiming();
    // The records are freed at the end of each pass while the clock runs, so the figure covers
    // building and destroying them.
    auto courses = kestrova::decodeAnswer<std::vector<kestrova::Course>>(body);
    // Success is tested first, so the size is read only from an answer that decoded.
    if (!courses.ok() || courses->size() != 2000) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(courses);
  }
  // Throughput counts the original text, not the padded body.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
// The minimum time is chosen while the program's statics are set up, before main reads any
// argument. That works because the smoke setting comes from the environment.
BENCHMARK(DecodePublishedCourses)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(kestrova::bench::smokeRun() ? 0.001 : 2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-fixture") == 0) {
    // Binary mode keeps the bytes exactly as decoded here. The temporary stream is flushed and
    // closed at the end of this statement, before the program returns.
    std::ofstream(argv[2], std::ios::binary) << fixture();
    return 0;
  }
  return kestrova::bench::runBenchmarks(argc, argv);
}
