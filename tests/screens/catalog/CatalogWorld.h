#pragma once

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "frontend/format/Instant.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/testing/Harness.h"
#include "tests/frame-support/FrameWorld.h"

namespace kestrova::testing {

// The frame's world with a signed-in student and a scripted catalogue.
struct CatalogWorld : FrameWorld {
  CatalogWorld() {
    UserProfile student;
    student.id = "u1";
    student.name = "Ana Student";
    session->user.set(student);
    http->on("GET", "/rest/v1/course_reviews", 200, "[]");
    http->on("GET", "/rest/v1/courses", 200, "[]");
    http->on("GET", "/rest/v1/purchases", 200, "[]");
    http->on("GET", "/rest/v1/chapter_progress", 200, "[]");
  }
  void serveCourses(const nlohmann::json& rows) {
    http->on("GET", "/rest/v1/courses", 200, rows.dump());
  }
  void servePurchases(const nlohmann::json& rows) {
    http->on("GET", "/rest/v1/purchases", 200, rows.dump());
  }
};

// Shows the screen S at `path` only, so a test can navigate there with route
// state as another screen would.
template <class S>
struct RouteHost : Component {
  RouteHost(AppContext app, std::string path) : app(app), path(std::move(path)) {}
  Element render() override { return router().current().path == path ? component<S>(app) : div(); }
  AppContext app;
  std::string path;
};

// A published course row with a title and a price; the rest as a test adds it.
inline nlohmann::json courseRow(const std::string& id, nlohmann::json price,
                                nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json row = {{"id", id},
                        {"title", "Course " + id},
                        {"price", std::move(price)},
                        {"thumbnail_url", "http://127.0.0.1:9/" + id + ".jpg"},
                        {"chapters", nlohmann::json::array()}};
  row.update(extra);
  return row;
}

// A successful purchase of `course` (a course row) by the student.
inline nlohmann::json purchaseRow(nlohmann::json course, nlohmann::json expiry = nullptr,
                                  nlohmann::json createdAt = nullptr) {
  return {{"expiry_date", std::move(expiry)},
          {"created_at", std::move(createdAt)},
          {"course", std::move(course)}};
}

// An instant `offset` away from the present, as the service writes it.
inline std::string fromNow(std::chrono::milliseconds offset) {
  return format::formatInstant(format::nowInstant() + offset);
}

// Whether the page shows `node`: no element above it is hidden.
inline bool isShown(const DomNode& node) {
  for (const DomNode* n = &node; n; n = n->parent) {
    if (n->attr("hidden")) return false;
  }
  return true;
}

// The texts of the shown nodes carrying the class `name`, in page order.
inline std::vector<std::string> textsOf(Harness& h, const std::string& name) {
  std::vector<std::string> out;
  for (auto* node : h.findAll([&](const DomNode& n) {
         const auto* cls = n.attr("class");
         return isShown(n) && cls && (" " + *cls + " ").find(" " + name + " ") != std::string::npos;
       })) {
    out.push_back(node->textContent());
  }
  return out;
}

}  // namespace kestrova::testing
