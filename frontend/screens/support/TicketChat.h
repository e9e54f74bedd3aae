#pragma once

#include <memory>
#include <optional>
#include <string>

#include "frontend/backend/Realtime.h"
#include "frontend/runtime/Component.h"
#include "frontend/screens/support/MessageList.h"
#include "frontend/screens/support/MessageLog.h"
#include "frontend/stores/AppContext.h"
#include "frontend/widgets/ToastSlot.h"

namespace kestrova {

// What the chat panel asks of the tickets screen around it.
class TicketPanelHost {
 public:
  virtual void toggleList() = 0;
  virtual void newTicket() = 0;

 protected:
  ~TicketPanelHost() = default;
};

// The conversation of one ticket beside the ticket list: its messages live,
// replies quoting a message, message search, and closing or reopening by
// role. One instance per ticket (the screen keys it by the ticket's id), so
// its channels are those of its ticket alone.
class TicketChat : public Component, MessageActions {
 public:
  // The ticket's owner as the list knows it (either may be empty): the
  // ticket's own row, once read, has the last word on the id.
  struct ListedOwner {
    std::string id;
    std::string name;
  };
  TicketChat(AppContext app, std::string ticketId, ListedOwner owner, TicketPanelHost* host);
  void update(AppContext app, std::string ticketId, ListedOwner owner, TicketPanelHost* host);
  Element render() override;
  void mounted() override;
  void unmounted() override;

 private:
  Element header(bool open);
  Element messages(bool open);
  Element footer(bool open);
  Element replyBar();
  Task<void> readTicket();
  Task<void> loadMessages(bool merge);
  void listen();
  void send();
  Task<void> sendNow(std::string text, std::optional<std::string> quoted);
  Task<void> notifyOwner(std::string text);
  Task<void> setStatus(std::string status);
  bool isAgent() const;
  RowContext rowContext(bool open);

  void replyTo(const std::string& messageId) override;
  void openLink(const std::string& href) override;

  AppContext app_;
  std::string ticketId_;
  std::string ownerName_;
  TicketPanelHost* host_;
  std::string userId_;
  Field<std::string> status_{"open"};
  std::string ownerId_;
  // Records are not comparable: the log is kept outside a Field.
  MessageLog log_;
  MessageList list_;
  Field<std::string> draft_{""};
  Field<std::optional<std::string>> replyingTo_{std::nullopt};
  Field<std::string> search_{""};
  Field<bool> searchShown_{false};
  Field<bool> loading_{false};
  ToastSlot toast_;
  std::shared_ptr<RealtimeChannel> messageChannel_;
  std::shared_ptr<RealtimeChannel> statusChannel_;
};

// The first 8 characters of a ticket id, as tickets are named.
std::string shortTicketId(const std::string& id);

}  // namespace kestrova
