/*
 * Runs the conversation of one ticket. Mounting reads the ticket, loads its messages and opens two
 * channels, one for new messages and one for status changes; after a rejoin each reads again what
 * it may have missed. A sent message enters log_ as a provisional row, which the stored row later
 * confirms or a failure drops. log_ and ownerId_ are plain members, so changes to them are drawn
 * through invalidate(). status_ decides between the composer and the closed note.
 */
#include "frontend/screens/support/TicketChat.h"

#include <cstdio>

#include "frontend/backend/Rejoined.h"
#include "frontend/format/Instant.h"
#include "frontend/format/LowerCase.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/support/Composer.h"
#include "frontend/screens/support/TypedText.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

constexpr OrderOptions kOldestFirst{.ascending = true};

// The quoted id is written as an explicit null when there is none, so the column is named in every
// insert.
Json messageInsert(const std::string& ticketId, const std::string& senderId,
                   const std::string& text, const std::optional<std::string>& quoted) {
  return Json{{"chat_id", ticketId},
              {"sender_id", senderId},
              {"message", text},
              {"reply_to_id", quoted ? Json(*quoted) : Json(nullptr)}};
}

// The chat_reply type together with chat_id is what the notification card and the pop-up need to
// lead the owner to this ticket.
Json replyNotification(const std::string& ownerId, const std::string& ticketId,
                       const std::string& text) {
  return Json{{"title", "Support Reply"},
              {"message", text},
              {"type", "chat_reply"},
              {"user_id", ownerId},
              {"chat_id", ticketId}};
}

Json statusChange(const std::string& status) {
  return Json{{"status", status}};
}

std::int64_t millisecondsNow() {
  return format::nowInstant().time_since_epoch().count();
}

}  // namespace

// An id of eight characters or fewer comes back whole; "3f2a91c0-77de" becomes "3f2a91c0".
std::string shortTicketId(const std::string& id) {
  return id.substr(0, 8);
}

TicketChat::TicketChat(AppContext app, std::string ticketId, ListedOwner owner,
                       TicketPanelHost* host)
    : app_(app),
      ticketId_(std::move(ticketId)),
      ownerName_(std::move(owner.name)),
      host_(host),
      ownerId_(std::move(owner.id)) {}

void TicketChat::update(AppContext app, std::string ticketId, ListedOwner owner,
                        TicketPanelHost* host) {
  (void)app;
  (void)ticketId;  // a new ticket is a new instance
  // The list may not have held this ticket when the chat was made, so the name is taken anew on
  // each update.
  ownerName_ = std::move(owner.name);
  // An id already known is kept, so an update from the list cannot replace the owner that
  // readTicket() found, not even with an empty one.
  if (ownerId_.empty()) ownerId_ = std::move(owner.id);
  host_ = host;
}

void TicketChat::mounted() {
  const auto& user = app_.session.user.peek();
  // Without a user nothing is loaded or listened to, and the empty userId_ makes send() do
  // nothing.
  if (!user) return;
  userId_ = user->id;
  spawn(readTicket());
  spawn(loadMessages(/*merge=*/false));
  listen();
}

// A channel is null when mounted() returned early, hence the tests.
void TicketChat::unmounted() {
  if (messageChannel_) app_.backend.removeChannel(messageChannel_);
  if (statusChannel_) app_.backend.removeChannel(statusChannel_);
}

bool TicketChat::isAgent() const {
  const auto& user = app_.session.user.peek();
  return user && user->role == "admin";
}

// Runs on mounting and again whenever the status channel rejoins, so a close or reopen missed
// while offline is picked up.
Task<void> TicketChat::readTicket() {
  auto row = co_await app_.backend.from("chats")
                 .select("id, status, user_id")
                 .eq("id", ticketId_)
                 .single()
                 .as<Chat>();
  if (!row) {
    // No such row is not worth a line; anything else is.
    if (row.error().status != 406) {
      std::fprintf(stderr, "Error initializing chat: %s\n", row.error().message.c_str());
    }
    co_return;
  }
  // A row without a status counts as open.
  status_.set(row.value().status.value_or("open"));
  // The ticket's own row outranks the owner handed in by the list, and notifyOwner() depends on
  // this id.
  if (row.value().user_id) ownerId_ = *row.value().user_id;
  invalidate();
}

Task<void> TicketChat::loadMessages(bool merge) {
  // A merge after a rejoin runs without the spinner, so the conversation stays in view while it is
  // read.
  if (!merge) loading_.set(true);
  auto rows = co_await app_.backend.from("messages")
                  .select("*")
                  .eq("chat_id", ticketId_)
                  .order("created_at", kOldestFirst)
                  .as<std::vector<Message>>();
  // Cleared ahead of the error check, so a failed load does not leave the spinner turning.
  loading_.set(false);
  if (!rows) {
    std::fprintf(stderr, "Error fetching messages: %s\n", rows.error().message.c_str());
    co_return;
  }
  if (merge) {
    // A merge that reports no change needs no new drawing.
    if (!log_.merge(std::move(rows).value())) co_return;
  } else {
    log_.load(std::move(rows).value());
  }
  invalidate();
}

void TicketChat::listen() {
  messageChannel_ = app_.backend.channel("chat_messages:" + ticketId_);
  messageChannel_
      ->on({.event = "INSERT",
            .schema = "public",
            .table = "messages",
            .filter = "chat_id=eq." + ticketId_},
           [this](const RealtimeChange& change) {
             // The filter names the ticket and not the sender, so messages sent from this panel
             // come through here too, beside the answer to their own insert. The result of add()
             // decides whether anything is drawn again.
             std::string body = change.newRow.dump();
             auto row = decodeAnswer<Message>(body);
             if (row && log_.add(std::move(row).value())) invalidate();
           })
      // Messages written while the connection was down are read once it is back.
      .subscribe(onRejoined([this] { spawn(loadMessages(/*merge=*/true)); }));
  statusChannel_ = app_.backend.channel("chat_status:" + ticketId_);
  statusChannel_
      ->on(
          {.event = "UPDATE", .schema = "public", .table = "chats", .filter = "id=eq." + ticketId_},
          [this](const RealtimeChange& change) {
            // An update without a text status leaves the shown one as it is.
            auto status = change.newRow.find("status");
            if (status != change.newRow.end() && status->is_string())
              status_.set(status->get<std::string>());
          })
      .subscribe(onRejoined([this] { spawn(readTicket()); }));
}

void TicketChat::send() {
  auto text = trimmed(draft_.peek());
  // A draft of nothing but blanks is not sent and stays in the field.
  if (text.empty() || userId_.empty()) return;
  auto quoted = replyingTo_.peek();
  // Text and quote are taken out and cleared before the request starts, so the next message can be
  // typed while this one is under way.
  draft_.set("");
  replyingTo_.set(std::nullopt);
  spawn(sendNow(std::move(text), std::move(quoted)));
}

Task<void> TicketChat::sendNow(std::string text, std::optional<std::string> quoted) {
  // The message is shown at once under a temporary identity. The text is copied into it, because
  // the insert, a failed send and the owner's notification need it again.
  Message provisional;
  provisional.chat_id = ticketId_;
  provisional.sender_id = userId_;
  provisional.message = text;
  provisional.reply_to_id = quoted;
  provisional.created_at = format::formatInstant(format::nowInstant());
  auto temp = log_.addProvisional(std::move(provisional), millisecondsNow());
  invalidate();
  auto stored = co_await app_.backend.from("messages")
                    .insert(messageInsert(ticketId_, userId_, text, quoted))
                    .select()
                    .single()
                    .as<Message>();
  if (!stored) {
    // The provisional row is removed before the alert, so the log does not show an unsent message
    // while the alert waits to be dismissed.
    log_.drop(temp);
    invalidate();
    // What was typed comes back, unless something new was typed meanwhile.
    if (draft_.peek().empty()) draft_.set(text);
    replyingTo_.set(quoted);
    co_await ui().alert("Error: Failed to send message");
    co_return;
  }
  // The stored row takes the place of the provisional one, found by its temporary identity.
  log_.confirm(temp, std::move(stored).value());
  invalidate();
  // Reached once the reply is stored. A student's message notifies nobody, nor does an agent
  // writing in their own ticket. An unknown owner passes this test as well and is reported by
  // notifyOwner().
  if (isAgent() && ownerId_ != userId_) co_await notifyOwner(std::move(text));
}

// The owner hears of the answer. The agent is told when the owner could not
// be: the reply itself is stored either way.
Task<void> TicketChat::notifyOwner(std::string text) {
  // Without an owner id the notification could not be addressed, so no insert is tried.
  if (ownerId_.empty()) {
    std::fprintf(stderr, "Error notifying the ticket's owner: ticket %s has no known owner\n",
                 ticketId_.c_str());
    toast_.raise("The student could not be notified of this reply.");
    co_return;
  }
  auto notified = co_await app_.backend.from("notifications")
                      .insert(replyNotification(ownerId_, ticketId_, text));
  if (!notified) {
    std::fprintf(stderr, "Error notifying the ticket's owner: %s\n",
                 notified.error().message.c_str());
    toast_.raise("The student could not be notified of this reply.");
  }
}

Task<void> TicketChat::setStatus(std::string status) {
  // Closing asks first; reopening goes straight to the update.
  if (status == "closed") {
    const bool sure = co_await ui().confirm("Are you sure you want to close this support ticket?");
    if (!sure) co_return;
  }
  auto updated =
      co_await app_.backend.from("chats").update(statusChange(status)).eq("id", ticketId_);
  // Set from the answer without waiting for the status channel. After a failed update the panel
  // keeps showing the old status.
  if (updated) status_.set(status);
}

void TicketChat::replyTo(const std::string& messageId) {
  replyingTo_.set(messageId);
}

void TicketChat::openLink(const std::string& href) {
  ui().openExternal(href);
}

// Built for each drawing from the current owner and name, which may arrive after the panel is
// first shown. It carries a pointer to this chat for the row actions, so it must not outlive the
// chat.
RowContext TicketChat::rowContext(bool open) {
  return RowContext{.userId = userId_,
                    .ownerId = ownerId_,
                    .ownerName = ownerName_,
                    .quotes = true,
                    .canReply = open,
                    .actions = this};
}

Element TicketChat::header(bool open) {
  bool searching = searchShown_();
  auto right = div().cls("tc-header-actions");
  right.add(button()
                .cls("icon-button")
                .attr("aria-label", searching ? "Close search" : "Search messages")
                .onClick([this] {
                  // Read at the click and not captured from the drawing.
                  bool show = !searchShown_.peek();
                  searchShown_.set(show);
                  // messages() passes the search text on even while the field is hidden, so text
                  // left behind would go on affecting the list.
                  if (!show) search_.set("");
                })
                .add(icon(searching ? Icon::X : Icon::Search, 18)));
  if (open) {
    // Both buttons start the same closing; the agent gets it as text, the student as a lock icon.
    if (isAgent()) {
      right.add(button()
                    .cls("tc-close-ticket")
                    .onClick([this] { spawn(setStatus("closed")); })
                    .text("Close Ticket"));
    } else {
      right.add(button()
                    .cls("icon-button tc-lock")
                    .attr("aria-label", "Close ticket")
                    .attr("title", "Close ticket")
                    .onClick([this] { spawn(setStatus("closed")); })
                    .add(icon(Icon::Lock, 18)));
    }
  }
  return el("header")
      .cls("tc-header")
      .add(button()
               .cls("icon-button")
               .attr("aria-label", "Show or hide conversations")
               .onClick([this] { host_->toggleList(); })
               .add(icon(Icon::Menu, 18)),
           div()
               .cls("tc-titles")
               .add(h2().cls("tc-title").text(ownerName_.empty() ? "Support Ticket" : ownerName_),
                    span().cls("tc-subtitle").text("Ticket: #" + shortTicketId(ticketId_))),
           std::move(right));
}

Element TicketChat::messages(bool open) {
  auto list = div().cls("tc-messages");
  if (loading_()) {
    return list.add(
        div()
            .cls("tc-spinner")
            .add(div().cls("spinner").attr("role", "status").attr("aria-label", "Loading")));
  }
  // The search text is lower-cased here, before it is handed to the list.
  auto rows = list_.draw(log_, rowContext(open), format::lowerCase(search_()));
  // The list scrolls in reverse (see the style sheet): the newest message is
  // in view from the start and stays there as rows arrive.
  return list.add(std::move(rows));
}

Element TicketChat::replyBar() {
  const auto& quotedId = replyingTo_();
  if (!quotedId) return nothing();
  // A quoted message that is not in the log, for instance while messages are still loading, shows
  // no bar, though replyingTo_ keeps its id.
  const auto* quoted = log_.find(*quotedId);
  if (!quoted) return nothing();
  // The context can be built as open because the footer draws this bar for open tickets alone.
  return div()
      .cls("tc-reply-bar")
      .add(div()
               .cls("tc-reply-text")
               .add(span()
                        .cls("tc-reply-name")
                        .text("Replying to " + quoteAuthor(rowContext(true), *quoted, "Yourself")),
                    span()
                        .cls("tc-reply-quote")
                        .attr("dir", "auto")
                        .text(quoted->message.value_or(""))),
           button()
               .cls("icon-button")
               .attr("aria-label", "Cancel reply")
               .onClick([this] { replyingTo_.set(std::nullopt); })
               .add(icon(Icon::X, 16)));
}

Element TicketChat::footer(bool open) {
  // The composer gives way to a note, but draft_ belongs to this chat and not to the composer, so
  // unsent text is there again after a reopening.
  if (!open) {
    auto closed = div()
                      .cls("tc-closed")
                      .add(div()
                               .cls("tc-closed-note")
                               .add(icon(Icon::Lock, 16), span().text("This ticket is closed")));
    // An agent can reopen the ticket; a student is offered a new one, which the host creates and
    // selects.
    if (isAgent()) {
      closed.add(button()
                     .cls("tc-reopen")
                     .onClick([this] { spawn(setStatus("open")); })
                     .text("Reopen Ticket"));
    } else {
      closed.add(button().cls("tc-new").onClick([this] { host_->newTicket(); }).text("New Ticket"));
    }
    return closed;
  }
  // The composer works on draft_ through the pointer, and send() reads the text from there, so the
  // callback needs no argument.
  return div()
      .cls("tc-footer")
      .add(replyBar(), component<Composer>(&draft_, std::function<void()>([this] { send(); })));
}

Element TicketChat::render() {
  // Any status other than "closed" counts as open, an unfamiliar one included.
  bool open = status_() != "closed";
  auto searchBar =
      searchShown_()
          ? div()
                .cls("tc-search")
                .add(input("search")
                         .attr("placeholder", "Search messages...")
                         .attr("aria-label", "Search messages")
                         .attr("autofocus", "")
                         .value(search_())
                         .onInput([this](const std::string& text) { search_.set(text); }))
          : nothing();
  return div()
      .cls("tc-panel")
      .add(header(open), std::move(searchBar), messages(open), footer(open), toast_.element());
}

}  // namespace kestrova
