#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "frontend/runtime/Completion.h"

namespace kestrova {

// What the page does for the front end beyond drawing: the web view's
// blocking boxes, the clipboard, new windows, downloads, the document's
// classes and title. Each is a "call" message (PROTOCOL.md); calls made
// before the page is ready wait for it.
class Ui {
 public:
  using Send = std::function<void(const std::string&)>;

  Ui() = default;
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  // The message box with OK; resumes when it is closed.
  Task<void> alert(std::string text);
  // The confirmation box; true for OK.
  Task<bool> confirm(std::string text);
  Task<bool> copyToClipboard(std::string text);
  // The system's share facility. Unavailable where the web view offers none,
  // so the caller can fall back (to the clipboard, say); Refused when the
  // person cancelled or sharing failed.
  enum class ShareOutcome { Shared, Refused, Unavailable };
  Task<ShareOutcome> share(std::string title, std::string text, std::string url);
  // Opens an http(s), mailto or tel address outside the application; any
  // other scheme (javascript:, file:, data:) is refused with a console line.
  void openExternal(const std::string& url);
  void download(std::string fileName, std::string_view bytes, std::string mime);
  // The first `size` bytes of a file the user chose in a file field (the
  // handle comes with the field's change event); nothing when the page can
  // no longer read it. dropFile lets the page forget it.
  Task<std::optional<std::string>> readFile(std::string handle, std::uint64_t size);
  void dropFile(std::string handle);
  void setDocumentClass(std::string name, bool on);
  void setDocumentAttribute(std::string name, std::optional<std::string> value);
  void setCssVariable(std::string name, std::string value);
  void setTitle(std::string text);
  // Scrolls the window (no selector) or the matching elements to the top.
  void scrollToTop(std::string selector = {}, bool smooth = true);

  // The generic forms: a call without and with an answer.
  void notify(std::string fn, nlohmann::json args);
  Task<nlohmann::json> request(std::string fn, nlohmann::json args);

  // Wiring for the page connection.
  void attach(Send send);
  void detach();
  // Returns false when no call `id` is waiting.
  bool reply(std::uint64_t id, nlohmann::json value);

 private:
  Task<ShareOutcome> shareWith(nlohmann::json args);
  void post(std::uint64_t id, std::string fn, nlohmann::json args);

  Send send_;
  std::vector<std::string> queued_;
  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, Completer<nlohmann::json>> waiting_;
};

}  // namespace kestrova
