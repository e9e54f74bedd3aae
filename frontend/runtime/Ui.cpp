/*
 * Turns front-end requests into JSON "call" messages for the page and matches the page's answers
 * to the coroutines awaiting them. One-way calls go through notify() with id 0. Calls with an
 * answer go through request(), which files a completer in waiting_ under a fresh id until reply()
 * or detach() completes it. Both kinds end in post(), which sends at once while a page is attached
 * and otherwise queues the text for the next attach().
 */
#include "frontend/runtime/Ui.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "frontend/runtime/Base64.h"
#include "frontend/runtime/PureRender.h"

namespace kestrova {

namespace {

bool schemeIs(const std::string& url, std::string_view scheme) {
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  }
  return true;
}

}  // namespace

void Ui::post(std::uint64_t id, std::string fn, nlohmann::json args) {
  reportIfRendering("a page call");
  nlohmann::json message = {
      {"t", "call"}, {"id", id}, {"fn", std::move(fn)}, {"args", std::move(args)}};
  // With the replace handler, bytes that are not UTF-8 become U+FFFD; the default handler would
  // throw on them.
  std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (send_) {
    send_(text);
  } else {
    queued_.push_back(std::move(text));
  }
}

void Ui::notify(std::string fn, nlohmann::json args) {
  post(0, std::move(fn), std::move(args));
}

Task<nlohmann::json> Ui::request(std::string fn, nlohmann::json args) {
  // Ids start at 1, so an awaited call never carries the 0 that marks a one-way call.
  const std::uint64_t id = nextId_++;
  Completion<nlohmann::json> answer([&](Completer<nlohmann::json> done) {
    // Filed before the message goes out, so that even an answer arriving during the send finds its
    // entry.
    waiting_.emplace(id, done);
    post(id, std::move(fn), std::move(args));
  });
  co_return co_await answer;
}

namespace {
nlohmann::json textArgs(std::string text) {
  return {{"text", std::move(text)}};
}
// The type is checked first because get<bool>() throws on anything else. The null that detach()
// hands out therefore counts as no.
bool isTrue(const nlohmann::json& answer) {
  return answer.is_boolean() && answer.get<bool>();
}
}  // namespace

Task<void> Ui::alert(std::string text) {
  co_await request("alert", textArgs(std::move(text)));
}

Task<bool> Ui::confirm(std::string text) {
  co_return isTrue(co_await request("confirm", textArgs(std::move(text))));
}

Task<bool> Ui::copyToClipboard(std::string text) {
  co_return isTrue(co_await request("clipboard", textArgs(std::move(text))));
}

Task<Ui::ShareOutcome> Ui::share(std::string title, std::string text, std::string url) {
  nlohmann::json args = {
      {"title", std::move(title)}, {"text", std::move(text)}, {"url", std::move(url)}};
  return shareWith(std::move(args));
}

Task<Ui::ShareOutcome> Ui::shareWith(nlohmann::json args) {
  const nlohmann::json answer = co_await request("share", std::move(args));
  // Only this exact string means the page has no share facility. Null, false and other values all
  // end as Refused.
  if (answer.is_string() && answer.get<std::string>() == "unavailable") {
    co_return ShareOutcome::Unavailable;
  }
  co_return isTrue(answer) ? ShareOutcome::Shared : ShareOutcome::Refused;
}

void Ui::openExternal(const std::string& url) {
  // Only the start of the address is compared, so a relative one such as "/help" is refused too.
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"}) {
    if (schemeIs(url, scheme)) {
      notify("open", {{"url", url}});
      return;
    }
  }
  std::fprintf(stderr, "Refused to open an address with an unsupported scheme\n");
}

void Ui::download(std::string fileName, std::string_view bytes, std::string mime) {
  notify(
      "download",
      {{"name", std::move(fileName)}, {"mime", std::move(mime)}, {"base64", base64Encode(bytes)}});
}

namespace {
// Raw bytes per answer: their base64 form stays well below the page
// message limit of 1 MiB.
constexpr std::uint64_t kFilePart = 512 * 1024;

nlohmann::json filePartArgs(const std::string& handle, std::uint64_t offset, std::uint64_t length) {
  return {{"handle", handle}, {"offset", offset}, {"length", length}};
}
}  // namespace

Task<std::optional<std::string>> Ui::readFile(std::string handle, std::uint64_t size) {
  std::string bytes;
  bytes.reserve(size);
  // Parts are fetched one after another, with the bytes gathered so far as the next offset. A size
  // of 1,200,000 takes requests of 524,288, 524,288 and 151,424 bytes; a size of 0 sends none and
  // gives an empty string.
  while (bytes.size() < size) {
    const std::uint64_t length = std::min<std::uint64_t>(kFilePart, size - bytes.size());
    auto answer = co_await request("readfile", filePartArgs(handle, bytes.size(), length));
    std::optional<std::string> part;
    // A null answer, from a page that lacks the file or from detach(), leaves the part empty and
    // ends the read.
    if (answer.is_string()) part = base64Decode(answer.get<std::string>());
    // A file that shrank or vanished since it was chosen is unreadable.
    if (!part || part->size() != length) co_return std::nullopt;
    bytes += *part;
  }
  co_return bytes;
}

void Ui::dropFile(std::string handle) {
  notify("dropfile", {{"handle", std::move(handle)}});
}

void Ui::setDocumentClass(std::string name, bool on) {
  notify("docclass", {{"name", std::move(name)}, {"on", on}});
}

void Ui::setDocumentAttribute(std::string name, std::optional<std::string> value) {
  // A missing value travels as an explicit null, which keeps it distinct from an empty string.
  notify("docattr",
         {{"name", std::move(name)}, {"value", value ? nlohmann::json(*value) : nullptr}});
}

void Ui::setCssVariable(std::string name, std::string value) {
  notify("cssvar", {{"name", std::move(name)}, {"value", std::move(value)}});
}

void Ui::setTitle(std::string text) {
  notify("title", {{"text", std::move(text)}});
}

void Ui::scrollToTop(std::string selector, bool smooth) {
  nlohmann::json args = {{"smooth", smooth}};
  if (!selector.empty()) args["selector"] = std::move(selector);
  notify("scrolltop", std::move(args));
}

void Ui::attach(Send send) {
  send_ = std::move(send);
  // The queue is moved out first, so a call made during the flush cannot alter the vector being
  // walked.
  auto queued = std::move(queued_);
  queued_.clear();
  for (auto& text : queued) send_(text);
}

void Ui::detach() {
  send_ = nullptr;
  // The page that would have answered is gone: waiting calls end unanswered
  // (an alert as closed, a confirmation as cancelled).
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [id, done] : waiting) done(nullptr);
}

bool Ui::reply(std::uint64_t id, nlohmann::json value) {
  auto it = waiting_.find(id);
  if (it == waiting_.end()) return false;
  // The completer is copied out and its entry erased before it runs, so the iterator is not needed
  // afterwards and a second reply to the same id returns false.
  auto done = it->second;
  waiting_.erase(it);
  done(std::move(value));
  return true;
}

}  // namespace kestrova
