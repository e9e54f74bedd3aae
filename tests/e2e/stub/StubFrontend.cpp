// A stand-in for the front end that draws the start-up spinner and one text
// field, for exercising the host's plumbing without the real screens.

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "frontend/app/Frontend.h"

namespace kestrova {

struct Frontend::Impl {
  PageChannel* page = nullptr;
  int seq = 0;
  // The answer to "ready" is an init batch; the page ignores other batches
  // until it has one.
  void edits(const nlohmann::json& list, bool init = false) {
    if (!page) return;
    nlohmann::json message{{"t", "edits"}, {"seq", ++seq}, {"edits", list}};
    if (init) message["init"] = true;
    page->send(message.dump());
  }
};

Frontend::Frontend(FrontendOptions) : impl_(std::make_unique<Impl>()) {}
Frontend::~Frontend() = default;
void Frontend::connect(PageChannel& page) {
  impl_->page = &page;
}
void Frontend::disconnect() {
  impl_->page = nullptr;
}

void Frontend::receive(std::string_view message) {
  auto m = nlohmann::json::parse(message, nullptr, false);
  if (!m.is_object()) return;
  if (m["t"] == "ready") {
    impl_->edits(nlohmann::json::parse(R"([
      ["element",1,"div"],["attr",1,"class","startup"],
      ["element",2,"div"],["attr",2,"class","spinner"],["append",1,2],
      ["element",3,"input"],["attr",3,"id","echo-input"],["listen",3,"input",false],
      ["element",4,"p"],["attr",4,"id","echo-output"],["text",5,""],["append",4,5],
      ["append",1,3],["append",1,4],["append",0,1]])"),
                 true);
  } else if (m["t"] == "event" && m.value("type", "") == "input") {
    // Redraws the echo only: a stand-in without the runtime's acknowledged
    // batches could otherwise write back a value the user has typed past.
    impl_->edits(nlohmann::json::array(
        {nlohmann::json::array({"settext", 5, "C++ got: " + m.value("value", "")})}));
  }
}

// The stand-in follows no links.
void Frontend::openAddress(std::string_view) {}

std::string Frontend::entryDocument(std::string_view indexHtml) const {
  return std::string(indexHtml);
}

}  // namespace kestrova
