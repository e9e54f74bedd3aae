#pragma once

#include <memory>
#include <string>

#include "frontend/backend/Realtime.h"
#include "frontend/runtime/Component.h"
#include "frontend/screens/support/MessageList.h"
#include "frontend/screens/support/MessageLog.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// A new support ticket's conversation under the page header, opened by a
// renewal request: the ticket is created when the screen opens and the
// request's text is sent as its first message. Messages arrive live; the
// refresh button reads them again.
class ChatScreen : public Component, MessageActions {
 public:
  explicit ChatScreen(AppContext app);
  Element render() override;
  void mounted() override;
  void unmounted() override;

  static constexpr Loop::Duration kTypingTime{3000};

 private:
  Task<void> open(std::string initialMessage, bool autoSend);
  Task<bool> fetchMessages(bool merge);
  Task<void> refresh();
  void listen();
  void changed(const RealtimeChange& change);
  void send();
  Task<void> sendNow(std::string text);
  void showTyping();

  void replyTo(const std::string&) override {}
  void openLink(const std::string& href) override;

  AppContext app_;
  std::string userId_;
  std::string ticketId_;
  // Enter pressed while the ticket was still being opened: sent once it is.
  bool sendWhenOpen_ = false;
  // Records are not comparable: the log is kept outside a Field.
  MessageLog log_;
  MessageList list_;
  Field<std::string> draft_{""};
  Field<bool> loading_{false};
  Field<bool> refreshing_{false};
  Field<bool> typing_{false};
  TimerId typingTimer_ = 0;
  std::shared_ptr<RealtimeChannel> channel_;
};

}  // namespace kestrova
