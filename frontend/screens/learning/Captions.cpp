/*
 * Looks for a video's captions by building candidate addresses, fetching them in turn and keeping
 * the first body that passes as WebVTT. captionAddresses makes the kind of list fetchCaptions
 * walks through, and isWebVtt judges each body with a small timing line parser. No state is kept
 * between calls, and a candidate that fails only moves the search on to the next.
 */
#include "frontend/screens/learning/Captions.h"

#include <cctype>
#include <charconv>
#include <cstdio>

#include "frontend/backend/HttpTransport.h"

namespace kestrova::learning {
namespace {

bool endsWithVtt(std::string_view address) {
  // The query and fragment are cut off first, so "a.VTT?t=1" counts as a captions file.
  const auto path = address.substr(0, address.find_first_of("?#"));
  if (path.size() < 4) return false;
  std::string tail(path.substr(path.size() - 4));
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".vtt";
}

bool isWebAddress(std::string_view address) {
  return address.starts_with("http://") || address.starts_with("https://");
}

// "hh:mm:ss.ttt" or "mm:ss.ttt"; advances `at` past it.
bool readTimestamp(std::string_view line, std::size_t& at) {
  // Counts the groups of digits, not their width or value. "01:02.500" has two and passes, "5.000"
  // has one and is refused, and in "1:02:03:04.000" the third colon stands where the dot must be,
  // which refuses it too.
  int parts = 0;
  while (true) {
    const std::size_t start = at;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
    if (at == start) return false;
    ++parts;
    if (at < line.size() && line[at] == ':' && parts < 3) {
      ++at;
      continue;
    }
    break;
  }
  if (parts < 2 || at >= line.size() || line[at] != '.') return false;
  const std::size_t fraction = ++at;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  // Exactly three digits must follow the dot: "00:01.50" fails.
  return at - fraction == 3;
}

bool isTimingLine(std::string_view line) {
  std::size_t at = 0;
  if (!readTimestamp(line, at)) return false;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (line.substr(at, 3) != "-->") return false;
  at += 3;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  // Cue settings may follow the end time, but only after a space or tab.
  return readTimestamp(line, at) && (at == line.size() || line[at] == ' ' || line[at] == '\t');
}

// The total a "bytes a-b/total" Content-Range names, or nothing.
std::optional<std::size_t> rangeTotal(std::string_view contentRange) {
  const auto slash = contentRange.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::size_t total = 0;
  const auto digits = contentRange.substr(slash + 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), total);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return total;
}

}  // namespace

std::vector<std::string> captionAddresses(std::string_view videoUrl,
                                          const std::vector<Attachment>& attachments) {
  std::vector<std::string> out;
  if (isWebAddress(videoUrl)) {
    const auto pathEnd = videoUrl.find_first_of("?#");
    const auto path = videoUrl.substr(0, pathEnd);
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // Only a file name with an extension has a captions file beside it.
    if (dot != std::string_view::npos && slash != std::string_view::npos && dot > slash + 1 &&
        slash > path.find("//") + 1) {
      std::string beside(path.substr(0, dot));
      beside += ".vtt";
      if (pathEnd != std::string_view::npos) beside += videoUrl.substr(pathEnd);
      out.push_back(std::move(beside));
    }
  }
  for (const Attachment& a : attachments) {
    if (!a.file_url || !isWebAddress(*a.file_url)) continue;
    const auto type = a.file_type.value_or("");
    if (endsWithVtt(*a.file_url) || type == "vtt" || type == "text/vtt") {
      out.push_back(*a.file_url);
    }
  }
  return out;
}

bool isWebVtt(std::string_view text) {
  if (text.size() > kCaptionMaxBytes) return false;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!text.starts_with("WEBVTT")) return false;
  // The signature must stand alone, so "WEBVTTX" is refused. A bare "WEBVTT" gets past this test
  // but fails at the end for want of a cue.
  if (text.size() > 6 && text[6] != ' ' && text[6] != '\t' && text[6] != '\n' && text[6] != '\r') {
    return false;
  }
  bool anyCue = false;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // An arrow anywhere marks the line as a timing line, and a single unreadable one refuses the
    // whole text.
    if (line.find("-->") != std::string_view::npos) {
      if (!isTimingLine(line)) return false;
      anyCue = true;
    }
    // For a last line without a newline this lands past the end of the text, which ends the loop.
    start = end + 1;
  }
  return anyCue;
}

// The addresses are taken by value so that they last across the waits; `http` is only referenced
// and must outlive the task.
Task<std::optional<std::string>> fetchCaptions(HttpTransport& http,
                                               std::vector<std::string> addresses) {
  for (const std::string& address : addresses) {
    HttpRequest request;
    request.method = "GET";
    request.url = address;
    // A server that honours ranges never sends more than the limit.
    request.headers.emplace_back("Range", "bytes=0-" + std::to_string(kCaptionMaxBytes));
    request.timeout = std::chrono::seconds(10);
    auto answer = co_await http.fetch(std::move(request));
    if (!answer) continue;
    const HttpResponse& response = answer.value();
    if (response.status == 206) {
      const auto total = rangeTotal(response.header("content-range"));
      // With a total within the limit the requested range covered the whole file, so the body is
      // complete. An unknown or larger total may mean a cut-off file, which could still look
      // valid.
      if (!total || *total > kCaptionMaxBytes) {
        std::fprintf(stderr, "Captions too large, not shown: %s\n", address.c_str());
        continue;
      }
    } else if (response.status != 200) {
      continue;
    }
    // Also applies the size limit to a 200 answer, where the server ignored the range and sent
    // everything.
    if (isWebVtt(response.body)) co_return response.body;
    std::fprintf(stderr, "Captions are not WebVTT, not shown: %s\n", address.c_str());
  }
  co_return std::nullopt;
}

}  // namespace kestrova::learning
