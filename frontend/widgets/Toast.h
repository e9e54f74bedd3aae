#pragma once

#include <functional>
#include <string>

#include "frontend/runtime/Component.h"

namespace kestrova {

struct ToastProps {
  bool visible = false;
  std::string message{};
  // "success", "error" or "info"; anything else draws a plain dark banner.
  std::string type = "error";
  int duration = 4000;  // milliseconds
  // Counts the times the message was raised, so raising one while the banner
  // is shown (even the same text again) starts its display time anew.
  int raised = 0;
  // Called 300 ms after the banner slid away by itself or was closed.
  std::function<void()> onHide{};
};

// A transient message banner across the top of the window.
class Toast : public Component {
 public:
  explicit Toast(ToastProps props);
  void update(ToastProps props);
  Element render() override;
  void mounted() override;

 private:
  void start();
  void slideAway();

  ToastProps props_;
  Field<bool> leaving_{false};
  TimerId hideTimer_ = 0;
  TimerId doneTimer_ = 0;
};

}  // namespace kestrova
