#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "frontend/runtime/Event.h"

namespace kestrova {

class Component;
class Element;

using Handler = std::function<void(const Event&)>;
using PropValue = std::variant<std::string, bool>;

struct Listener {
  std::string type;
  Handler handler;               // handlers that read the event
  std::function<void()> action;  // handlers that do not (clicks, submits): no wrapper to allocate
  bool prevent = false;
  void operator()(const Event& e) const { handler ? handler(e) : action(); }
};

// How a child component is made and refreshed; built by component<C>().
struct ComponentSpec {
  std::type_index type;
  std::function<std::unique_ptr<Component>()> create;
  std::function<void(Component&)> update;  // hands the parent's new arguments over; may be empty
};

// What a lazy element draws from; built by lazy().
struct LazyView {
  virtual ~LazyView() = default;
  virtual bool sameAs(const LazyView& other) const = 0;
  virtual Element draw() const = 0;
};

// Gives builder methods an rvalue form, so a tree reads as one expression
// without copying subtrees: div().cls("row").add(span().text("x")).
#define KESTROVA_RVALUE_BUILDER(name)                         \
  template <class... A>                                       \
  Element&& name(A&&... a)&& {                                \
    static_cast<Element&>(*this).name(std::forward<A>(a)...); \
    return std::move(*this);                                  \
  }

// A description of what to draw: an element with attributes, properties,
// listeners and children, a text, sanitised HTML, an island, a child
// component or a lazy view. Values only; the runtime turns them into page nodes.
class Element {
 public:
  enum class Kind : std::uint8_t { Empty, Tag, Text, Html, Island, Component, Lazy };

  Element() = default;

  Element& key(std::string k) &;
  Element& attr(std::string name, std::string value) &;
  // Adds class names; the second form only when `on` holds.
  Element& cls(std::string_view names) &;
  Element& cls(std::string_view names, bool on) &;
  Element& style(std::string_view property, std::string_view value) &;
  // DOM properties that the user can change: `value` of fields, `checked` of boxes.
  Element& value(std::string v) &;
  Element& checked(bool on) &;

  Element& on(std::string type, Handler handler, bool preventDefault = false) &;
  Element& onClick(std::function<void()> fn) &;
  Element& onInput(std::function<void(const std::string&)> fn) &;
  Element& onChange(Handler fn) &;
  Element& onKeyDown(Handler fn) &;
  Element& onSubmit(std::function<void()> fn) &;
  Element& onPointerDown(Handler fn) &;
  Element& onPointerMove(Handler fn) &;
  Element& onPointerUp(Handler fn) &;

  // Children. An Empty one (`cond ? x : nothing()`) draws no page node but
  // keeps its slot, so the siblings after it keep theirs when it comes or goes.
  Element& add(Element child) &;
  template <class... More>
  Element& add(Element first, Element second, More&&... more) & {
    children_.reserve(children_.size() + 2 + sizeof...(More));
    add(std::move(first));
    return add(std::move(second), std::forward<More>(more)...);
  }
  Element& add(std::vector<Element> children) &;
  Element& text(std::string t) &;

  KESTROVA_RVALUE_BUILDER(key)
  KESTROVA_RVALUE_BUILDER(attr)
  KESTROVA_RVALUE_BUILDER(cls)
  KESTROVA_RVALUE_BUILDER(style)
  KESTROVA_RVALUE_BUILDER(value)
  KESTROVA_RVALUE_BUILDER(checked)
  KESTROVA_RVALUE_BUILDER(on)
  KESTROVA_RVALUE_BUILDER(onClick)
  KESTROVA_RVALUE_BUILDER(onInput)
  KESTROVA_RVALUE_BUILDER(onChange)
  KESTROVA_RVALUE_BUILDER(onKeyDown)
  KESTROVA_RVALUE_BUILDER(onSubmit)
  KESTROVA_RVALUE_BUILDER(onPointerDown)
  KESTROVA_RVALUE_BUILDER(onPointerMove)
  KESTROVA_RVALUE_BUILDER(onPointerUp)
  KESTROVA_RVALUE_BUILDER(add)
  KESTROVA_RVALUE_BUILDER(text)

  Kind kind() const { return kind_; }
  const std::string& tag() const { return tag_; }
  const std::string& keyValue() const { return key_; }
  const std::string& content() const { return content_; }
  const std::vector<std::pair<std::string, std::string>>& attrs() const { return attrs_; }
  const std::vector<std::pair<std::string, PropValue>>& props() const { return props_; }
  const std::vector<Listener>& listeners() const { return listeners_; }
  const std::vector<Element>& children() const { return children_; }
  std::vector<Element>& children() { return children_; }
  std::vector<Listener>& listeners() { return listeners_; }
  const nlohmann::json& islandProps() const { return islandProps_; }
  const std::shared_ptr<const ComponentSpec>& spec() const { return spec_; }
  const std::shared_ptr<const LazyView>& lazyView() const { return lazy_; }
  // The attribute's value, or nullptr.
  const std::string* findAttr(std::string_view name) const;

 private:
  friend Element el(std::string tag);
  friend Element text(std::string t);
  friend Element rawHtml(std::string html, std::string tag);
  friend Element island(std::string name, nlohmann::json props);
  friend Element componentElement(std::shared_ptr<const ComponentSpec> spec);
  friend Element lazyElement(std::shared_ptr<const LazyView> view);
  Element& listen(std::string type, Handler handler, std::function<void()> action, bool prevent);

  Kind kind_ = Kind::Empty;
  std::string tag_;  // element tag; island name
  std::string key_;
  std::string content_;  // text; sanitised HTML
  std::vector<std::pair<std::string, std::string>> attrs_;
  std::vector<std::pair<std::string, PropValue>> props_;
  std::vector<Listener> listeners_;
  std::vector<Element> children_;
  nlohmann::json islandProps_;
  std::shared_ptr<const ComponentSpec> spec_;
  std::shared_ptr<const LazyView> lazy_;
};

#undef KESTROVA_RVALUE_BUILDER

Element el(std::string tag);
Element text(std::string t);
// HTML that its producer has already sanitised (Markdown); drawn inside an element `tag`.
Element rawHtml(std::string html, std::string tag = "div");
// A placeholder element in which the page mounts the island `name`; its
// events reach the handlers set with on().
Element island(std::string name, nlohmann::json props);
inline Element nothing() {
  return Element();
}
Element componentElement(std::shared_ptr<const ComponentSpec> spec);

// A child component of type C made from `args`. The instance lives as long
// as an element of the same type and key stays in the same place; when the
// parent draws again and C has update(args...), the new arguments are handed
// over. Set a key to tell apart siblings of the same type.
template <class C, class... A>
Element component(A... args) {
  auto spec = std::make_shared<ComponentSpec>(
      ComponentSpec{std::type_index(typeid(C)),
                    [=]() -> std::unique_ptr<Component> { return std::make_unique<C>(args...); },
                    {}});
  if constexpr (requires(C & c) { c.update(args...); }) {
    spec->update = [=](Component& c) { static_cast<C&>(c).update(args...); };
  }
  return componentElement(std::move(spec));
}

Element lazyElement(std::shared_ptr<const LazyView> view);

namespace detail {

template <class Arg>
class LazyOf final : public LazyView {
 public:
  LazyOf(Element (*view)(const Arg&), Arg arg) : view_(view), arg_(std::move(arg)) {}
  bool sameAs(const LazyView& other) const override {
    if (typeid(other) != typeid(*this)) return false;
    const auto& o = static_cast<const LazyOf&>(other);
    return o.view_ == view_ && o.arg_ == arg_;
  }
  Element draw() const override { return view_(arg_); }

 private:
  Element (*view_)(const Arg&);
  Arg arg_;
};

}  // namespace detail

// The element `view(arg)` draws, built only when `arg` differs from the one
// this place was last drawn with (or the view is another one); otherwise
// nothing is built or compared and the page keeps what it shows. Made for
// the rows of long lists. `view` captures nothing, and fields it reads do
// not draw it again: everything it shows comes from `arg`.
template <class F, class Arg>
Element lazy(F view, Arg arg) {
  static_assert(std::is_convertible_v<F, Element (*)(const Arg&)>,
                "a lazy view is a function of its argument alone: no captures");
  static_assert(std::equality_comparable<Arg>, "a lazy view's argument must compare with ==");
  return lazyElement(std::make_shared<detail::LazyOf<Arg>>(view, std::move(arg)));
}

inline Element div() {
  return el("div");
}
inline Element span() {
  return el("span");
}
inline Element p() {
  return el("p");
}
inline Element button() {
  return el("button").attr("type", "button");
}
inline Element input(std::string type = "text") {
  return el("input").attr("type", std::move(type));
}
inline Element textarea() {
  return el("textarea");
}
inline Element form() {
  return el("form");
}
inline Element label() {
  return el("label");
}
inline Element img(std::string src) {
  return el("img").attr("src", std::move(src));
}
inline Element a(std::string href) {
  return el("a").attr("href", std::move(href));
}
inline Element ul() {
  return el("ul");
}
inline Element li() {
  return el("li");
}
inline Element h1() {
  return el("h1");
}
inline Element h2() {
  return el("h2");
}
inline Element h3() {
  return el("h3");
}

}  // namespace kestrova
