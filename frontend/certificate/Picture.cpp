#include "frontend/certificate/Picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>

namespace kestrova::certificate {
namespace {

// Pictures on a certificate are a background and a signature; anything
// larger than this is refused rather than decoded into hundreds of megabytes.
constexpr int kMaxSide = 8192;

struct ObjectRelease {
  void operator()(void* object) const { g_object_unref(object); }
};

// The pixbuf's RGB(A) rows as cairo's native premultiplied ARGB32.
Surface toSurface(GdkPixbuf* pixbuf) {
  int width = gdk_pixbuf_get_width(pixbuf);
  int height = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return nullptr;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(surface.get());
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
  int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
  unsigned char* target = cairo_image_surface_get_data(surface.get());
  int targetStride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    const guchar* in = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
    auto* out =
        reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(y) * targetStride);
    for (int x = 0; x < width; ++x, in += channels) {
      std::uint32_t a = alpha ? in[3] : 255;
      auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      out[x] =
          (a << 24) | (premultiply(in[0]) << 16) | (premultiply(in[1]) << 8) | premultiply(in[2]);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

// Signatures come from addresses anyone may give: only the two formats the
// platform stores are decoded, each by its own loader, so the bytes never
// reach gdk-pixbuf's other loaders (some of them far less hardened).
const char* pictureFormat(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "png";
  if (bytes.starts_with("\xff\xd8\xff")) return "jpeg";
  return nullptr;
}

void refuseHugePictures(GdkPixbufLoader* loader, int width, int height, gpointer) {
  if (width > kMaxSide || height > kMaxSide) gdk_pixbuf_loader_set_size(loader, 1, 1);
}

}  // namespace

Surface decodePicture(std::string_view bytes) {
  const char* format = pictureFormat(bytes);
  if (!format) return nullptr;
  std::unique_ptr<GdkPixbufLoader, ObjectRelease> loader(
      gdk_pixbuf_loader_new_with_type(format, nullptr));
  if (!loader) return nullptr;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(refuseHugePictures), nullptr);
  bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf || gdk_pixbuf_get_width(pixbuf) <= 1 || gdk_pixbuf_get_height(pixbuf) <= 1) {
    return nullptr;
  }
  return toSurface(pixbuf);
}

}  // namespace kestrova::certificate
