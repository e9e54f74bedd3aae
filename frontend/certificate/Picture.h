#pragma once

#include <string_view>

#include "frontend/certificate/Cairo.h"

namespace kestrova::certificate {

// A picture file (PNG, JPEG, WebP, GIF, ... whatever gdk-pixbuf reads) as a
// cairo image, or nothing when the bytes are not a picture it can read or
// the picture is unreasonably large.
Surface decodePicture(std::string_view bytes);

}  // namespace kestrova::certificate
