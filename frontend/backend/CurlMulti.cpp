/*
 * Feeds transfers and plain work to libcurl from a single thread. add() and post() queue under the
 * mutex and wake the loop, which takes both queues, advances the transfers and finishes those that
 * ended. The multi handle's transfers and `running_` belong to that thread until the destructor
 * has joined it.
 */
#include "frontend/backend/CurlMulti.h"

namespace kestrova {

CurlMulti::CurlMulti() {
  // A static local, so libcurl's global setup runs once per process, even with several objects.
  static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialized;
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { run(); });
}

CurlMulti::~CurlMulti() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  // Handles must leave the multi handle before either is cleaned up. These jobs never get
  // finish().
  for (auto& [easy, running] : running_) curl_multi_remove_handle(multi_, easy);
  running_.clear();
  curl_multi_cleanup(multi_);
}

void CurlMulti::add(std::unique_ptr<CurlJob> job) {
  {
    std::lock_guard lock(mutex_);
    incoming_.push_back(std::move(job));
  }
  curl_multi_wakeup(multi_);
}

void CurlMulti::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
  }
  curl_multi_wakeup(multi_);
}

void CurlMulti::start(std::unique_ptr<CurlJob> job) {
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  job->start(easy.get());
  curl_multi_add_handle(multi_, easy.get());
  // Read before the move, because argument evaluation order is not fixed.
  CURL* key = easy.get();
  running_.emplace(key, Running{std::move(easy), std::move(job)});
}

void CurlMulti::run() {
  for (;;) {
    std::deque<std::unique_ptr<CurlJob>> arrived;
    std::deque<std::function<void()>> work;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      // Swapped out so jobs run without the mutex and may call add() or post() themselves.
      arrived.swap(incoming_);
      work.swap(posted_);
    }
    for (auto& job : arrived) start(std::move(job));
    for (auto& job : work) job();
    int active = 0;
    curl_multi_perform(multi_, &active);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      // The message is gone once its handle leaves the multi handle.
      CURL* easy = message->easy_handle;
      const CURLcode code = message->data.result;
      // The extracted node keeps the handle and job alive until finish() returns.
      auto node = running_.extract(easy);
      curl_multi_remove_handle(multi_, easy);
      node.mapped().job->finish(easy, code);
    }
    // Sleeps up to a second unless a socket or a wakeup ends it sooner. A wakeup sent before the
    // poll begins still counts.
    curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
}

}  // namespace kestrova
