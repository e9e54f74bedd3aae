/*
 * Runs a support conversation on a ticket it creates for itself. mounted() takes the optional
 * first message from the route state and spawns open(), which inserts the ticket, subscribes to
 * changes, reads the messages and then sends what is waiting. Rows reach log_ by three ways: reads
 * of the table, live changes and the student's own sends, which appear before the backend has
 * stored them. Because log_ is not a Field, code that alters it must call invalidate() to have the
 * screen redrawn. An empty ticketId_ means that no ticket exists yet, and sending and refreshing
 * both check for it.
 */
#include "frontend/screens/support/ChatScreen.h"

#include <cstdio>

#include "frontend/backend/Rejoined.h"
#include "frontend/format/Instant.h"
#include "frontend/runtime/Router.h"
#include "frontend/runtime/Ui.h"
#include "frontend/screens/support/Composer.h"
#include "frontend/screens/support/TypedText.h"
#include "frontend/stores/SessionStore.h"
#include "frontend/widgets/Icon.h"
#include "frontend/widgets/PageHeader.h"

namespace kestrova {
namespace {

constexpr OrderOptions kOldestFirst{.ascending = true};

Json ticketRow(const std::string& userId) {
  return Json{{"user_id", userId}};
}

Json messageInsert(const std::string& ticketId, const std::string& senderId,
                   const std::string& text) {
  return Json{{"chat_id", ticketId}, {"sender_id", senderId}, {"message", text}};
}

}  // namespace

ChatScreen::ChatScreen(AppContext app) : app_(app) {}

void ChatScreen::mounted() {
  const auto& user = app_.session.user.peek();
  if (!user) return;
  userId_ = user->id;
  const auto& state = router().current().state;
  std::string initial;
  bool autoSend = false;
  // The state may be something other than an object, and value() throws on such JSON, so both
  // members are read only inside this test. An initialMessage that is not a string is ignored.
  if (state.is_object()) {
    if (state.contains("initialMessage") && state["initialMessage"].is_string()) {
      initial = state["initialMessage"].get<std::string>();
    }
    autoSend = state.value("autoSend", false);
  }
  // Every opening starts a ticket of its own (the callers always ask for a
  // new one), so a request is never written into an older conversation.
  spawn(open(std::move(initial), autoSend));
}

void ChatScreen::unmounted() {
  // channel_ is still null when the screen closes before its ticket was created, or when that
  // failed.
  if (channel_) app_.backend.removeChannel(channel_);
}

Task<void> ChatScreen::open(std::string initialMessage, bool autoSend) {
  loading_.set(true);
  auto ticket =
      co_await app_.backend.from("chats").insert(ticketRow(userId_)).select().single().as<Chat>();
  // On failure ticketId_ stays empty: refresh() then does nothing, and send() keeps the text in
  // the draft.
  if (!ticket) {
    std::fprintf(stderr, "Error initializing chat: %s\n", ticket.error().message.c_str());
    loading_.set(false);
    co_return;
  }
  // Must be set before the next two calls: listen() names the channel by it, and changed() and
  // fetchMessages() use it to pick this ticket's messages.
  ticketId_ = ticket.value().id;
  listen();
  co_await fetchMessages(/*merge=*/false);
  loading_.set(false);
  // Awaited, so the request is stored before a message the student typed while the ticket was
  // being opened. loading_ is already false here, so the list can show the message at once.
  if (autoSend && !trimmed(initialMessage).empty()) co_await sendNow(trimmed(initialMessage));
  // Sends the draft as it stands now, including anything typed after Enter was pressed.
  if (sendWhenOpen_) send();
}

Task<bool> ChatScreen::fetchMessages(bool merge) {
  auto rows = co_await app_.backend.from("messages")
                  .select("*")
                  .eq("chat_id", ticketId_)
                  .order("created_at", kOldestFirst)
                  .as<std::vector<Message>>();
  if (!rows) {
    std::fprintf(stderr, "Error fetching messages: %s\n", rows.error().message.c_str());
    co_return false;
  }
  // Merging is for the read after a reconnect, when the log already holds a conversation. The
  // first read and the refresh button load the rows afresh.
  if (merge) {
    log_.merge(std::move(rows).value());
  } else {
    log_.load(std::move(rows).value());
  }
  invalidate();
  co_return true;
}

Task<void> ChatScreen::refresh() {
  // The flag is set before the request starts, so a second press while one is running ends here.
  if (ticketId_.empty() || refreshing_.peek()) co_return;
  refreshing_.set(true);
  co_await fetchMessages(/*merge=*/false);
  refreshing_.set(false);
}

void ChatScreen::listen() {
  channel_ = app_.backend.channel("chat:" + ticketId_);
  channel_
      ->on({.event = "*", .schema = "public", .table = "messages", .filter = ""},
           [this](const RealtimeChange& change) { changed(change); })
      // Messages written while the connection was down are read once it is back.
      .subscribe(onRejoined([this] {
        // The lambda captures nothing and gets the screen as a parameter on purpose. A coroutine
        // copies its parameters into its own frame, whereas captures stay in the lambda object,
        // which is gone by the time the task resumes.
        spawn([](ChatScreen* self) -> Task<void> {
          co_await self->fetchMessages(/*merge=*/true);
        }(this));
      }));
}

// The channel hears every message of every ticket the user may read; only
// this ticket's are taken.
void ChatScreen::changed(const RealtimeChange& change) {
  // A deletion is handled by its old row, of which only the id is used. No ticket is compared: the
  // log is asked to remove that id, and the screen is redrawn only if it reports that it did.
  if (change.eventType == "DELETE") {
    auto id = change.oldRow.find("id");
    if (id != change.oldRow.end() && id->is_string() && log_.remove(id->get<std::string>()))
      invalidate();
    return;
  }
  std::string body = change.newRow.dump();
  auto row = decodeAnswer<Message>(body);
  // Rows that cannot be decoded are dropped. A row without a chat_id compares as an empty string
  // and so does not match this ticket.
  if (!row || row.value().chat_id.value_or("") != ticketId_) return;
  // Any event other than an insert or a deletion is taken as a new version of a row. The log's
  // answer decides whether a redraw is needed.
  bool shown = change.eventType == "INSERT" ? log_.add(std::move(row).value())
                                            : log_.replace(std::move(row).value());
  if (shown) invalidate();
}

void ChatScreen::send() {
  auto text = trimmed(draft_.peek());
  if (text.empty()) return;
  // The draft is left in place and only the wish to send is noted; open() calls this method again
  // once the ticket exists.
  if (ticketId_.empty()) {
    sendWhenOpen_ = true;
    return;
  }
  draft_.set("");
  spawn(sendNow(std::move(text)));
}

// Shows the message first and stores it second. The provisional row carries this device's time,
// and temp identifies it afterwards: confirm() exchanges it for the stored row, drop() takes it
// out if the insert fails. The text is kept in its own variable so that a failed send can return
// it to the draft.
Task<void> ChatScreen::sendNow(std::string text) {
  if (ticketId_.empty()) co_return;
  Message provisional;
  provisional.chat_id = ticketId_;
  provisional.sender_id = userId_;
  provisional.message = text;
  provisional.created_at = format::formatInstant(format::nowInstant());
  auto temp =
      log_.addProvisional(std::move(provisional), format::nowInstant().time_since_epoch().count());
  invalidate();
  auto stored = co_await app_.backend.from("messages")
                    .insert(messageInsert(ticketId_, userId_, text))
                    .select()
                    .single()
                    .as<Message>();
  if (!stored) {
    std::fprintf(stderr, "Error sending message: %s\n", stored.error().message.c_str());
    log_.drop(temp);
    invalidate();
    // What was typed comes back, unless something new was typed meanwhile.
    if (draft_.peek().empty()) draft_.set(text);
    co_return;
  }
  log_.confirm(temp, std::move(stored).value());
  invalidate();
  showTyping();
}

// The indicator follows a sent message and is ended by a timer alone; no incoming change starts or
// stops it. The earlier timer must be cancelled: with kTypingTime at 3000, a second message sent
// 2000 after the first would otherwise lose its indicator after 1000.
void ChatScreen::showTyping() {
  typing_.set(true);
  cancelTimer(typingTimer_);
  typingTimer_ = after(kTypingTime, [this] { typing_.set(false); });
}

// Called by the message list, which receives this screen as its actions in render().
void ChatScreen::openLink(const std::string& href) {
  ui().openExternal(href);
}

Element ChatScreen::render() {
  bool refreshing = refreshing_();
  auto refreshButton = button()
                           .cls("icon-button")
                           .cls("faded", refreshing)
                           .attr("aria-label", "Refresh")
                           .onClick([this] { spawn(refresh()); })
                           .add(icon(Icon::RotateCw, 18));
  if (refreshing) refreshButton.attr("disabled", "");
  auto list = div().cls("tc-messages");
  if (loading_()) {
    list.add(div()
                 .cls("tc-spinner")
                 .add(div().cls("spinner").attr("role", "status").attr("aria-label", "Loading")));
  } else {
    // Replies and quotes are switched off for this conversation, which is why replyTo() can be
    // empty.
    auto rows = list_.draw(log_,
                           RowContext{.userId = userId_,
                                      .ownerId = {},
                                      .ownerName = {},
                                      .quotes = false,
                                      .canReply = false,
                                      .actions = this},
                           "");
    // Added after the drawn rows, so it stands below the newest message. It has a key of its own,
    // apart from the messages.
    if (typing_()) {
      rows.add(div()
                   .key("typing")
                   .cls("msg-row other")
                   .add(div().cls("msg-bubble typing").text("Typing...")));
    }
    list.add(std::move(rows));
  }
  // The composer gets a pointer to draft_ rather than a copy, so the text that send() clears, or
  // that a failed send puts back, is the very field the composer works on.
  return div()
      .cls("chat-screen")
      .add(component<PageHeader>(app_, HeaderOptions{.title = "Support",
                                                     .showBack = true,
                                                     .rightComponent = std::move(refreshButton)}),
           std::move(list),
           div().cls("tc-footer").add(component<Composer>(&draft_, std::function<void()>([this] {
             send();
           }))));
}

}  // namespace kestrova
