#pragma once

#include <curl/curl.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrova {

// One transfer as the I/O thread runs it: set up on a fresh easy handle, then
// told how it ended. Both calls come on the I/O thread.
class CurlJob {
 public:
  virtual ~CurlJob() = default;
  virtual void start(CURL* easy) = 0;
  // libcurl is done with the transfer (the handle is cleaned up afterwards).
  virtual void finish(CURL* easy, CURLcode code) = 0;
};

// libcurl's multi interface driven by one I/O thread for the life of the
// object. Transfers and plain jobs are handed over from any thread; transfers
// still running when it goes away are dropped unfinished.
class CurlMulti {
 public:
  CurlMulti();
  ~CurlMulti();
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  void add(std::unique_ptr<CurlJob> job);
  // Runs `work` on the I/O thread between two turns of the transfers.
  void post(std::function<void()> work);

 private:
  struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };
  struct Running {
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<CurlJob> job;
  };

  void run();
  void start(std::unique_ptr<CurlJob> job);

  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::deque<std::unique_ptr<CurlJob>> incoming_;
  std::deque<std::function<void()>> posted_;
  bool stopping_ = false;
  std::map<CURL*, Running> running_;  // I/O thread only
  std::thread thread_;
};

}  // namespace kestrova
