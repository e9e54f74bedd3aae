/*
 * Turns an HttpRequest into a libcurl transfer and its outcome into a Result. send() packs request
 * and callback into an Exchange and hands it to CurlMulti, whose I/O thread calls start(), then
 * the callbacks while data flows, then finish(). The Exchange owns the buffers libcurl only points
 * to, so it must stay in place until the transfer ends.
 */
#include "frontend/backend/CurlTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include "frontend/backend/CurlMulti.h"

namespace kestrova {

namespace {

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One request in flight and everything libcurl points into while it runs.
struct Exchange final : CurlJob {
  HttpRequest request;
  HttpTransport::Done done;
  std::unique_ptr<curl_slist, SlistDeleter> headerList;
  HttpResponse response;
  // Starts zeroed, so finish() can tell whether libcurl wrote a message.
  char errorText[CURL_ERROR_SIZE] = {};

  void start(CURL* easy) override;
  void finish(CURL* easy, CURLcode code) override;
};

// Called once per chunk, so it appends. Returning anything but the full byte count would make
// libcurl abort the transfer; the same holds for onHeader.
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
  // "Content-Type: text/html" with its line end becomes the name "content-type" and the value
  // "text/html". The blank line that ends the headers has no colon and is skipped.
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
  // The total is 0 while there is no upload size to report. The callback is not checked here:
  // start() installs this hook only when it is set.
  if (total > 0) report(static_cast<std::uint64_t>(sent), static_cast<std::uint64_t>(total));
  return 0;
}

void Exchange::start(CURL* easy) {
  const auto& r = request;
  curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
  // Keeps libcurl from using signals for timeouts, which do not mix with threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(r.timeout.count()));
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  if (r.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (r.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    // A POST sets its body even when empty, so it goes out with length 0. Other methods, such as
    // DELETE, get a body only if there is one.
    if (r.method == "POST" || !r.body.empty()) {
      // The explicit size lets the body hold zero bytes. libcurl does not copy the data, so
      // `request` must keep it unchanged.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
    }
    // Replaces only the method word; whether a body is sent was settled above.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  if (r.onBodySent) {
    // libcurl leaves progress calls off by default.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
  }
  // A name with nothing after the colon removes libcurl's own header. Without this, a large body
  // could wait for a "100 Continue" before being sent.
  curl_slist* list = curl_slist_append(nullptr, "Expect:");
  for (const auto& [name, value] : r.headers) {
    // "Name;" is libcurl's way of sending a header whose value is empty.
    auto line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  // libcurl keeps the pointer and does not copy the list, so the Exchange holds it for the whole
  // transfer.
  headerList.reset(list);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
}

void Exchange::finish(CURL* easy, CURLcode code) {
  if (code != CURLE_OK) {
    // The buffer's text is more specific than the general one for the code, but it may be empty.
    std::string text = errorText[0] ? errorText : curl_easy_strerror(code);
    done(Error{"Network request failed: " + text, 0, {}});
    return;
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  // An HTTP error status such as 404 is still a response and goes this way too.
  done(std::move(response));
}

}  // namespace

CurlTransport::CurlTransport() : multi_(std::make_unique<CurlMulti>()) {}
CurlTransport::~CurlTransport() = default;

void CurlTransport::send(HttpRequest request, Done done) {
  auto exchange = std::make_unique<Exchange>();
  exchange->request = std::move(request);
  exchange->done = std::move(done);
  multi_->add(std::move(exchange));
}

}  // namespace kestrova
