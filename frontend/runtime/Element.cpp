/*
 * Builds descriptions of what to draw: the free functions choose a kind and fill the fields it
 * uses, and the chained methods add to the element and return it. Attributes, properties and
 * listeners are vectors searched by name. Setting a name again through put or listen replaces the
 * value but keeps its place in the order, whereas cls and style extend the text already there.
 * Nothing here touches the page.
 */
#include "frontend/runtime/Element.h"

namespace kestrova {

namespace {

// The pointer goes into the vector, so it must be used before the list grows.
template <class V>
V* find(std::vector<std::pair<std::string, V>>& list, std::string_view name) {
  for (auto& [n, v] : list) {
    if (n == name) return &v;
  }
  return nullptr;
}

template <class V>
void put(std::vector<std::pair<std::string, V>>& list, std::string name, V value) {
  if (auto* existing = find(list, name)) {
    *existing = std::move(value);
  } else {
    list.emplace_back(std::move(name), std::move(value));
  }
}

}  // namespace

Element el(std::string tag) {
  Element e;
  e.kind_ = Element::Kind::Tag;
  e.tag_ = std::move(tag);
  return e;
}

Element text(std::string t) {
  Element e;
  e.kind_ = Element::Kind::Text;
  e.content_ = std::move(t);
  return e;
}

// The content is stored as given, with no sanitising step here; kind_ is set after el because el
// marks the element as a Tag.
Element rawHtml(std::string html, std::string tag) {
  Element e = el(std::move(tag));
  e.kind_ = Element::Kind::Html;
  e.content_ = std::move(html);
  return e;
}

// The name shares tag_ with ordinary elements, so kind() must be checked before tag() is read as
// an HTML tag.
Element island(std::string name, nlohmann::json props) {
  Element e;
  e.kind_ = Element::Kind::Island;
  e.tag_ = std::move(name);
  e.islandProps_ = std::move(props);
  return e;
}

Element componentElement(std::shared_ptr<const ComponentSpec> spec) {
  Element e;
  e.kind_ = Element::Kind::Component;
  e.spec_ = std::move(spec);
  return e;
}

Element lazyElement(std::shared_ptr<const LazyView> view) {
  Element e;
  e.kind_ = Element::Kind::Lazy;
  e.lazy_ = std::move(view);
  return e;
}

Element& Element::key(std::string k) & {
  key_ = std::move(k);
  return *this;
}

Element& Element::attr(std::string name, std::string value) & {
  put(attrs_, std::move(name), std::move(value));
  return *this;
}

Element& Element::cls(std::string_view names) & {
  // Without this return an empty name would leave a stray space in the attribute. Repeated names
  // are not merged: adding "a" twice gives "a a".
  if (names.empty()) return *this;
  if (auto* existing = find(attrs_, "class")) {
    existing->append(" ").append(names);
  } else {
    attrs_.emplace_back("class", std::string(names));
  }
  return *this;
}

Element& Element::cls(std::string_view names, bool on) & {
  return on ? cls(names) : *this;
}

Element& Element::style(std::string_view property, std::string_view value) & {
  // The closing semicolon lets the next call append directly: color red, then width 5px, gives
  // "color:red;width:5px;". Text set earlier through attr has to end in a semicolon too, and a
  // later attr("style", ...) replaces everything gathered so far.
  std::string decl = std::string(property) + ":" + std::string(value) + ";";
  if (auto* existing = find(attrs_, "style")) {
    existing->append(decl);
  } else {
    attrs_.emplace_back("style", std::move(decl));
  }
  return *this;
}

Element& Element::value(std::string v) & {
  // Kept as a property because the DOM's value attribute only gives a field's initial content, not
  // what it holds after the user has typed.
  put(props_, "value", PropValue(std::move(v)));
  return *this;
}

Element& Element::checked(bool on) & {
  put(props_, "checked", PropValue(on));
  return *this;
}

// An element holds one listener per event type, so on("click", ...) after onClick replaces it. One
// of handler and action must be set, since Listener calls action whenever handler is empty.
Element& Element::listen(std::string type, Handler handler, std::function<void()> action,
                         bool prevent) {
  for (auto& l : listeners_) {
    if (l.type == type) {
      l = Listener{std::move(type), std::move(handler), std::move(action), prevent};
      return *this;
    }
  }
  listeners_.push_back(Listener{std::move(type), std::move(handler), std::move(action), prevent});
  return *this;
}

Element& Element::on(std::string type, Handler handler, bool preventDefault) & {
  return listen(std::move(type), std::move(handler), nullptr, preventDefault);
}

Element& Element::onClick(std::function<void()> fn) & {
  // The null handler becomes an empty function, which is what makes Listener run the action.
  return listen("click", nullptr, std::move(fn), false);
}

Element& Element::onInput(std::function<void(const std::string&)> fn) & {
  return on("input", [fn = std::move(fn)](const Event& e) { fn(e.value); });
}

Element& Element::onChange(Handler fn) & {
  return on("change", std::move(fn));
}
Element& Element::onKeyDown(Handler fn) & {
  return on("keydown", std::move(fn));
}

Element& Element::onSubmit(std::function<void()> fn) & {
  // The final true asks for the default to be prevented, as a browser would otherwise submit the
  // form itself and leave the page.
  return on(
      "submit", [fn = std::move(fn)](const Event&) { fn(); }, true);
}

Element& Element::onPointerDown(Handler fn) & {
  return on("pointerdown", std::move(fn));
}
Element& Element::onPointerMove(Handler fn) & {
  return on("pointermove", std::move(fn));
}
Element& Element::onPointerUp(Handler fn) & {
  return on("pointerup", std::move(fn));
}

Element& Element::add(Element child) & {
  children_.push_back(std::move(child));
  return *this;
}

Element& Element::add(std::vector<Element> children) & {
  // Reserving for both lists moves the existing children at most once.
  children_.reserve(children_.size() + children.size());
  for (auto& c : children) add(std::move(c));
  return *this;
}

Element& Element::text(std::string t) & {
  // The qualified name is needed: inside the class, plain text would find this method instead of
  // the free function.
  return add(kestrova::text(std::move(t)));
}

// The pointer stays valid only until the attributes are next changed.
const std::string* Element::findAttr(std::string_view name) const {
  for (const auto& [n, v] : attrs_) {
    if (n == name) return &v;
  }
  return nullptr;
}

}  // namespace kestrova
