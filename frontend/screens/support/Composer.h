#pragma once

#include <functional>
#include <string>

#include "frontend/runtime/Component.h"

namespace kestrova {

// The message field with its round send button (Enter sends too). The text
// being typed lives in the owner's `draft`, which only this component reads
// while drawing, so a keystroke redraws the field and not the conversation.
class Composer : public Component {
 public:
  Composer(Field<std::string>* draft, std::function<void()> send);
  void update(Field<std::string>* draft, std::function<void()> send);
  Element render() override;

 private:
  Field<std::string>* draft_;
  std::function<void()> send_;
};

}  // namespace kestrova
