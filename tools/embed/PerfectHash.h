#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrova::embed {

// Hash-and-displace perfect hashing: a path first picks a bucket with seed 0,
// then the bucket's own seed picks its slot. The generator searches one seed
// per bucket so that every path lands in a slot of its own; a lookup is two
// hashes and one comparison. Generator and lookup share these functions, so
// they cannot disagree about where a path lives.

constexpr std::uint64_t hashPath(std::string_view path, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
  for (char c : path) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  // FNV alone mixes the last bytes poorly; paths often differ only there.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

constexpr std::size_t bucketOf(std::string_view path, std::size_t bucketCount) {
  return static_cast<std::size_t>(hashPath(path, 0) % bucketCount);
}

constexpr std::size_t slotOf(std::string_view path, std::uint32_t seed, std::size_t slotCount) {
  return static_cast<std::size_t>(hashPath(path, seed) % slotCount);
}

}  // namespace kestrova::embed
