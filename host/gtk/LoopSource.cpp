#include "host/gtk/LoopSource.h"

#include <atomic>
#include <memory>
#include <new>

namespace kestrova::host::gtk {

namespace {

// GLib allocates the source; the C++ members are constructed in place and
// destroyed by finalize. `pending` is shared with the loop's wakeup, which
// another thread may still hold a copy of while the source goes away.
struct Source {
  GSource base;
  Loop* loop;
  std::shared_ptr<std::atomic<bool>> pending;
  gint64 deadline;  // monotonic microseconds of the next timer, -1 for none
};

Source* from(GSource* base) {
  return reinterpret_cast<Source*>(base);
}

bool due(Source* s) {
  return s->pending->load() || (s->deadline >= 0 && g_source_get_time(&s->base) >= s->deadline);
}

gboolean prepare(GSource* base, gint* timeout) {
  Source* s = from(base);
  if (due(s)) {
    *timeout = 0;
    return TRUE;
  }
  *timeout = s->deadline < 0
                 ? -1
                 : static_cast<gint>((s->deadline - g_source_get_time(base) + 999) / 1000);
  return FALSE;
}

gboolean check(GSource* base) {
  return due(from(base));
}

gboolean dispatch(GSource* base, GSourceFunc, gpointer) {
  Source* s = from(base);
  s->pending->store(false);
  const auto next = s->loop->runDue();
  s->deadline = next ? g_get_monotonic_time() + next->count() * 1000 : -1;
  return G_SOURCE_CONTINUE;
}

void finalize(GSource* base) {
  from(base)->pending.~shared_ptr();
}

GSourceFuncs sourceFuncs = {prepare, check, dispatch, finalize, nullptr, nullptr};

}  // namespace

LoopSource::LoopSource(Loop& loop)
    : loop_(loop), source_(g_source_new(&sourceFuncs, sizeof(Source))) {
  Source* s = from(source_);
  s->loop = &loop;
  // Work may have been posted before the source existed: start pending.
  new (&s->pending) std::shared_ptr<std::atomic<bool>>(std::make_shared<std::atomic<bool>>(true));
  s->deadline = -1;
  g_source_set_name(source_, "kestrova loop");
  g_source_attach(source_, g_main_context_default());
  loop_.setWakeup([pending = s->pending] {
    pending->store(true);
    g_main_context_wakeup(g_main_context_default());
  });
}

LoopSource::~LoopSource() {
  loop_.setWakeup({});
  g_source_destroy(source_);
  g_source_unref(source_);
}

void LoopSource::kick() {
  from(source_)->pending->store(true);
}

}  // namespace kestrova::host::gtk
