/*
 * Draws a view that performs one side effect in its first render() and reads standard error to see
 * whether the runtime reported it. The effect is passed in as a callback, so one view serves all
 * cases.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "frontend/runtime/Store.h"
#include "frontend/runtime/Ui.h"
#include "frontend/runtime/testing/Harness.h"

using namespace kestrova;
using kestrova::testing::Harness;

namespace {

struct Flags : Store {
  Field<int> seen{this, 0};
};

// A view whose first render() also does `slip`, as a careless screen might.
struct CarelessView : Component {
  explicit CarelessView(std::function<void(CarelessView&)> s) : slip(std::move(s)) {}
  std::function<void(CarelessView&)> slip;
  Element render() override {
    // The exchange empties `slip` before calling it, so a redraw that the effect itself causes
    // does not repeat it.
    if (slip) std::exchange(slip, nullptr)(*this);
    return p().text("drawn");
  }
  using Component::after;
  using Component::invalidate;
  using Component::ui;
};

}  // namespace

TEST(PureRender, EffectsMadeWhileRenderingAreReportedWithTheComponent) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is part of builds with assertions";
#endif
  Loop loop;
  Flags flags;
  struct Case {
    const char* effect;
    std::function<void(CarelessView&)> slip;
  };
  // The first row is the control: a plain render must log nothing. The state change adds one to
  // the current value because setting an equal value would count as no change.
  const Case cases[] = {
      {nullptr, nullptr},
      {"a page call", [](CarelessView& v) { v.ui().setTitle("Kestrova"); }},
      {"a timer", [](CarelessView& v) { v.after(std::chrono::milliseconds(5), [] {}); }},
      {"a redraw request", [](CarelessView& v) { v.invalidate(); }},
      {"a state change", [&](CarelessView&) { flags.seen.set(flags.seen.peek() + 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.effect ? c.effect : "nothing");
    ::testing::internal::CaptureStderr();
    {
      // The inner block ends the harness before the captured log is read.
      Harness h(std::make_unique<CarelessView>(c.slip));
      EXPECT_NO_THROW(h.getByText("drawn"));
    }
    std::string log = ::testing::internal::GetCapturedStderr();
    if (c.effect) {
      EXPECT_NE(log.find("IMPURE RENDER: (anonymous namespace)::CarelessView::render() made " +
                         std::string(c.effect)),
                std::string::npos)
          << log;
    } else {
      EXPECT_EQ(log.find("IMPURE RENDER"), std::string::npos) << log;
    }
  }
}
