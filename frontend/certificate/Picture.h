#pragma once

#include <string_view>

#include "frontend/certificate/Cairo.h"

namespace kestrova::certificate {

// A PNG or JPEG file as a cairo image, or nothing when the bytes are not one
// of those two (judged by their first bytes), cannot be read, or the picture
// is unreasonably large.
Surface decodePicture(std::string_view bytes);

}  // namespace kestrova::certificate
