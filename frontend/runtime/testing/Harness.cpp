/*
 * Plays the page's part in the message exchange. Messages from C++ are handled at once in
 * deliver(), which updates the DOM or answers a call from the scripted fields. Everything going
 * back (acks, replies, events) is queued in toCpp_, and settle() passes it to the Page one message
 * at a time between loop turns. Queries read the DOM as the last settle left it.
 */
#include "frontend/runtime/testing/Harness.h"

#include <algorithm>
#include <stdexcept>

#include "frontend/runtime/Base64.h"

namespace kestrova::testing {

namespace {

// Visits a node before its children, so results come in document order. findByText() and
// getByRole() rely on this when they take the last or the first match.
void collect(DomNode& node, const std::function<bool(const DomNode&)>& match,
             std::vector<DomNode*>& out) {
  if (match(node)) out.push_back(&node);
  for (auto& c : node.children) collect(*c, match, out);
}

std::string trim(std::string s) {
  auto first = s.find_first_not_of(" \t\n");
  if (first == std::string::npos) return {};
  // For "  Save\n" the first kept index is 2 and the last is 5, so 5 - 2 + 1 = 4 characters
  // remain.
  return s.substr(first, s.find_last_not_of(" \t\n") - first + 1);
}

bool hasRole(const DomNode& n, std::string_view role) {
  if (n.isText) return false;
  // An explicit role replaces the one implied by the tag: a button element with role "tab" is not
  // found as a button.
  if (const auto* explicitRole = n.attr("role")) return *explicitRole == role;
  const auto* type = n.attr("type");
  if (role == "button") return n.tag == "button";
  if (role == "link") return n.tag == "a";
  if (role == "img") return n.tag == "img";
  if (role == "heading")
    return n.tag.size() == 2 && n.tag[0] == 'h' && n.tag[1] >= '1' && n.tag[1] <= '6';
  if (role == "checkbox") return n.tag == "input" && type && *type == "checkbox";
  if (role == "textbox") {
    if (n.tag == "textarea") return true;
    if (n.tag != "input") return false;
    // An input without a type attribute counts as a text field, as it does in HTML.
    return !type || *type == "text" || *type == "email" || *type == "password" || *type == "tel" ||
           *type == "search" || *type == "url" || *type == "number";
  }
  return false;
}

// An empty name matches every node. Attributes are compared exactly as written, whereas the node's
// text is trimmed first.
bool hasName(const DomNode& n, std::string_view name) {
  if (name.empty()) return true;
  for (const char* a : {"aria-label", "placeholder", "alt", "title"}) {
    if (const auto* v = n.attr(a); v && *v == name) return true;
  }
  return trim(n.textContent()) == name;
}

}  // namespace

Harness::Harness(std::unique_ptr<Component> root, std::string path)
    : page_(std::make_unique<Page>(std::move(root))) {
  page_->connect(*this);
  ready(std::move(path), std::nullopt);
}

void Harness::ready(std::string path, std::optional<std::size_t> index) {
  nlohmann::json message = {
      {"t", "ready"}, {"v", Page::kProtocolVersion}, {"path", std::move(path)}, {"index", nullptr}};
  if (index) message["index"] = *index;
  toCpp_.push_back(message.dump());
  settle();
}

void Harness::reload(std::string path, std::optional<std::size_t> index) {
  dom_ = TestDom();
  initialized_ = false;
  ready(std::move(path), index);
}

Harness::~Harness() {
  // The page was connected to this object, so it is cut off while the harness's members still
  // exist.
  page_->disconnect();
}

void Harness::send(std::string message) {
  deliver(std::move(message));
}

void Harness::deliver(std::string text) {
  auto message = nlohmann::json::parse(text);
  const auto& kind = message.at("t");
  if (kind == "edits") {
    // Like the page: batches meant for the page before a reload are ignored.
    if (message.value("init", false)) {
      dom_ = TestDom();
      initialized_ = true;
    }
    if (!initialized_) return;
    const auto& edits = message.at("edits");
    if (failNextBatch_) {
      // Like the page when an edit throws: what was applied stays, the rest
      // is not applied, and the page waits for the whole tree.
      failNextBatch_ = false;
      initialized_ = false;
      // The half is rounded down: of 5 edits, 2 are applied. Neither batches_ nor lastEdits_
      // changes for a failed batch.
      dom_.apply(nlohmann::json(edits.begin(), edits.begin() + edits.size() / 2));
      toCpp_.push_back(nlohmann::json({{"t", "redraw"}, {"seq", message.at("seq")}}).dump());
      return;
    }
    dom_.apply(edits);
    ++batches_;
    lastEdits_ = edits;
    toCpp_.push_back(nlohmann::json({{"t", "ack"}, {"seq", message.at("seq")}}).dump());
    return;
  }
  if (kind != "call") throw std::runtime_error("page got an unknown message: " + text);
  // Recorded before the name is looked at, so tests can also inspect calls that have no scripted
  // behaviour here.
  calls.push_back(message);
  const std::string fn = message.at("fn");
  const auto& args = message.at("args");
  // Null remains the answer where no branch sets one. It is enough for an alert, whose caller
  // waits only for the reply itself.
  nlohmann::json answer = nullptr;
  if (fn == "alert") {
    alerts.push_back(args.value("text", ""));
  } else if (fn == "confirm") {
    confirms.push_back(args.value("text", ""));
    answer = defaultConfirm;
    if (!confirmAnswers.empty()) {
      answer = confirmAnswers.front();
      confirmAnswers.pop_front();
    }
  } else if (fn == "clipboard") {
    answer = clipboardAnswer;
  } else if (fn == "share") {
    answer = shareAnswer;
  } else if (fn == "readfile") {
    if (auto file = files.find(args.value("handle", "")); file != files.end()) {
      // substr() throws when the offset lies beyond the end, hence the clamp. A file of 10 bytes
      // reported as 20 yields only 10 here, which Ui::readFile() rejects as a short part.
      auto offset = std::min<std::size_t>(args.value("offset", 0), file->second.size());
      answer = base64Encode(file->second.substr(offset, args.value("length", 0)));
    }
  } else if (fn == "dropfile") {
    files.erase(args.value("handle", ""));
  }
  // Calls with id 0 come from Ui::notify() and expect no reply.
  if (message.value("id", 0) != 0) {
    toCpp_.push_back(
        nlohmann::json({{"t", "reply"}, {"id", message.at("id")}, {"value", answer}}).dump());
  }
}

void Harness::settle() {
  Loop& loop = Loop::current();
  for (int turns = 0; turns < 100000; ++turns) {
    auto next = loop.runDue();
    if (!toCpp_.empty()) {
      std::string m = std::move(toCpp_.front());
      // The message leaves the queue before the page receives it, because receiving may make the
      // page send and so add to this same queue.
      toCpp_.pop_front();
      page_->receive(m);
      continue;
    }
    // A zero wait means more work is due now. With a later timer or nothing pending, the page
    // counts as settled.
    if (next && *next == Loop::Duration(0)) continue;
    return;
  }
  throw std::runtime_error("the page never settled (a render loop?)");
}

void Harness::advance(Loop::Duration by) {
  Loop::current().advance(by);
  settle();
}

// The pointers lead into dom_, which an "init" batch or a reload replaces, so look nodes up again
// after either.
std::vector<DomNode*> Harness::findAll(const std::function<bool(const DomNode&)>& match) {
  std::vector<DomNode*> out;
  collect(dom_.root(), match, out);
  return out;
}

DomNode* Harness::findByText(std::string_view text) {
  // The innermost element whose text is exactly `text`.
  auto all = findAll([&](const DomNode& n) { return !n.isText && trim(n.textContent()) == text; });
  // Where a button holds just a span reading "OK", both match and the span, visited later, is
  // returned. If separate elements share the text, the last in the document wins.
  return all.empty() ? nullptr : all.back();
}

DomNode& Harness::getByText(std::string_view text) {
  DomNode* n = findByText(text);
  if (!n) fail("no element with the text \"" + std::string(text) + "\"");
  return *n;
}

std::vector<DomNode*> Harness::findAllByRole(std::string_view role, std::string_view name) {
  return findAll([&](const DomNode& n) { return hasRole(n, role) && hasName(n, name); });
}

DomNode& Harness::getByRole(std::string_view role, std::string_view name) {
  auto all = findAllByRole(role, name);
  if (all.empty()) fail("no " + std::string(role) + " named \"" + std::string(name) + "\"");
  return *all.front();
}

DomNode* Harness::findByAttr(std::string_view name, std::string_view value) {
  auto all = findAll([&](const DomNode& n) {
    const auto* v = n.attr(std::string(name));
    return v && *v == value;
  });
  return all.empty() ? nullptr : all.front();
}

DomNode* Harness::findIsland(std::string_view name) {
  auto all = findAll([&](const DomNode& n) { return n.island == name; });
  return all.empty() ? nullptr : all.front();
}

// Starts at the node itself and climbs. Only the nearest listener gets the event; it does not
// bubble on to further ones.
DomNode* Harness::listenerFor(DomNode& node, const std::string& type) {
  for (DomNode* n = &node; n; n = n->parent) {
    if (n->listening.contains(type)) return n;
  }
  return nullptr;
}

void Harness::chooseFile(DomNode& field, std::string name, std::string type, std::string bytes,
                         std::optional<std::uint64_t> reportedSize) {
  const std::string handle = "f" + std::to_string(nextFileHandle_++);
  // The size is read before the next line moves the bytes away.
  const std::uint64_t size = reportedSize.value_or(bytes.size());
  files[handle] = std::move(bytes);
  nlohmann::json chosen = {{"handle", handle}, {"name", name}, {"type", type}, {"size", size}};
  // Browsers report a file field's value with this made-up folder in front of the name.
  fire(field, "change", {{"value", "C:\\fakepath\\" + name}, {"files", {chosen}}});
}

void Harness::fire(DomNode& node, std::string type, nlohmann::json fields) {
  DomNode* target = listenerFor(node, type);
  if (!target) fail("nothing listens to " + type + " at " + TestDom::serialize(node));
  fields["t"] = "event";
  // The event carries the listening node's id, not that of the node acted on, so clicking a span
  // inside a button reaches the button's handler.
  fields["id"] = target->id;
  fields["type"] = std::move(type);
  sendRaw(fields.dump());
}

void Harness::click(DomNode& node) {
  fire(node, "click");
}

void Harness::input(DomNode& node, std::string text) {
  // The field's own value changes before the event goes out, as in a browser, so the DOM already
  // holds the new text when handlers run.
  node.props["value"] = text;
  fire(node, "input", {{"value", std::move(text)}});
}

void Harness::change(DomNode& node, std::string value) {
  node.props["value"] = value;
  fire(node, "change", {{"value", std::move(value)}});
}

void Harness::toggle(DomNode& node, bool checked) {
  node.props["checked"] = checked;
  fire(node, "change", {{"value", node.value()}, {"checked", checked}});
}

void Harness::key(DomNode& node, std::string key, std::string type) {
  fire(node, std::move(type), {{"key", std::move(key)}});
}

void Harness::submit(DomNode& node) {
  fire(node, "submit");
}

void Harness::sendRaw(std::string_view text) {
  toCpp_.emplace_back(text);
  settle();
}

std::vector<nlohmann::json> Harness::callsNamed(std::string_view fn) const {
  std::vector<nlohmann::json> out;
  for (const auto& c : calls) {
    if (c.at("fn") == fn) out.push_back(c);
  }
  return out;
}

void Harness::fail(const std::string& what) const {
  // Always throws; callers dereference their pointer right after the check on the strength of
  // that.
  throw std::runtime_error(what + "\npage: " + html());
}

}  // namespace kestrova::testing
