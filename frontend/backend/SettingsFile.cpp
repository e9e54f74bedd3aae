/*
 * Finds the user's settings file, reads it whole and parses it line by line into a map of accepted
 * values and a list of complaints. A bad line costs only itself: it is reported on stderr and the
 * rest still count. Parsing and path building take their input as arguments, so both work without
 * touching the disk or the environment.
 */
#include "frontend/backend/SettingsFile.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace kestrova {

namespace {

constexpr std::array<std::string_view, 4> knownKeys{"SupabaseUrl", "SupabaseKey", "ApiBaseUrl",
                                                    "RazorpayCheckoutUrl"};
// The known keys whose values must pass the address checks in valueProblem(). SupabaseKey is
// absent, so it only has to be non-empty.
constexpr std::array<std::string_view, 3> addressKeys{"SupabaseUrl", "ApiBaseUrl",
                                                      "RazorpayCheckoutUrl"};

std::string_view trimmed(std::string_view text) {
  // The '\r' removes what a Windows line ending leaves after the split at '\n'.
  constexpr std::string_view blanks = " \t\r";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

template <std::size_t N>
bool isOneOf(std::string_view key, const std::array<std::string_view, N>& keys) {
  for (auto known : keys) {
    if (key == known) return true;
  }
  return false;
}

// Decodes each sequence to its code point, since the bit patterns alone would let through overlong
// forms, surrogates and values above 0x10FFFF.
bool isUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      point = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails here, before the loop reads past it.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: C3 A9 starts with 3 and gives 3 * 64 + 0x29 = 0xE9.
      point = (point << 6) | (next & 0x3F);
    }
    // Indexed by sequence length; entries 0 and 1 only fill the places. C0 80 decodes to 0, below
    // the 0x80 that two bytes must reach, so it is refused.
    constexpr std::array<char32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

bool isLoopbackHost(std::string_view host) {
  return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

// Why `value` cannot serve as the setting `key`, or nothing when it can. An
// address must be an absolute https address, or plain http to this computer
// only (the local stack): plain http to another computer can be read and
// changed on the way.
std::optional<std::string> valueProblem(std::string_view key, std::string_view address) {
  if (address.empty()) return "has no value";
  if (!isOneOf(key, addressKeys)) return std::nullopt;
  std::string_view rest;
  bool secure = false;
  if (address.starts_with("https://")) {
    rest = address.substr(8);
    secure = true;
  } else if (address.starts_with("http://")) {
    rest = address.substr(7);
  } else {
    return "is not an absolute http or https address";
  }
  // Without a path, query or fragment the search gives npos, and substr() then takes everything.
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  // Drops user information, so the host test sees the real host: "localhost@example" counts as
  // "example".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return "has no host";
  // An IPv6 host keeps its brackets, as isLoopbackHost() expects. If the closing one is missing,
  // npos + 1 wraps to 0 and the host comes out empty, which the next check refuses.
  const auto host = authority.front() == '[' ? authority.substr(0, authority.find(']') + 1)
                                             : authority.substr(0, authority.find(':'));
  if (host.empty()) return "has no host";
  if (!secure && !isLoopbackHost(host)) return "is plain http to another computer; use https";
  return std::nullopt;
}

std::string lineText(std::size_t number, std::string_view reason) {
  return "line " + std::to_string(number) + ": " + std::string(reason);
}

}  // namespace

SettingsFileReading parseSettingsFile(std::string_view text) {
  SettingsFileReading reading;
  // Counts blank and comment lines too, so the reported number matches what an editor shows.
  for (std::size_t number = 1; !text.empty(); ++number) {
    const auto end = text.find('\n');
    const auto line = trimmed(text.substr(0, end));
    // Moves on before any continue below; otherwise a skipped line would be read forever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Only a whole line can be a comment; a '#' after a value stays part of it.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (!isUtf8(line)) {
      reading.ignored.push_back(lineText(number, "not UTF-8 text"));
      continue;
    }
    // Splits at the first '=', so a value may contain more of them.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      reading.ignored.push_back(lineText(number, "not a \"Key = value\" line"));
      continue;
    }
    const std::string key(trimmed(line.substr(0, equals)));
    const std::string value(trimmed(line.substr(equals + 1)));
    if (!isOneOf(key, knownKeys)) {
      reading.ignored.push_back(lineText(number, "unknown setting \"" + key + "\""));
    } else if (auto problem = valueProblem(key, value)) {
      // Names the key and the reason but leaves out the value, which keeps it off stderr.
      reading.ignored.push_back(lineText(number, key + " " + *problem));
    } else {
      // The last valid line for a key wins; a later invalid one leaves the earlier value in place.
      reading.values[key] = value;
    }
  }
  return reading;
}

std::filesystem::path settingsFilePath(const char* xdgConfigHome, const char* home) {
  std::filesystem::path folder;
  // A relative path is passed over in favour of the home folder, as is an unset or empty variable.
  if (xdgConfigHome && std::filesystem::path(xdgConfigHome).is_absolute()) {
    folder = xdgConfigHome;
  } else if (home && *home) {
    folder = std::filesystem::path(home) / ".config";
  } else {
    // With neither folder known the path is empty, which readUserSettingsFile() takes as no file.
    return {};
  }
  return folder / "kestrova" / "settings.ini";
}

std::map<std::string, std::string> readUserSettingsFile() {
  const auto path = settingsFilePath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (path.empty()) return {};
  std::ifstream file(path);
  // A file that cannot be opened counts as no settings and is not reported, since having none is
  // normal.
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  auto reading = parseSettingsFile(text.str());
  for (const auto& ignored : reading.ignored) {
    std::fprintf(stderr, "Settings file %s, %s: ignored; the built-in value stays\n", path.c_str(),
                 ignored.c_str());
  }
  // The move is needed because a member of a local object is not moved out on return by itself.
  return std::move(reading.values);
}

}  // namespace kestrova
