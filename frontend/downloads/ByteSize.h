#pragma once

#include <cstdint>
#include <string>

namespace kestrova::downloads {

// A size as people read it: "512 B", "740 KB", "12.3 MB", "1.25 GB"
// (binary multiples, three significant figures).
std::string byteSize(std::uint64_t bytes);

}  // namespace kestrova::downloads
