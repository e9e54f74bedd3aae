/*
 * Serves files below one folder for addresses that begin with a given prefix, whole or as a single
 * byte range. A request passes the prefix test, the method check, the path check and the range
 * parser before its bytes are read into memory. Once the prefix matches, the handler answers even
 * if only with an error, so later handlers do not see the request. It changes no state between
 * requests.
 */
#include "StaticFiles.h"

#include <fstream>
#include <map>

#include "Http.h"

namespace devstack {
namespace http = boost::beast::http;
namespace fs = std::filesystem;

// Checks the path twice: by its text, segment by segment, and then by where it leads on disk. The
// file need not exist, so callers test for that themselves.
std::optional<fs::path> resolveInside(const fs::path& root, std::string_view relativePath) {
  fs::path result = root;
  size_t start = 0;
  if (relativePath.empty()) return std::nullopt;
  // start may equal the size: after the slash of "a/" it is 2, so the empty last segment is still
  // seen and refused.
  while (start <= relativePath.size()) {
    auto slash = relativePath.find('/', start);
    auto segment = relativePath.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // The leading dot rules out "." and ".." as well as hidden files. The explicit length 2 keeps
    // the zero byte in the set.
    if (segment.empty() || segment.front() == '.' ||
        segment.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) {
      return std::nullopt;
    }
    result /= std::string(segment);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Symbolic links must not lead out of the folder either.
  std::error_code ec;
  auto real = fs::weakly_canonical(result, ec);
  auto realRoot = fs::weakly_canonical(root, ec);
  if (ec) return std::nullopt;
  auto rel = real.lexically_relative(realRoot);
  // With the root /data/media, a link to /data/other/x gives ../other/x, which starts with ".."
  // and is refused.
  if (rel.empty() || rel.begin()->string() == "..") return std::nullopt;
  return real;
}

std::string contentTypeFor(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".mp4", "video/mp4"},
      {".m4v", "video/mp4"},
      {".webm", "video/webm"},
      {".m3u8", "application/vnd.apple.mpegurl"},
      {".ts", "video/mp2t"},
      {".mpd", "application/dash+xml"},
      {".m4s", "video/iso.segment"},
      {".mp3", "audio/mpeg"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".pdf", "application/pdf"},
      {".odt", "application/vnd.oasis.opendocument.text"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".txt", "text/plain; charset=utf-8"},
      {".json", "application/json"},
      {".vtt", "text/vtt"}};
  std::string ext = file.extension().string();
  // Lowercased so that A.PNG finds .png. The cast is needed because tolower is undefined for most
  // negative values.
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

namespace {

// Parses "bytes=a-b", "bytes=a-" or "bytes=-n" against a file size.
std::optional<std::pair<std::uintmax_t, std::uintmax_t>> parseRange(const std::string& header,
                                                                    std::uintmax_t size) {
  // An empty file is refused here because size - 1 below would wrap around. Lists of several
  // ranges are refused too.
  if (!header.starts_with("bytes=") || header.find(',') != std::string::npos || size == 0) {
    return std::nullopt;
  }
  auto spec = header.substr(6);
  auto dash = spec.find('-');
  if (dash == std::string::npos) return std::nullopt;
  auto first = spec.substr(0, dash);
  auto last = spec.substr(dash + 1);
  auto number = [](const std::string& text) -> std::optional<std::uintmax_t> {
    // Eighteen digits stay below 10^18 and fit in 64 bits, so stoull cannot overflow and throw.
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    return std::stoull(text);
  };
  if (first.empty()) {
    auto suffix = number(last);
    if (!suffix || *suffix == 0) return std::nullopt;
    // For a size of 1000, "-300" gives 700 to 999, and "-5000" is cut to the whole file, 0 to 999.
    return std::pair{size - std::min(*suffix, size), size - 1};
  }
  auto from = number(first);
  if (!from || *from >= size) return std::nullopt;
  auto to = last.empty() ? std::optional(size - 1) : number(last);
  if (!to || *to < *from) return std::nullopt;
  // Both ends are inclusive: for a size of 1000, "900-5000" becomes 900 to 999.
  return std::pair{*from, std::min(*to, size - 1)};
}

std::string readBytes(const fs::path& file, std::uintmax_t from, std::uintmax_t count) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

}  // namespace

RequestHandler makeStaticFiles(std::string urlPrefix, fs::path root) {
  return [prefix = std::move(urlPrefix),
          root = std::move(root)](const HttpRequest& request) -> std::optional<HttpResponse> {
    auto target = parseTarget(std::string_view(request.target().data(), request.target().size()));
    if (!target || !target->path.starts_with(prefix)) return std::nullopt;
    if (request.method() == http::verb::options) return preflight(request);
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      return jsonResponse(request, 405, {{"message", "Method not allowed"}});
    }
    // The prefix must end with a slash: with "/media" the rest would be "/a.png", whose empty
    // first segment is refused.
    auto file = resolveInside(root, std::string_view(target->path).substr(prefix.size()));
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec)) {
      return jsonResponse(request, 404, {{"message", "Not found"}});
    }
    auto size = fs::file_size(*file, ec);
    std::string rangeHeader = headerValue(request, "range");
    HttpResponse response;
    if (!rangeHeader.empty()) {
      auto range = parseRange(rangeHeader, size);
      // A range that cannot be parsed is answered like one beyond the end; the header tells the
      // client the real size.
      if (!range) {
        response = makeResponse(request, 416, "", "");
        response.set(http::field::content_range, "bytes */" + std::to_string(size));
        return response;
      }
      auto [from, to] = *range;
      response =
          makeResponse(request, 206, contentTypeFor(*file), readBytes(*file, from, to - from + 1));
      response.set(http::field::content_range, "bytes " + std::to_string(from) + "-" +
                                                   std::to_string(to) + "/" + std::to_string(size));
    } else {
      response = makeResponse(request, 200, contentTypeFor(*file), readBytes(*file, 0, size));
    }
    response.set(http::field::accept_ranges, "bytes");
    // Served as the type its name says, never as what a browser guesses
    // from the bytes (an upload is judged by its bytes, but only once).
    response.set("X-Content-Type-Options", "nosniff");
    return response;
  };
}

}  // namespace devstack
