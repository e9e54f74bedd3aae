/*
 * Turns HLS playlists into something a download can keep: one step picks a single rendition out of
 * a master playlist, another rewrites a media playlist to local file names and lists what to
 * fetch. Both split the text into lines, resolve the addresses they use against the playlist's own
 * address, and refuse one whose scheme, host or port differs from it. For a master playlist, the
 * address from chooseRendition has to be fetched first, and the text found there then goes to
 * localPlaylist. No state outlives a call.
 */
#include "frontend/downloads/HlsPlaylist.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace kestrova::downloads {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Two addresses are on the same server when their origin texts are equal, so origin is normalised.
// path holds no query, which keeps query text out of the file extension.
struct Resolved {
  std::string url;
  std::string origin;  // scheme://host:port
  std::string path;
};

// Copies the part out of libcurl's allocation, then frees that. A part the address lacks gives the
// empty text, not an error.
std::string part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, flags) != CURLUE_OK || !text) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

// `reference` resolved against `base` as a browser would.
std::optional<Resolved> resolve(const std::string& base, const std::string& reference) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  // Setting an address on a handle that already holds one resolves the new text against it, so
  // base has to go in first. An absolute reference simply replaces it.
  if (curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme != "http" && scheme != "https") return std::nullopt;
  auto host = part(url.get(), CURLUPART_HOST);
  // The host is lower-cased and the default port filled in below, so an https address with :443
  // spelt out and one without it get the same origin.
  std::ranges::transform(host, host.begin(), [](unsigned char c) { return std::tolower(c); });
  return Resolved{part(url.get(), CURLUPART_URL),
                  scheme + "://" + host + ":" + part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT),
                  part(url.get(), CURLUPART_PATH)};
}

// Blank lines stay in the result, so joining it again keeps the playlist's layout. CRLF endings
// lose their CR.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in{std::string(text)};
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

bool isTag(const std::string& line) {
  return line.starts_with("#");
}
bool isUri(const std::string& line) {
  return !line.empty() && !isTag(line) &&
         std::ranges::any_of(line, [](unsigned char c) { return !std::isspace(c); });
}

// The value of attribute `name` in a tag's attribute list, or nothing.
std::optional<std::string> attribute(const std::string& line, std::string_view name) {
  const auto colon = line.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::size_t at = colon + 1;
  while (at < line.size()) {
    const auto eq = line.find('=', at);
    if (eq == std::string::npos) return std::nullopt;
    const auto key = line.substr(at, eq - at);
    std::size_t end;
    std::string value;
    // A quoted value may hold commas, so it runs to the closing quote. end then moves past that
    // quote to the comma, and both branches can go on at end + 1.
    if (eq + 1 < line.size() && line[eq + 1] == '"') {
      end = line.find('"', eq + 2);
      if (end == std::string::npos) return std::nullopt;
      value = line.substr(eq + 2, end - eq - 2);
      ++end;
    } else {
      end = std::min(line.find(',', eq), line.size());
      value = line.substr(eq + 1, end - eq - 1);
    }
    // The whole key is compared, so AVERAGE-BANDWIDTH does not answer for BANDWIDTH.
    if (key == name) return value;
    at = end + 1;
  }
  return std::nullopt;
}

// The file name extension a local copy keeps, so players recognise it.
std::string extensionOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: /v1.2/seg gives bin, while /a/One.TS gives
  // ts.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "bin";
  auto ext = path.substr(dot + 1);
  const bool plain = !ext.empty() && ext.size() <= 5 &&
                     std::ranges::all_of(ext, [](unsigned char c) { return std::isalnum(c); });
  if (!plain) return "bin";
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

Error refused(std::string_view code, std::string message) {
  return Error{std::move(message), 0, std::string(code)};
}

}  // namespace

bool isMasterPlaylist(std::string_view text) {
  return text.find("#EXT-X-STREAM-INF") != std::string_view::npos;
}

Result<std::string> chooseRendition(std::string_view text, const std::string& baseUrl) {
  const auto all = lines(text);
  if (all.empty() || !all.front().starts_with("#EXTM3U")) {
    return refused(playlist_error::kNotPlaylist, "not an HLS playlist");
  }
  const auto base = resolve(baseUrl, baseUrl);
  std::optional<std::string> best;
  unsigned long long bestBandwidth = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!all[i].starts_with("#EXT-X-STREAM-INF")) continue;
    // Comments and blank lines may stand between the tag and its address.
    auto next = i + 1;
    while (next < all.size() && !isUri(all[next])) ++next;
    if (next == all.size()) break;
    const auto bandwidth =
        std::strtoull(attribute(all[i], "BANDWIDTH").value_or("0").c_str(), nullptr, 10);
    // The first rendition is taken even with no bandwidth, which counts as 0. On a tie the earlier
    // one stays: of 800000, 2500000 and 2500000 the second wins.
    if (!best || bandwidth > bestBandwidth) {
      best = all[next];
      bestBandwidth = bandwidth;
    }
  }
  if (!best) return refused(playlist_error::kNotPlaylist, "the playlist lists no rendition");
  const auto chosen = resolve(baseUrl, *best);
  if (!base || !chosen || chosen->origin != base->origin) {
    return refused(playlist_error::kOtherHost, "a rendition on another server: " + *best);
  }
  return chosen->url;
}

Result<LocalPlaylist> localPlaylist(std::string_view text, const std::string& baseUrl) {
  auto all = lines(text);
  if (all.empty() || !all.front().starts_with("#EXTM3U")) {
    return refused(playlist_error::kNotPlaylist, "not an HLS playlist");
  }
  if (std::ranges::none_of(all,
                           [](const std::string& l) { return l.starts_with("#EXT-X-ENDLIST"); })) {
    return refused(playlist_error::kLive, "a live stream has no end to download");
  }
  const auto base = resolve(baseUrl, baseUrl);
  if (!base) return refused(playlist_error::kNotPlaylist, "not a web address: " + baseUrl);
  LocalPlaylist out;
  std::map<std::string, std::string> named;  // address -> local name
  int segments = 0, keys = 0, maps = 0;
  // The local name of `reference`, or an error for a file on another server.
  auto localName = [&](const std::string& reference, const char* kind,
                       int& counter) -> Result<std::string> {
    const auto file = resolve(baseUrl, reference);
    if (!file || file->origin != base->origin) {
      return refused(playlist_error::kOtherHost, "a file on another server: " + reference);
    }
    // The lookup goes by resolved address, so a file named many times, as with byte ranges, is
    // listed once and keeps its first name.
    if (auto it = named.find(file->url); it != named.end()) return it->second;
    char name[48];
    // The longest result is four letters of kind, ten digits and a five-letter extension with
    // their separators, well within the buffer. The first .ts segment becomes seg-00001.ts.
    std::snprintf(name, sizeof name, "%s-%05d.%s", kind, ++counter,
                  extensionOf(file->path).c_str());
    named.emplace(file->url, name);
    out.files.push_back(StreamFile{file->url, name});
    return std::string(name);
  };
  for (auto& line : all) {
    if (isUri(line)) {
      line = TRY(localName(line, "seg", segments));
      continue;
    }
    const bool key = line.starts_with("#EXT-X-KEY") || line.starts_with("#EXT-X-SESSION-KEY");
    const bool map = line.starts_with("#EXT-X-MAP");
    if (!key && !map) continue;
    auto uri = attribute(line, "URI");
    // A key tag without an address, such as METHOD=NONE, names no file and stays as it is.
    if (!uri) continue;
    const auto name = TRY(key ? localName(*uri, "key", keys) : localName(*uri, "init", maps));
    const auto at = line.find("URI=\"" + *uri + "\"");
    // at + 5 steps over URI= and the opening quote, so only the address changes and the tag's
    // other attributes stay.
    if (at != std::string::npos) line.replace(at + 5, uri->size(), name);
  }
  for (const auto& line : all) out.text += line + "\n";
  return out;
}

}  // namespace kestrova::downloads
