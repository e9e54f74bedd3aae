// libFuzzer target for the REST query-string grammar: the bytes are split
// into a parameter name and value and run through the whole parser and the
// SQL builder against a small fixed catalogue. Any crash, hang or sanitizer
// report is a bug; refusals are expected.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Http.h"
#include "rest/QueryParser.h"
#include "rest/SqlBuilder.h"

namespace {

const devstack::rest::Catalog& catalog() {
  using namespace devstack::rest;
  static const Catalog instance(
      {Table{"courses", {{"id", "text"}, {"title", "text"}, {"teacher_id", "text"}}, {"id"}},
       Table{"users", {{"id", "text"}, {"name", "text"}}, {"id"}},
       Table{"chapters", {{"id", "text"}, {"course_id", "text"}, {"position", "int4"}}, {"id"}}},
      {{"courses_teacher_id_fkey", "courses", {"teacher_id"}, "users", {"id"}},
       {"chapters_course_id_fkey", "chapters", {"course_id"}, "courses", {"id"}}},
      {});
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // "name=value&name=value" exactly as it would arrive in a request target.
  auto target = devstack::parseTarget("/rest/v1/courses?" + text);
  if (!target) return 0;
  auto query = devstack::rest::parseQuery(target->query);
  if (!query) return 0;
  devstack::rest::SqlBuilder builder(catalog());
  const auto& courses = *catalog().table("courses");
  (void)builder.read(courses, query.value(), {true, true});
  (void)builder.update(courses, query.value(), {{"title", "x"}}, {});
  return 0;
}
