#pragma once

#include <glib.h>

#include "frontend/runtime/Loop.h"

namespace kestrova::host::gtk {

// Drives a kestrova::Loop from the GLib main context of the thread that runs
// GTK: posted work wakes the context, and the loop's timers become the
// source's timeout. Code that enters the loop's thread from a GTK callback
// calls kick() afterwards, since timers set there do not wake anything.
class LoopSource {
 public:
  explicit LoopSource(Loop& loop);
  ~LoopSource();
  LoopSource(const LoopSource&) = delete;
  LoopSource& operator=(const LoopSource&) = delete;

  void kick();

 private:
  Loop& loop_;
  GSource* source_;
};

}  // namespace kestrova::host::gtk
