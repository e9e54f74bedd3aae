#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tools/embed/PerfectHash.h"

namespace kestrova::embed {

// One file compiled into the executable, brotli-compressed.
struct EmbeddedFile {
  std::string_view path;        // always begins with "/"
  std::string_view compressed;  // brotli stream
  std::size_t size;             // bytes after decompression
};

// The generated table: files placed in the slots of a perfect hash, and one
// displacement seed per bucket.
struct EmbeddedTable {
  std::span<const EmbeddedFile> slots;
  std::span<const std::uint32_t> seeds;

  const EmbeddedFile* find(std::string_view path) const {
    if (slots.empty() || seeds.empty()) return nullptr;
    const EmbeddedFile& candidate =
        slots[slotOf(path, seeds[bucketOf(path, seeds.size())], slots.size())];
    return candidate.path == path ? &candidate : nullptr;
  }
};

}  // namespace kestrova::embed
