#include "frontend/backend/CurlTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace kestrova {

namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One request in flight and everything libcurl points into while it runs.
struct Exchange {
  HttpRequest request;
  HttpTransport::Done done;
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<curl_slist, SlistDeleter> headerList;
  HttpResponse response;
  char errorText[CURL_ERROR_SIZE] = {};
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  static_cast<Exchange*>(user)->response.body.append(data, size * count);
  return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& headers = static_cast<Exchange*>(user)->response.headers;
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    headers.clear();  // a new response (after 100 Continue or a redirect)
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  std::string name(line.substr(0, colon));
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
  auto value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
    value.remove_suffix(1);
  }
  headers.emplace_back(std::move(name), std::string(value));
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t total, curl_off_t sent) {
  const auto& report = static_cast<Exchange*>(user)->request.onBodySent;
  if (total > 0) report(static_cast<std::uint64_t>(sent), static_cast<std::uint64_t>(total));
  return 0;
}

}  // namespace

struct CurlTransport::Worker {
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::deque<std::unique_ptr<Exchange>> incoming;
  bool stopping = false;
  std::map<CURL*, std::unique_ptr<Exchange>> running;  // I/O thread only
  std::thread thread;

  Worker() {
    static CurlGlobal global;
    multi = curl_multi_init();
    thread = std::thread([this] { run(); });
  }

  ~Worker() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    thread.join();
    for (auto& [easy, exchange] : running) curl_multi_remove_handle(multi, easy);
    running.clear();
    curl_multi_cleanup(multi);
  }

  void start(std::unique_ptr<Exchange> x) {
    CURL* easy = curl_easy_init();
    x->easy.reset(easy);
    const auto& r = x->request;
    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(r.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, x->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, x.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, x.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, x.get());
    if (r.method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
      if (r.method == "POST" || !r.body.empty()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
      }
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    if (r.onBodySent) {
      curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
      curl_easy_setopt(easy, CURLOPT_XFERINFODATA, x.get());
    }
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    for (const auto& [name, value] : r.headers) {
      // "Name;" is libcurl's way of sending a header whose value is empty.
      auto line = value.empty() ? name + ";" : name + ": " + value;
      list = curl_slist_append(list, line.c_str());
    }
    x->headerList.reset(list);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    curl_multi_add_handle(multi, easy);
    running.emplace(easy, std::move(x));
  }

  void finish(CURL* easy, CURLcode code) {
    auto node = running.extract(easy);
    curl_multi_remove_handle(multi, easy);
    auto& x = *node.mapped();
    if (code != CURLE_OK) {
      std::string text = x.errorText[0] ? x.errorText : curl_easy_strerror(code);
      x.done(Error{"Network request failed: " + text, 0, {}});
      return;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    x.response.status = static_cast<int>(status);
    x.done(std::move(x.response));
  }

  void run() {
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
        while (!incoming.empty()) {
          auto x = std::move(incoming.front());
          incoming.pop_front();
          start(std::move(x));
        }
      }
      int active = 0;
      curl_multi_perform(multi, &active);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
};

CurlTransport::CurlTransport() : worker_(std::make_unique<Worker>()) {}
CurlTransport::~CurlTransport() = default;

void CurlTransport::send(HttpRequest request, Done done) {
  auto x = std::make_unique<Exchange>();
  x->request = std::move(request);
  x->done = std::move(done);
  {
    std::lock_guard lock(worker_->mutex);
    worker_->incoming.push_back(std::move(x));
  }
  curl_multi_wakeup(worker_->multi);
}

}  // namespace kestrova
