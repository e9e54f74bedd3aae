/*
 * Writes a cairo picture out as PDF or PNG bytes held in memory. Both functions give cairo the
 * same append() callback, whose closure is the std::string being filled, and turn a bad cairo
 * status into an Error through cairoError().
 */
#include "frontend/certificate/CertificatePdf.h"

#include <cairo-pdf.h>

namespace kestrova::certificate {
namespace {

constexpr double kPointsPerPixel = 4.0 / 3.0;

// Cairo may call this many times for one document, so each chunk is added to the end.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

Error cairoError(cairo_status_t status) {
  return Error{cairo_status_to_string(status), 0, ""};
}

}  // namespace

Result<std::string> pictureToPdf(cairo_surface_t* picture) {
  if (!picture || cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
    return Error{"no picture to write", 0, ""};
  }
  double width = cairo_image_surface_get_width(picture);
  double height = cairo_image_surface_get_height(picture);
  // Declared outside the block below so that it outlives the surface, which may still write to it
  // while being destroyed on an early return.
  std::string bytes;
  {
    Surface pdf(cairo_pdf_surface_create_for_stream(append, &bytes, width * kPointsPerPixel,
                                                    height * kPointsPerPixel));
    cairo_pdf_surface_set_metadata(pdf.get(), CAIRO_PDF_METADATA_TITLE,
                                   "Certificate of Completion");
    Context cr(cairo_create(pdf.get()));
    cairo_scale(cr.get(), kPointsPerPixel, kPointsPerPixel);
    cairo_set_source_surface(cr.get(), picture, 0, 0);
    cairo_paint(cr.get());
    if (auto status = cairo_status(cr.get()); status != CAIRO_STATUS_SUCCESS)
      return cairoError(status);
    cr.reset();
    // Finishing writes out the rest of the document, so the status is checked again afterwards and
    // bytes is complete only from here on.
    cairo_surface_finish(pdf.get());
    if (auto status = cairo_surface_status(pdf.get()); status != CAIRO_STATUS_SUCCESS) {
      return cairoError(status);
    }
  }
  return bytes;
}

Result<std::string> pictureToPng(cairo_surface_t* picture) {
  std::string bytes;
  if (auto status = cairo_surface_write_to_png_stream(picture, append, &bytes);
      status != CAIRO_STATUS_SUCCESS) {
    return cairoError(status);
  }
  return bytes;
}

}  // namespace kestrova::certificate
