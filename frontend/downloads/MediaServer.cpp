/*
 * A small blocking HTTP server that hands out files under one folder on a free loopback port. One
 * thread accepts, and a detached thread per connection reads requests in turn and lets answer
 * check method, token, path and range before the file is streamed. The mutex guards the stop flag,
 * the set of open sockets and the connection count, which the destructor uses to end the threads
 * and to wait until none of them still needs the object.
 */
#include "frontend/downloads/MediaServer.h"

#include <algorithm>
#include <utility>
// (asio's headers rely on <utility> being in already)
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "frontend/runtime/SecretToken.h"

namespace kestrova::downloads {
namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// Files are read and sent in pieces of this size, so a connection's memory does not grow with the
// file.
constexpr std::size_t kChunk = 256 * 1024;

std::string contentType(const std::string& name) {
  const auto dot = name.rfind('.');
  const auto ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  if (ext == "m3u8") return "application/vnd.apple.mpegurl";
  if (ext == "ts") return "video/mp2t";
  if (ext == "mp4" || ext == "m4v" || ext == "m4s") return "video/mp4";
  if (ext == "webm") return "video/webm";
  if (ext == "mov") return "video/quicktime";
  if (ext == "ogg" || ext == "ogv") return "video/ogg";
  if (ext == "mp3") return "audio/mpeg";
  if (ext == "m4a" || ext == "aac") return "audio/mp4";
  return "application/octet-stream";
}

// The file a request path names, or nothing: plain segments only, and never
// a download's record or a file still coming in.
std::optional<fs::path> resolve(const fs::path& root, std::string_view path) {
  fs::path file = root;
  std::size_t segments = 0;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto segment = path.substr(0, slash);
    // Refusing a leading dot rules out .. as well as hidden files. A percent sign is not plain
    // either, so no escapes need decoding and the name checked is the name opened.
    const bool plain = !segment.empty() && segment.front() != '.' &&
                       std::ranges::all_of(segment, [](unsigned char c) {
                         return std::isalnum(c) || c == '-' || c == '_' || c == '.';
                       });
    if (!plain) return std::nullopt;
    file /= std::string(segment);
    ++segments;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  const auto name = file.filename().string();
  if (segments == 0 || name.ends_with(".json") || name.ends_with(".part") ||
      name.ends_with(".new")) {
    return std::nullopt;
  }
  return file;
}

// "bytes=a-b" or "bytes=a-" against a size; nothing for anything else.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parseRange(std::string_view header,
                                                                  std::uint64_t size) {
  // A header with several ranges is not served in parts; it ends as a 416 in answer.
  if (!header.starts_with("bytes=") || header.find(',') != std::string_view::npos) {
    return std::nullopt;
  }
  header.remove_prefix(6);
  const auto dash = header.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto number = [](std::string_view text) -> std::optional<std::uint64_t> {
    // Eighteen digits stay far below the 64-bit limit, so the sum cannot overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
  };
  const auto first = header.substr(0, dash), last = header.substr(dash + 1);
  // Without a first number the header asks for the last bytes: bytes=-500 of 2000 gives 1500 to
  // 1999. A suffix longer than the file gives the whole file.
  if (first.empty()) {
    const auto suffix = number(last);
    if (!suffix || *suffix == 0 || size == 0) return std::nullopt;
    return std::pair{size - std::min(*suffix, size), size - 1};
  }
  const auto from = number(first);
  if (!from || *from >= size) return std::nullopt;
  // An open end runs to the last byte, and an end beyond it is cut back: bytes=1500-9999 of 2000
  // gives 1500 to 1999.
  const auto to = last.empty() ? std::optional(size - 1) : number(last);
  if (!to || *to < *from) return std::nullopt;
  return std::pair{*from, std::min(*to, size - 1)};
}

}  // namespace

// The threads use this object through a bare pointer, so the destructor has to wait for them.
struct MediaServer::Impl {
  fs::path root;
  std::string token = secretToken();
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::thread acceptThread;

  std::mutex mutex;
  std::condition_variable idle;
  bool stopping = false;
  // The sockets belong to their serving threads; they are listed here so that the destructor can
  // shut them down.
  std::set<tcp::socket*> open;
  std::size_t connections = 0;

  explicit Impl(fs::path folder) : root(std::move(folder)) {
    // Port 0 lets the system pick a free port, which is read back after the bind.
    const tcp::endpoint loopback(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(loopback.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(loopback);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
    // Started last, when the acceptor listens and every member exists.
    acceptThread = std::thread([this] { acceptLoop(); });
  }

  ~Impl() {
    {
      std::lock_guard lock(mutex);
      // Set before the wake-up below, because acceptLoop tests it after each accept. Shutting a
      // socket down makes a read or write blocked on it return.
      stopping = true;
      for (auto* socket : open) {
        boost::system::error_code ec;
        socket->shutdown(tcp::socket::shutdown_both, ec);
      }
    }
    // Wakes the blocking accept with a connection of our own.
    try {
      asio::io_context wake;
      tcp::socket poke(wake);
      poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    } catch (const std::exception&) {
    }
    // Once the accept thread has ended no connection can be added, so a count of zero is final.
    acceptThread.join();
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return connections == 0; });
  }

  void acceptLoop() {
    for (;;) {
      auto socket = std::make_unique<tcp::socket>(io);
      boost::system::error_code ec;
      acceptor.accept(*socket, ec);
      std::lock_guard lock(mutex);
      if (stopping) return;
      if (ec) continue;
      // Counted here and not in the new thread: otherwise the destructor could see zero while a
      // thread is still about to start.
      ++connections;
      std::thread([this, s = std::move(socket)]() mutable { serve(std::move(s)); }).detach();
    }
  }

  void serve(std::unique_ptr<tcp::socket> socket) {
    {
      std::lock_guard lock(mutex);
      if (!stopping) open.insert(socket.get());
    }
    try {
      // Kept across requests, since a read may already take in the start of the next one.
      beast::flat_buffer buffer;
      for (;;) {
        http::request<http::empty_body> request;
        // Throws when the stream ends and when a request carries a body, which empty_body does not
        // take; either way the connection ends.
        http::read(*socket, buffer, request);
        if (!answer(*socket, request) || !request.keep_alive()) break;
      }
    } catch (const std::exception&) {
      // The player went away (seeking closes connections); nothing to tell.
    }
    boost::system::error_code ec;
    socket->shutdown(tcp::socket::shutdown_both, ec);
    std::lock_guard lock(mutex);
    // Taken out of the set before it is destroyed, so the destructor never touches a dead socket.
    // The reset comes before the count drops because the socket needs io, which may be gone
    // afterwards.
    open.erase(socket.get());
    socket.reset();
    --connections;
    // Notified under the lock, so the destructor cannot finish, and take idle with it, before this
    // call is done.
    idle.notify_all();
  }

  static void allowPage(http::response<http::empty_body>& response) {
    // The page's origin is the host's own (app: or a loopback port); the
    // token, not the origin, guards what is served.
    response.set(http::field::access_control_allow_origin, "*");
    // A script from another origin may send Range, and read the length and range fields, only when
    // they are listed here.
    response.set(http::field::access_control_allow_headers, "Range");
    response.set(http::field::access_control_expose_headers,
                 "Content-Length, Content-Range, Accept-Ranges");
  }

  // Writes the header alone. Where a body is announced, answer sends it straight from the file.
  template <class Response>
  static void send(tcp::socket& socket, Response& response) {
    http::response_serializer<http::empty_body> serializer(response);
    http::write_header(socket, serializer);
  }

  bool fail(tcp::socket& socket, const http::request<http::empty_body>& request,
            http::status status) {
    http::response<http::empty_body> response(status, request.version());
    allowPage(response);
    // The explicit zero length tells the client where the answer ends, so the connection can carry
    // the next request.
    response.content_length(0);
    response.keep_alive(request.keep_alive());
    send(socket, response);
    return true;
  }

  // Returns whether the connection can go on; false means fewer bytes were sent than announced.
  bool answer(tcp::socket& socket, const http::request<http::empty_body>& request) {
    if (request.method() == http::verb::options) {
      http::response<http::empty_body> response(http::status::no_content, request.version());
      allowPage(response);
      response.set(http::field::access_control_allow_methods, "GET, HEAD, OPTIONS");
      response.keep_alive(request.keep_alive());
      send(socket, response);
      return true;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      return fail(socket, request, http::status::method_not_allowed);
    }
    std::string_view target(request.target().data(), request.target().size());
    target = target.substr(0, target.find_first_of("?#"));
    // "/<token>/<file>"
    const auto slash = target.find('/', 1);
    // For /abc/7/a.ts?x=1 the query is gone by now, abc is compared with the token and 7/a.ts goes
    // to resolve. A wrong token gets the same 404 as a missing file.
    if (!target.starts_with("/") || slash == std::string_view::npos ||
        !sameToken(target.substr(1, slash - 1), token)) {
      return fail(socket, request, http::status::not_found);
    }
    const auto file = resolve(root, target.substr(slash + 1));
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec)) {
      return fail(socket, request, http::status::not_found);
    }
    const auto size = fs::file_size(*file, ec);
    std::uint64_t from = 0, to = size ? size - 1 : 0;
    http::response<http::empty_body> response(http::status::ok, request.version());
    allowPage(response);
    response.set(http::field::content_type, contentType(file->filename().string()));
    response.set(http::field::accept_ranges, "bytes");
    response.set(http::field::cache_control, "no-store");
    const auto rangeHeader = request[http::field::range];
    if (!rangeHeader.empty()) {
      const auto range = parseRange(std::string_view(rangeHeader.data(), rangeHeader.size()), size);
      if (!range) {
        response.result(http::status::range_not_satisfiable);
        // Gives the client the real size, so it can ask again with a range that fits.
        response.set(http::field::content_range, "bytes */" + std::to_string(size));
        response.content_length(0);
        response.keep_alive(request.keep_alive());
        send(socket, response);
        return true;
      }
      std::tie(from, to) = *range;
      response.result(http::status::partial_content);
      response.set(http::field::content_range, "bytes " + std::to_string(from) + "-" +
                                                   std::to_string(to) + "/" + std::to_string(size));
    }
    // Both ends are included, so 1500 to 1999 is 500 bytes. An empty file is set apart because the
    // same sum would give 1.
    const std::uint64_t length = size ? to - from + 1 : 0;
    response.content_length(length);
    response.keep_alive(request.keep_alive());
    send(socket, response);
    // HEAD gets the header GET would get, length included, but no bytes.
    if (request.method() == http::verb::head) return true;
    std::ifstream in(*file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<char> chunk(kChunk);
    std::uint64_t left = length;
    while (left > 0 && in) {
      // Capped by what is left, so a range that ends inside the file sends nothing past its end.
      in.read(chunk.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(left, kChunk)));
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got == 0) break;
      asio::write(socket, asio::buffer(chunk.data(), got));
      left -= got;
    }
    return left == 0;  // a file that shrank meanwhile ends the connection
  }
};

MediaServer::MediaServer(fs::path root) : impl_(std::make_unique<Impl>(std::move(root))) {}
MediaServer::~MediaServer() = default;

// relative goes in unescaped, so it has to be made of segments that resolve accepts.
std::string MediaServer::address(const std::string& relative) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/" + impl_->token + "/" + relative;
}

std::uint16_t MediaServer::port() const {
  return impl_->port;
}

}  // namespace kestrova::downloads
