#pragma once

#include <string>

#include "frontend/certificate/Cairo.h"
#include "frontend/runtime/Result.h"

namespace kestrova::certificate {

// A one-page landscape PDF whose page measures the picture's pixels as CSS
// pixels (4/3 of a point each: 2112 × 1632 px make 2816 × 2176 pt) and is
// covered edge to edge by the picture, kept at its full resolution.
Result<std::string> pictureToPdf(cairo_surface_t* picture);

// The picture as a PNG file's bytes.
Result<std::string> pictureToPng(cairo_surface_t* picture);

}  // namespace kestrova::certificate
