/*
 * Shows support tickets grouped by owner beside the chat of the selected one. tickets_ is replaced
 * in loadList() alone; mounting, a realtime change, a rejoin and a newly created ticket all run
 * it, so a change event triggers a fresh read and its contents are ignored. Drawing filters and
 * groups tickets_ anew from the search and tab Fields. selected_ holds an id and not a row, so the
 * selection outlives a reload. The chat reaches back through TicketPanelHost to toggle the list or
 * ask for a new ticket.
 */
#include "frontend/screens/support/SupportTicketsScreen.h"

#include <algorithm>
#include <cstdio>

#include "frontend/backend/Rejoined.h"
#include "frontend/format/Instant.h"
#include "frontend/format/LowerCase.h"
#include "frontend/runtime/Router.h"
#include "frontend/screens/support/TimeText.h"
#include "frontend/screens/support/TypedText.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/Avatar.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

constexpr OrderOptions kNewestFirst{.ascending = false};

Json newTicketRow(const std::string& userId) {
  return Json{{"user_id", userId}, {"status", "open"}};
}

// A missing or unreadable creation time gives an empty text, so the row is drawn without one.
std::string createdTime(const Chat& chat) {
  auto at = chat.created_at ? format::parseInstant(*chat.created_at) : std::nullopt;
  return at ? clockTime(*at) : std::string();
}

}  // namespace

// The groups hold pointers into the given tickets, so they must not outlive that vector or any
// change to it. Groups stand in the order of their first kept ticket: owners A, B, A give A with
// two tickets, then B with one.
std::vector<SupportTicketsScreen::Group> SupportTicketsScreen::groupTickets(
    const std::vector<Chat>& tickets, std::string_view search, std::string_view status) {
  const auto needle = format::lowerCase(search);
  std::vector<Group> groups;
  for (const auto& ticket : tickets) {
    const std::string name = ticket.users ? ticket.users->name.value_or("") : "";
    // An empty search keeps everything. Otherwise a match in either text is enough: "b1" finds a
    // ticket whose id contains "AB12", whatever its owner's name.
    if (!needle.empty() && format::lowerCase(ticket.id).find(needle) == std::string::npos &&
        format::lowerCase(name).find(needle) == std::string::npos) {
      continue;
    }
    // A ticket without a status counts as "", which matches neither the "open" nor the "closed"
    // tab.
    if (ticket.status.value_or("") != status) continue;
    // Tickets without an owner id share one group under the empty id.
    const auto owner = ticket.user_id.value_or("");
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& g) { return g.ownerId == owner; });
    if (group == groups.end()) {
      // Name and picture come from the first kept ticket of the owner; later ones just join the
      // group.
      groups.push_back(ticket.users
                           ? Group{owner, name, ticket.users->profile_image.value_or(""), {}}
                           : Group{owner, "Unknown User", "", {}});
      // push_back may move the vector's storage and invalidate the iterator, so it is taken again.
      group = std::prev(groups.end());
    }
    group->tickets.push_back(&ticket);
  }
  return groups;
}

SupportTicketsScreen::SupportTicketsScreen(AppContext app) : app_(app) {}

bool SupportTicketsScreen::isAgent() const {
  const auto& user = app_.session.user.peek();
  return user && user->role == "admin";
}

void SupportTicketsScreen::mounted() {
  const auto& user = app_.session.user.peek();
  // Without a signed-in user there is no route watch, no load and no channel, and userId_ stays
  // empty.
  if (!user) return;
  userId_ = user->id;
  // A ticket named by the way here (a support reply) is opened, also when
  // the screen is already shown.
  routeWatch_ = std::make_unique<Watch>([this] {
    const auto& state = router().current().state;
    if (state.is_object() && state.contains("chatId") && state["chatId"].is_string()) {
      auto chatId = state["chatId"].get<std::string>();
      // The watch may run again with the same state still on the route. Remembering the last
      // request keeps that from pulling the user back from a ticket picked by hand since.
      if (chatId != requested_) {
        requested_ = chatId;
        selected_.set(chatId);
      }
    }
  });
  spawn(loadList());
  channel_ = app_.backend.channel("support_chats_changes_" + userId_);
  // An agent listens without a filter and so hears of everybody's tickets; a student's filter
  // matches the restriction that loadList() puts on its query.
  channel_
      ->on({.event = "*",
            .schema = "public",
            .table = "chats",
            .filter = isAgent() ? std::string() : "user_id=eq." + userId_},
           [this](const RealtimeChange&) { spawn(loadList()); })
      // Changes made while the connection was down are read once it is back.
      .subscribe(onRejoined([this] { spawn(loadList()); }));
}

void SupportTicketsScreen::unmounted() {
  routeWatch_.reset();
  if (channel_) app_.backend.removeChannel(channel_);
}

Task<void> SupportTicketsScreen::loadList() {
  loading_.set(true);
  auto query = app_.backend.from("chats").select("*, users(id, name, profile_image, email)");
  if (!isAgent()) query.eq("user_id", userId_);
  auto rows = co_await query.order("created_at", kNewestFirst).as<std::vector<Chat>>();
  // Cleared before the error check so that a failed load ends the spinner as well; the earlier
  // tickets then stay on screen.
  loading_.set(false);
  if (!rows) {
    std::fprintf(stderr, "Error fetching chats: %s\n", rows.error().message.c_str());
    co_return;
  }
  tickets_ = std::move(rows).value();
  expanded_.update([&](std::map<std::string, bool>& expanded) {
    // try_emplace adds owners not seen before as expanded and leaves the others alone, so a group
    // the user folded stays folded when a change reloads the list.
    for (const auto& ticket : tickets_) expanded.try_emplace(ticket.user_id.value_or(""), true);
  });
  invalidate();
}

Task<void> SupportTicketsScreen::createTicket() {
  loading_.set(true);
  auto row = co_await app_.backend.from("chats")
                 .insert(newTicketRow(userId_))
                 .select()
                 .single()
                 .as<Chat>();
  if (!row) {
    loading_.set(false);
    std::fprintf(stderr, "Error creating new ticket: %s\n", row.error().message.c_str());
    co_return;
  }
  // Selected before the list is read again, so the chat opens without waiting. Until the reload
  // brings the row, chatPanel() passes an empty owner, which the chat fills in later. loading_ is
  // still on here, and loadList() turns it off.
  selected_.set(row.value().id);
  co_await loadList();
}

Element SupportTicketsScreen::groupRows(const Group& group, int openCount) {
  // An owner with no entry in the map is drawn expanded.
  bool expanded = expanded_().contains(group.ownerId) ? expanded_().at(group.ownerId) : true;
  const auto& selected = selected_();
  auto rows = div().cls("st-group");
  rows.add(
      button()
          .cls("st-owner")
          .attr("aria-expanded", expanded ? "true" : "false")
          .onClick([this, owner = group.ownerId, expanded] {
            // Sets the opposite of what was drawn when the button was made, rather than flipping
            // the stored value.
            expanded_.update([&](std::map<std::string, bool>& all) { all[owner] = !expanded; });
          })
          .add(div()
                   .cls("st-avatar")
                   .add(component<Avatar>(
                            AvatarProps{.picture = group.picture, .name = group.name, .size = 38}),
                        span().cls("st-online")),
               div()
                   .cls("st-owner-text")
                   .add(span().cls("st-owner-name").text(group.name),
                        span().cls("st-caption").text("Multiple Tickets")),
               openCount > 0 ? span().cls("st-count").text(std::to_string(openCount)) : nothing(),
               icon(expanded ? Icon::ChevronDown : Icon::ChevronRight, 16)));
  if (!expanded) return rows;
  for (const auto* ticket : group.tickets) {
    // The handler below copies the id, not the pointer, because tickets_ is replaced by each
    // successful load.
    bool isSelected = selected && *selected == ticket->id;
    bool open = ticket->status.value_or("") == "open";
    rows.add(button()
                 .key(ticket->id)
                 .cls("st-ticket")
                 .cls("selected", isSelected)
                 .attr("aria-current", isSelected ? "true" : "false")
                 .onClick([this, id = ticket->id] { selected_.set(id); })
                 .add(span().cls("st-ticket-name").text("Ticket #" + shortTicketId(ticket->id)),
                      open && openCount > 0
                          ? span().cls("st-new").text(std::to_string(openCount) + " new")
                          : nothing(),
                      span().cls("st-time").text(createdTime(*ticket))));
  }
  return rows;
}

Element SupportTicketsScreen::listPanel() {
  const auto& tab = tab_();
  auto panel = el("aside").cls("st-list").attr("aria-label", "Conversations");
  panel.add(div()
                .cls("st-list-head")
                .add(h1().cls("st-heading").text("Chats"),
                     button()
                         .cls("st-new-chat")
                         .onClick([this] { newTicket(); })
                         .add(icon(Icon::Plus, 16), span().text("New Chat"))));
  panel.add(div()
                .cls("st-search")
                .add(icon(Icon::Search, 16),
                     input("search")
                         .attr("placeholder", "Search Contact")
                         .attr("aria-label", "Search Contact")
                         .value(search_())
                         .onInput([this](const std::string& text) { search_.set(text); })));
  auto tabs = div().cls("st-tabs").attr("role", "tablist");
  // The first of each pair is the status text groupTickets() compares with, the second is the
  // label shown.
  for (auto [value, label] : {std::pair{"open", "Open"}, std::pair{"closed", "Closed"}}) {
    bool active = tab == value;
    tabs.add(button()
                 .cls("st-tab")
                 .cls("active", active)
                 .attr("role", "tab")
                 .attr("aria-selected", active ? "true" : "false")
                 .onClick([this, v = std::string(value)] { tab_.set(v); })
                 .text(label));
  }
  panel.add(std::move(tabs), div().cls("st-caption-row").text("Conversations"));

  auto body = div().cls("st-groups");
  auto groups = groupTickets(tickets_, search_(), tab);
  // The spinner takes precedence, so a reload hides the groups and the empty note is not shown
  // before an answer is in.
  if (loading_()) {
    body.add(div()
                 .cls("st-loading")
                 .add(div().cls("spinner").attr("role", "status").attr("aria-label", "Loading")));
  } else if (groups.empty()) {
    body.add(div()
                 .cls("st-empty")
                 .add(icon(Icon::MessageCircle, 34), p().text("No conversations found")));
  } else {
    for (const auto& group : groups) {
      // Counted over all loaded tickets, not over the filtered group. An owner with two open
      // tickets and one closed shows 2 on the Closed tab too, and a search does not change the
      // number.
      int openCount =
          static_cast<int>(std::count_if(tickets_.begin(), tickets_.end(), [&](const Chat& t) {
            return t.user_id.value_or("") == group.ownerId && t.status.value_or("") == "open";
          }));
      body.add(groupRows(group, openCount).key(group.ownerId));
    }
  }
  return std::move(panel).add(std::move(body));
}

Element SupportTicketsScreen::chatPanel() {
  const auto& selected = selected_();
  if (!selected) {
    return div()
        .cls("tc-panel tc-none")
        .add(div()
                 .cls("tc-none-body")
                 .add(listShown_() ? nothing()
                                   : button()
                                         .cls("icon-button tc-none-menu")
                                         .attr("aria-label", "Show or hide conversations")
                                         .onClick([this] { toggleList(); })
                                         .add(icon(Icon::Menu, 18)),
                      icon(Icon::MessageCircle, 44), p().text("Select a ticket to view messages")));
  }
  // Stays empty when the selected ticket is not in the loaded list, as with one named by the route
  // before the list has arrived.
  TicketChat::ListedOwner owner;
  for (const auto& ticket : tickets_) {
    if (ticket.id != *selected) continue;
    owner.id = ticket.user_id.value_or("");
    if (ticket.users) owner.name = ticket.users->name.value_or("");
  }
  // TicketChat ignores a changed ticket id on update, so the key is needed to get a new instance
  // for another ticket. The cast is made here because TicketPanelHost is a private base, which
  // code outside this class cannot convert to.
  return component<TicketChat>(app_, *selected, owner, static_cast<TicketPanelHost*>(this))
      .key(*selected);
}

Element SupportTicketsScreen::render() {
  // Hiding the list keeps its search text, tab and folded groups, since they are Fields of this
  // screen.
  return div().cls("support-screen").add(listShown_() ? listPanel() : nothing(), chatPanel());
}

}  // namespace kestrova
