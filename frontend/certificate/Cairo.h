#pragma once

#include <cairo.h>

#include <memory>

namespace kestrova::certificate {

// Owning handles of cairo objects: each releases its one reference.
struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextRelease {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using Context = std::unique_ptr<cairo_t, ContextRelease>;

}  // namespace kestrova::certificate
