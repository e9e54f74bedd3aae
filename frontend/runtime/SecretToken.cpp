/*
 * Builds random hex tokens and compares them without stopping at the first difference.
 */
#include "frontend/runtime/SecretToken.h"

#include <cstdio>
#include <random>

namespace kestrova {

std::string secretToken() {
  std::random_device random;  // the kernel's generator on this platform
  std::string token;
  // Four 32-bit words of eight zero-padded digits give 32 characters; a word of 0x1f is written as
  // 0000001f.
  for (int i = 0; i < 4; ++i) {
    char word[9];
    std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(random()));
    token += word;
  }
  return token;
}

bool sameToken(std::string_view given, std::string_view token) {
  if (given.size() != token.size() || token.empty()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < token.size(); ++i) difference |= given[i] ^ token[i];
  return difference == 0;
}

}  // namespace kestrova
