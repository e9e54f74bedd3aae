#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace kestrova::downloads {

// Serves downloaded lessons to the page's player on a loopback address of
// its own: the web views play http(s) media, not files (and a page must never
// reach the disk through file: addresses). Only 127.0.0.1 listens, every
// address carries a random token made at start, and only media files under
// the root are served (no records, no partial files), with byte ranges so
// players can seek.
class MediaServer {
 public:
  explicit MediaServer(std::filesystem::path root);
  ~MediaServer();
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // The address of a file under the root ('/' between segments).
  std::string address(const std::string& relative) const;
  std::uint16_t port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrova::downloads
