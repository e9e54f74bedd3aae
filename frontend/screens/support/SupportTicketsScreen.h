#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/backend/Realtime.h"
#include "frontend/backend/Records.h"
#include "frontend/runtime/Component.h"
#include "frontend/runtime/Watch.h"
#include "frontend/screens/support/TicketChat.h"
#include "frontend/stores/AppContext.h"

namespace kestrova {

// Tickets grouped by owner beside the chat of the selected one. A student
// sees their own tickets, a support agent (role "admin") everybody's; the
// list follows every change live.
class SupportTicketsScreen : public Component, TicketPanelHost {
 public:
  explicit SupportTicketsScreen(AppContext app);
  Element render() override;
  void mounted() override;
  void unmounted() override;

  // One owner's tickets as the list shows them, in the list's order.
  struct Group {
    std::string ownerId;
    std::string name;
    std::string picture;
    std::vector<const Chat*> tickets;
  };
  // The loaded tickets kept by the search text (part of the id or of the
  // owner's name, ignoring case) and the tab's status, grouped by owner.
  static std::vector<Group> groupTickets(const std::vector<Chat>& tickets, std::string_view search,
                                         std::string_view status);

 private:
  Element listPanel();
  Element groupRows(const Group& group, int openCount);
  Element chatPanel();
  Task<void> loadList();
  Task<void> createTicket();
  bool isAgent() const;

  void toggleList() override { listShown_.set(!listShown_.peek()); }
  void newTicket() override { spawn(createTicket()); }

  AppContext app_;
  std::string userId_;
  // Rows are not comparable, so the list is kept outside a Field.
  std::vector<Chat> tickets_;
  Field<bool> loading_{false};
  Field<std::string> search_{""};
  Field<std::string> tab_{"open"};
  Field<std::optional<std::string>> selected_{std::nullopt};
  Field<std::map<std::string, bool>> expanded_{std::map<std::string, bool>{}};
  Field<bool> listShown_{true};
  std::shared_ptr<RealtimeChannel> channel_;
  std::unique_ptr<Watch> routeWatch_;
  std::string requested_;  // the ticket the route asked for last
};

}  // namespace kestrova
