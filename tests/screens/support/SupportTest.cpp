/*
 * Checks support chat from the bottom up: splitting text into links, the log that reconciles
 * provisional and stored copies of a message, and the two screens that show them. The screen tests
 * script HTTP answers through SupportWorld, mount a screen in a Harness, act on it by role or
 * text, then read back the page, the requests and the page edits. Answers have to be scripted
 * before the action that asks for them, and the page has to settle before channel joins are
 * accepted. ChatScreenTest reuses the helpers of TicketsTest with another root component and
 * numbered tickets.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>

#include "frontend/format/LowerCase.h"
#include "frontend/runtime/testing/Harness.h"
#include "frontend/screens/support/ChatScreen.h"
#include "frontend/screens/support/MessageList.h"
#include "frontend/screens/support/MessageLog.h"
#include "frontend/screens/support/MessageView.h"
#include "frontend/screens/support/SupportTicketsScreen.h"
#include "tests/screens/support/SupportWorld.h"

namespace kestrova {
namespace {

using testing::DomNode;
using testing::Harness;
using testing::SupportWorld;

// Both the class list and the name are padded with spaces, so only whole names match: "msg-row
// own" becomes " msg-row own ", which contains " msg-row " but not " msg ". An element without a
// class attribute is treated as having an empty list.
bool hasClass(const DomNode& n, std::string_view name) {
  auto* c = n.attr("class");
  std::string cls = " " + (c ? *c : std::string()) + " ";
  return cls.find(" " + std::string(name) + " ") != std::string::npos;
}

TEST(MessageLinks, AddressesBecomeLinksAndWwwGetsHttps) {
  struct Case {
    const char* text;
    std::vector<TextRun> runs;
  } cases[] = {
      {"no links here", {{"no links here", ""}}},
      {"see www.kestrova.test/help now",
       {{"see ", ""}, {"www.kestrova.test/help", "https://www.kestrova.test/help"}, {" now", ""}}},
      {"http://a.test/x?y=1\nhttps://b.test",
       {{"http://a.test/x?y=1", "http://a.test/x?y=1"},
        {"\n", ""},
        {"https://b.test", "https://b.test"}}},
      {"<a href=\"javascript:alert(1)\">x</a>", {{"<a href=\"javascript:alert(1)\">x</a>", ""}}},
      {"ftp://files.test and mailto:x@y.test", {{"ftp://files.test and mailto:x@y.test", ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitLinks(c.text), c.runs) << c.text;
}

// Builds a row with a fixed chat and sender. Tests pass an empty id for a message that is still
// being sent, since the stored row brings the id.
Message msg(const std::string& id, const std::string& text, const std::string& at) {
  Message m;
  m.id = id;
  m.chat_id = "t1";
  m.sender_id = "u1";
  m.message = text;
  m.created_at = at;
  return m;
}

// Ids in the order the log holds its entries, so comparing the result checks order and duplicates
// together.
std::vector<std::string> ids(const MessageLog& log) {
  std::vector<std::string> out;
  for (const auto& e : log.entries()) out.push_back(e->row.id);
  return out;
}

TEST(MessageLog, ASentMessageShowsOnceWhicheverAnswerComesFirst) {
  const auto at = "2026-03-05T10:00:00.000Z";
  {  // the insert answers first, then the live copy arrives
    MessageLog log;
    auto temp = log.addProvisional(msg("", "hi", at), 1000);
    // The temporary key is built from the millisecond value passed in, here 1000.
    EXPECT_EQ(temp, "temp-1000");
    log.confirm(temp, msg("m1", "hi", at));
    // add reports whether the row was new. After confirm the log already holds m1, so the live
    // copy is turned away with false.
    EXPECT_FALSE(log.add(msg("m1", "hi", at)));
    EXPECT_EQ(ids(log), std::vector<std::string>{"m1"});
    EXPECT_EQ(log.entries()[0]->key, "temp-1000");  // the row keeps its place on the page
  }
  {  // the live copy arrives first, then the insert answers
    MessageLog log;
    auto temp = log.addProvisional(msg("", "hi", at), 1000);
    // The stored row is new to the log, so add returns true although the provisional entry for the
    // same text is still there. The later confirm must then find m1 present and not leave a second
    // entry.
    EXPECT_TRUE(log.add(msg("m1", "hi", at)));
    log.confirm(temp, msg("m1", "hi", at));
    EXPECT_EQ(ids(log), std::vector<std::string>{"m1"});
  }
  {  // two sends in one millisecond, one of them failing
    MessageLog log;
    auto a = log.addProvisional(msg("", "a", at), 1000);
    auto b = log.addProvisional(msg("", "b", at), 1000);
    // The clock value alone would give both messages the same key. They have to differ, or
    // dropping the failed one could take the other with it, and confirm could not tell which entry
    // to settle.
    EXPECT_NE(a, b);
    log.drop(a);
    log.confirm(b, msg("m2", "b", at));
    EXPECT_EQ(ids(log), std::vector<std::string>{"m2"});
  }
}

// Every way the stored copy of a message being sent can come, in every order:
// at each moment the message shows exactly once, after the one before it.
TEST(MessageLog, ASentMessageShowsOnceAtEveryMomentWhateverCopyComesFirst) {
  enum Copy { Answer, Live, Reading, Merged };
  const char* names[] = {"answer", "live", "reading", "merged reading"};
  const std::vector<std::vector<Copy>> orders = {
      {Answer, Live},          {Live, Answer},
      {Reading, Answer},       {Merged, Answer},
      {Live, Reading, Answer}, {Reading, Live, Answer},
      {Merged, Live, Answer},  {Answer, Reading, Live},
      {Answer, Merged, Live},  {Live, Merged, Reading, Answer},
  };
  // An older row that must stay first through all the steps, which shows that replacing the
  // provisional entry does not move it ahead of earlier messages.
  const auto before = msg("m0", "earlier", "2026-03-05T09:59:00.000Z");
  const auto stored = msg("m1", "hi", "2026-03-05T10:00:00.000Z");
  for (const auto& order : orders) {
    // Collects the copies delivered so far, such as "live, reading, answer", so a failure names
    // the exact step at which the log went wrong.
    std::string steps;
    MessageLog log;
    log.load({before});
    // The provisional time is one second later than the stored one, as when two clocks disagree.
    // Matching the two copies therefore cannot depend on equal times.
    auto temp = log.addProvisional(msg("", "hi", "2026-03-05T10:00:01.000Z"), 1000);
    for (auto copy : order) {
      steps += std::string(steps.empty() ? "" : ", ") + names[copy];
      switch (copy) {
        case Answer:
          log.confirm(temp, stored);
          break;
        case Live:
          log.add(stored);
          break;
        case Reading:
          // A full reading goes in while the send may still be unanswered. It contains the stored
          // row, so the log must not keep a provisional entry beside it, and with load as with
          // merge the count has to stay at two.
          log.load({before, stored});
          break;
        case Merged:
          log.merge({before, stored});
          break;
      }
      // Checked inside the loop, because a message that is doubled or missing for just one step is
      // already a visible flicker. It is an ASSERT since the next lines index entries 0 and 1.
      ASSERT_EQ(log.size(), 2u) << steps;
      EXPECT_EQ(log.entries()[0]->row.id, "m0") << steps;
      // The text is compared here, not the id, because the entry may still be provisional at this
      // step. The ids are compared once the whole order has been delivered.
      EXPECT_EQ(log.entries()[1]->row.message, "hi") << steps;
    }
    EXPECT_EQ(ids(log), (std::vector<std::string>{"m0", "m1"})) << steps;
  }

  // The same text twice, the second stored copy arriving first: two rows.
  MessageLog log;
  // Text and time are the same for both sends, so nothing in a stored row tells which of the two
  // it belongs to.
  auto first = log.addProvisional(msg("", "ok", "2026-03-05T10:00:00.000Z"), 1000);
  auto second = log.addProvisional(msg("", "ok", "2026-03-05T10:00:00.000Z"), 1000);
  // m2 is new, so add returns true, yet the size stays at two: the row takes the place of one
  // provisional entry instead of becoming a third. Whichever entry it took, the two confirms below
  // have to end with m1 and m2 present once each.
  EXPECT_TRUE(log.add(msg("m2", "ok", "2026-03-05T10:00:02.000Z")));
  EXPECT_EQ(log.size(), 2u);
  log.confirm(first, msg("m1", "ok", "2026-03-05T10:00:01.000Z"));
  log.confirm(second, msg("m2", "ok", "2026-03-05T10:00:02.000Z"));
  EXPECT_EQ(log.size(), 2u);
  EXPECT_TRUE(log.contains("m1") && log.contains("m2"));
}

TEST(MessageLog, MessagesReadAgainFillTheGapsInTimeOrder) {
  MessageLog log;
  log.load(
      {msg("m1", "a", "2026-03-05T10:00:00.000Z"), msg("m4", "d", "2026-03-05T10:04:00.000Z")});
  // The log starts with m1 and m4 and the reading brings all four, so m2 and m3 have to land
  // between them and not at the end. The times come in three spellings: with milliseconds and Z,
  // without a fraction, and with one decimal and an offset.
  EXPECT_TRUE(log.merge(
      {msg("m1", "a", "2026-03-05T10:00:00.000Z"), msg("m2", "b", "2026-03-05T10:02:00+00:00"),
       msg("m3", "c", "2026-03-05T10:03:00.5+00:00"), msg("m4", "d", "2026-03-05T10:04:00.000Z")}));
  EXPECT_EQ(ids(log), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
  // merge returns whether it changed anything. A row the log already has gives false.
  EXPECT_FALSE(log.merge({msg("m2", "b", "2026-03-05T10:02:00+00:00")}));
}

// A ticket row as the service sends it. The owner's own row goes under "users" and is left out,
// not set to null, when no user is given, as in the answers to an insert and the live changes
// below.
Json chat(const std::string& id, const std::string& owner, const std::string& status,
          Json user = nullptr) {
  Json row{{"id", id},
           {"user_id", owner},
           {"status", status},
           {"created_at", "2026-03-05T09:30:00.000Z"}};
  if (!user.is_null()) row["users"] = user;
  return row;
}

Json person(const std::string& id, const std::string& name) {
  return Json{
      {"id", id}, {"name", name}, {"profile_image", nullptr}, {"email", id + "@example.test"}};
}

// The chat_id is spelled out and has to equal kTicket, or these rows would belong to a ticket
// other than the one openTicketAs opens. A null replyTo gives a null reply_to_id, meaning no
// quote.
Json message(const std::string& id, const std::string& sender, const std::string& text,
             const std::string& at = "2026-03-05T10:00:00.000Z", Json replyTo = nullptr) {
  return Json{{"id", id},        {"chat_id", "t1aaaaaaaa-1"}, {"sender_id", sender},
              {"message", text}, {"reply_to_id", replyTo},    {"created_at", at}};
}

// Longer than eight characters on purpose of the labels, which show only the first eight: here
// "t1aaaaaa".
const std::string kTicket = "t1aaaaaaaa-1";

// The support tickets screen over a scripted service: student u1 (Ana) owns
// ticket t1; agents have the role "admin".
class TicketsTest : public ::testing::Test {
 protected:
  // Answers the reading of the ticket list. This pattern is also the beginning of the one in
  // serveTicket, so where a test sets both, the list is set first and the more specific one after
  // it.
  void serveTickets(Json rows) {
    live.world.http->on("GET", "/rest/v1/chats?select=", 200, rows.dump());
  }
  // Answers the reading of one ticket's own row, as a single object and not an array. It is
  // separate from the list so that a test can let one reading fail while the other works.
  void serveTicket(const std::string& status, const std::string& owner = "u1") {
    live.world.http->on("GET", "/rest/v1/chats?select=id", 200,
                        Json{{"id", kTicket}, {"status", status}, {"user_id", owner}}.dump());
  }
  void serveMessages(Json rows) {
    live.world.http->on("GET", "/rest/v1/messages", 200, rows.dump());
  }

  // Signs in, mounts the screen and brings its channels up. The state is put on the current
  // history entry before the first settle, so a chatId is there when the screen starts its work.
  // Joins are accepted between the two settles: the first lets the screen ask for its channels,
  // the second lets it act on the acceptance.
  void open(const std::string& user, const std::string& role, Json state = nullptr) {
    live.signIn(user, role, user == "u1" ? "Ana Student" : "Sam Agent");
    h = std::make_unique<Harness>(std::make_unique<SupportTicketsScreen>(live.world.app()),
                                  "/supporttickets");
    if (!state.is_null()) h->router().navigate("/supporttickets", state, /*replace=*/true);
    h->settle();
    live.acceptJoins();
    h->settle();
  }
  // The ticket belongs to u1 whoever opens it, so an agent always looks at somebody else's ticket
  // here. The status goes into both the list and the ticket's own row to keep the two readings in
  // agreement. Callers script the messages beforehand.
  void openTicketAs(const std::string& user, const std::string& role,
                    const std::string& status = "open") {
    serveTickets(Json::array({chat(kTicket, "u1", status, person("u1", "Ana Student"))}));
    serveTicket(status);
    open(user, role, Json{{"chatId", kTicket}});
  }

  // The texts of the elements of class `name` that are not hidden.
  std::vector<std::string> shown(std::string_view name) {
    // Walks up the parents because a text counts as hidden when a container around it is hidden,
    // not only when it carries the attribute itself. Only the presence of the attribute matters,
    // not its value.
    auto hidden = [](const DomNode* n) {
      for (; n; n = n->parent) {
        if (n->attr("hidden")) return true;
      }
      return false;
    };
    std::vector<std::string> texts;
    for (auto* n : h->findAll([&](const DomNode& n) { return hasClass(n, name); })) {
      if (!hidden(n)) texts.push_back(n->textContent());
    }
    return texts;
  }
  std::vector<std::string> shownMessages() { return shown("msg-text"); }
  // A quote's text is the sender's name directly followed by the quoted message, so expected
  // values read like "YouPayment failed".
  std::vector<std::string> shownQuotes() { return shown("msg-quote"); }
  // Some tests call this for its lookup alone, to check that the composer is on the page. Absence
  // is checked with findAllByRole instead, which can return an empty list.
  DomNode& field() { return h->getByRole("textbox", "Message"); }
  void type(const std::string& text) { h->input(field(), text); }
  void sendTyped() {
    // Submits the first form on the page, which therefore has to be the composer's. There must be
    // one, since front() on an empty list is undefined.
    h->submit(*h->findAll([](const DomNode& n) { return n.tag == "form"; }).front());
  }
  // Messages and tickets are read and written under the same path, so the readings are filtered
  // out by method. The requests keep their order, and tests use back() for the latest one.
  std::vector<HttpRequest> posts(const std::string& table) {
    auto all = live.world.http->requestsTo("/rest/v1/" + table);
    std::erase_if(all, [](const HttpRequest& r) { return r.method != "POST"; });
    return all;
  }

  // Declared before the harness because members are destroyed in reverse order: the screen goes
  // first, while the world it was built on still exists.
  SupportWorld live;
  std::unique_ptr<Harness> h;
};

TEST_F(TicketsTest, StudentsReadTheirOwnTicketsAgentsEverybodys) {
  serveTickets(Json::array());
  open("u1", "student");
  auto url = live.world.http->requestsTo("/rest/v1/chats")[0].url;
  // The restriction to the student's own tickets is part of the query, so the service does the
  // filtering and not the page. The text "users" in the next check does not occur in "user_id", so
  // it shows that the owner's row is asked for too.
  EXPECT_NE(url.find("user_id=eq.u1"), std::string::npos) << url;
  EXPECT_NE(url.find("users"), std::string::npos) << url;
  EXPECT_NE(url.find("order=created_at.desc"), std::string::npos) << url;
  EXPECT_EQ(live.joinedChannels(), std::vector<std::string>{"support_chats_changes_u1"});
  h->getByText("No conversations found");
  h->getByText("Select a ticket to view messages");
  h.reset();

  // Without clearing, index 0 below would still be the student's request and the check would say
  // nothing about the agent's.
  live.world.http->clearRequests();
  open("a1", "admin");
  url = live.world.http->requestsTo("/rest/v1/chats")[0].url;
  EXPECT_EQ(url.find("user_id=eq."), std::string::npos) << url;
}

// groupTickets is called directly with plain rows, without mounting a screen. Tickets 0, 2 and 3
// belong to u1 and ticket 1 to u2, which has no user row and so falls under "Unknown User".
TEST_F(TicketsTest, GroupsByOwnerFiltersByTabAndSearch) {
  std::vector<Chat> tickets(4);
  auto make = [](Chat& c, std::string id, std::string owner, std::string status,
                 std::optional<std::string> name) {
    c.id = std::move(id);
    c.user_id = std::move(owner);
    c.status = std::move(status);
    if (name) {
      c.users = UserRow{};
      c.users->name = *name;
    }
  };
  make(tickets[0], "abc12345-x", "u1", "open", "Ana Student");
  make(tickets[1], "def67890-y", "u2", "open", std::nullopt);
  make(tickets[2], "abd00000-z", "u1", "closed", "Ana Student");
  make(tickets[3], "fff11111-w", "u1", "open", "Ana Student");
  struct Case {
    const char* search;
    const char* tab;
    std::vector<std::pair<std::string, std::size_t>> groups;  // name, tickets
  } cases[] = {
      {"", "open", {{"Ana Student", 2}, {"Unknown User", 1}}},
      {"", "closed", {{"Ana Student", 1}}},
      {"DEF6", "open", {{"Unknown User", 1}}},  // part of the id, whatever the owner
      {"ana", "open", {{"Ana Student", 2}}},
      {"nobody", "open", {}},
  };
  // With no search and the open tab, tickets 0 and 3 give Ana two and ticket 1 gives the unknown
  // user one, while the closed tab leaves only ticket 2. "DEF6" finds def67890-y by its id and
  // "ana" finds the owner's name, both regardless of case. A group left without tickets is not
  // listed at all.
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::size_t>> got;
    for (const auto& g : SupportTicketsScreen::groupTickets(tickets, c.search, c.tab)) {
      got.emplace_back(g.name, g.tickets.size());
    }
    EXPECT_EQ(got, c.groups) << c.search << " / " << c.tab;
  }
}

TEST_F(TicketsTest, NewChatCreatesSelectsAndReloads) {
  serveTickets(Json::array());
  live.world.http->on("POST", "/rest/v1/chats", 201, chat("newticket-1", "u1", "open").dump());
  serveMessages(Json::array());
  open("u1", "student");
  live.world.http->clearRequests();
  // The answers are swapped after the screen has opened with an empty list and before the click,
  // so the new ticket can only reach the list through a second reading.
  serveTickets(Json::array({chat("newticket-1", "u1", "open", person("u1", "Ana Student"))}));
  serveTicket("open");
  h->click(h->getByText("New Chat"));
  auto created = posts("chats");
  ASSERT_EQ(created.size(), 1u);
  // Bodies are compared as parsed JSON, so the order of keys does not matter but an extra or
  // missing key fails.
  EXPECT_EQ(Json::parse(created[0].body), (Json{{"user_id", "u1"}, {"status", "open"}}));
  // Two places on the page name the selected ticket, told apart by the colon. Both cut the id
  // "newticket-1" to its first eight characters.
  h->getByText("Ticket: #newticke");
  h->getByText("Ticket #newticke");
}

TEST_F(TicketsTest, ClosedTicketOffersANewOneToStudentsAndReopeningToAgents) {
  serveMessages(Json::array());
  openTicketAs("u1", "student", "closed");
  h->getByText("This ticket is closed");
  // A closed ticket has no message field at all, so a student can neither write nor reopen and is
  // offered a new ticket instead.
  EXPECT_TRUE(h->findAllByRole("textbox", "Message").empty());
  EXPECT_EQ(h->findByText("Reopen Ticket"), nullptr);
  h->getByText("New Ticket");
  h.reset();

  live.world.http->on("PATCH", "/rest/v1/chats", 204, "");
  openTicketAs("a1", "admin", "closed");
  h->click(h->getByText("Reopen Ticket"));
  // The id filter in the address is what limits the change to this one ticket, and the body
  // carries the status alone.
  auto patches = live.world.http->requestsTo("/rest/v1/chats?id=eq." + kTicket);
  ASSERT_EQ(patches.size(), 1u);
  EXPECT_EQ(Json::parse(patches[0].body), (Json{{"status", "open"}}));
  EXPECT_TRUE(h->confirms.empty());  // reopening asks nothing
  // The scripted readings still say "closed", so the composer comes back because the change
  // succeeded and not because the ticket was read again.
  field();
}

TEST_F(TicketsTest, ClosingAsksFirstAndTheOtherSideSeesItLive) {
  serveMessages(Json::array());
  live.world.http->on("PATCH", "/rest/v1/chats", 204, "");
  openTicketAs("u1", "student");
  // Scripts a "no" to the coming question. The ticket then has to stay open, which the field
  // lookup below confirms.
  h->confirmAnswers = {false};
  h->click(h->getByRole("button", "Close ticket"));
  EXPECT_EQ(h->confirms,
            std::vector<std::string>{"Are you sure you want to close this support ticket?"});
  EXPECT_TRUE(live.world.http->requestsTo("PATCH").empty());
  field();

  // The agent closes it elsewhere: the footer locks without a reload.
  live.change("chat_status:" + kTicket, "chats", "UPDATE", chat(kTicket, "u1", "closed"),
              Json{{"id", kTicket}});
  // The live change is only handled once the page settles. Nothing was read again, and the student
  // who had declined to close now sees the closed footer.
  h->settle();
  h->getByText("This ticket is closed");
}

TEST_F(TicketsTest, ReplyQuotesAMessageAndAgentsRepliesNotifyTheOwner) {
  serveMessages(Json::array({message("m1", "u1", "My video does not play")}));
  live.world.http->on(
      "POST", "/rest/v1/messages", 201,
      message("m2", "a1", "Try again now", "2026-03-05T10:05:00.000Z", "m1").dump());
  live.world.http->on("POST", "/rest/v1/notifications", 201, "");
  openTicketAs("a1", "admin");
  h->click(h->getByRole("button", "Reply"));
  h->getByText("Replying to Ana Student");
  // The spaces around the text are there to be trimmed: the request body, the page and the
  // notification all have to carry "Try again now".
  type("  Try again now ");
  sendTyped();

  auto sent = posts("messages");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Json::parse(sent[0].body), (Json{{"chat_id", kTicket},
                                             {"sender_id", "a1"},
                                             {"message", "Try again now"},
                                             {"reply_to_id", "m1"}}));
  EXPECT_EQ(shownMessages(), (std::vector<std::string>{"My video does not play", "Try again now"}));
  // After a successful send both the field and the reply bar are cleared, so the next message does
  // not quote m1 by accident.
  EXPECT_EQ(field().value(), "");
  EXPECT_EQ(h->findByText("Replying to Ana Student"), nullptr);
  auto notes = posts("notifications");
  ASSERT_EQ(notes.size(), 1u);
  // The notification goes to the ticket's owner, u1, and not to the sender, a1. Its chat_id is
  // what lets it lead back to this ticket.
  EXPECT_EQ(Json::parse(notes[0].body), (Json{{"title", "Support Reply"},
                                              {"message", "Try again now"},
                                              {"type", "chat_reply"},
                                              {"user_id", "u1"},
                                              {"chat_id", kTicket}}));
  // The reply shows its quote.
  EXPECT_EQ(shownQuotes(), std::vector<std::string>{"Ana StudentMy video does not play"});
}

// The owner to notify can come from the ticket's own row or from the list already on the page. The
// cases fail the first reading in two ways, 500 and 406, and the notification must still reach u1.
// Only a refused notification is reported to the agent, while the reply itself stands.
TEST_F(TicketsTest, AnAgentsReplyNotifiesTheOwnerTheListNamesAndSaysWhenItCouldNot) {
  struct Case {
    const char* name;
    int ticketRead;  // the status the ticket's own row is read with
    int notification;
    bool agentTold;
  } cases[] = {
      {"ticket read answered", 200, 201, false},
      {"ticket read failed: owner from the list", 500, 201, false},
      {"ticket row not there (yet): owner from the list", 406, 201, false},
      {"notification refused", 200, 403, true},
  };
  for (const auto& c : cases) {
    serveMessages(Json::array());
    serveTickets(Json::array({chat(kTicket, "u1", "open", person("u1", "Ana Student"))}));
    if (c.ticketRead == 200) {
      serveTicket("open");
    } else {
      live.world.http->on("GET", "/rest/v1/chats?select=id", c.ticketRead, R"({"message":"no"})");
    }
    live.world.http->on("POST", "/rest/v1/messages", 201, message("m2", "a1", "On it").dump());
    live.world.http->on("POST", "/rest/v1/notifications", c.notification,
                        c.notification == 201 ? "" : R"({"message":"refused"})");
    // The world is shared by the four cases, so requests of earlier ones have to be cleared for
    // the count of one notification to hold.
    live.world.http->clearRequests();
    open("a1", "admin", Json{{"chatId", kTicket}});
    type("On it");
    sendTyped();

    auto notes = posts("notifications");
    ASSERT_EQ(notes.size(), 1u) << c.name;
    EXPECT_EQ(Json::parse(notes[0].body).at("user_id"), "u1") << c.name;
    EXPECT_EQ(h->findByText("The student could not be notified of this reply.") != nullptr,
              c.agentTold)
        << c.name;
    // Removes the old screen before the next case opens one. Assigning over it in open would build
    // the new harness first, and both screens would exist for a moment.
    h.reset();
  }
}

// The sender is also the owner here, so there is no other side to notify: the message is posted
// and no notification follows.
TEST_F(TicketsTest, StudentsAndAgentsInTheirOwnTicketsNotifyNobody) {
  serveMessages(Json::array());
  live.world.http->on("POST", "/rest/v1/messages", 201, message("m2", "u1", "Hello").dump());
  openTicketAs("u1", "student");
  type("Hello");
  sendTyped();
  EXPECT_EQ(posts("messages").size(), 1u);
  EXPECT_TRUE(posts("notifications").empty());
}

TEST_F(TicketsTest, ASentMessageArrivingTwiceShowsOnce) {
  serveMessages(Json::array());
  openTicketAs("u1", "student");
  // The live copy overtakes the insert's answer.
  live.world.wire->pause();
  // The wire is paused, so this answer is held back until release while the request itself has
  // already gone out.
  live.world.http->on("POST", "/rest/v1/messages", 201, message("m9", "u1", "Hello there").dump());
  type("Hello there");
  sendTyped();
  EXPECT_EQ(shownMessages(), std::vector<std::string>{"Hello there"});  // the provisional entry
  live.insert("chat_messages:" + kTicket, "messages", message("m9", "u1", "Hello there"));
  h->settle();
  EXPECT_EQ(shownMessages(), std::vector<std::string>{"Hello there"});  // the stored row
  // Now the insert's answer comes in for a row the page already shows, and after it a second live
  // copy of the same row. Neither may add an entry.
  live.world.wire->release();
  h->settle();
  live.insert("chat_messages:" + kTicket, "messages", message("m9", "u1", "Hello there"));
  h->settle();
  EXPECT_EQ(shownMessages(), std::vector<std::string>{"Hello there"});
}

TEST_F(TicketsTest, AFailedSendRestoresTextAndQuote) {
  serveMessages(Json::array({message("m1", "u1", "First")}));
  live.world.http->on("POST", "/rest/v1/messages", 500, R"({"message":"down"})");
  openTicketAs("u1", "student");
  h->click(h->getByRole("button", "Reply"));
  type("Second");
  sendTyped();
  // This screen reports the failure in a message box and puts everything back as it was before the
  // send: the typed text, the reply bar and, with the provisional entry gone, the list of
  // messages.
  EXPECT_EQ(h->alerts, std::vector<std::string>{"Error: Failed to send message"});
  EXPECT_EQ(field().value(), "Second");
  h->getByText("Replying to Yourself");
  EXPECT_EQ(shownMessages(), std::vector<std::string>{"First"});
}

TEST_F(TicketsTest, SearchFiltersMessagesAndKeepsQuotesOfHiddenOnes) {
  // m2 quotes m1, which the search below hides, and m3 quotes a message that is not among the
  // loaded ones.
  serveMessages(
      Json::array({message("m1", "u1", "Payment failed", "2026-03-05T10:00:00.000Z"),
                   message("m2", "a1", "Which CARD did you use?", "2026-03-05T10:01:00.000Z", "m1"),
                   message("m3", "u1", "Visa", "2026-03-05T10:02:00.000Z", "gone")}));
  openTicketAs("u1", "student");
  h->click(h->getByRole("button", "Search messages"));
  h->input(h->getByRole("textbox", "Search messages"), "card");
  EXPECT_EQ(shownMessages(), std::vector<std::string>{"Which CARD did you use?"});
  // m1 does not contain "card" and is hidden, yet the reply still quotes it, so a quote must not
  // depend on the quoted row being visible.
  EXPECT_EQ(shownQuotes(), std::vector<std::string>{"YouPayment failed"});
  h->click(h->getByRole("button", "Close search"));
  EXPECT_EQ(shownMessages().size(), 3u);
  // A reply whose quoted message is not loaded shows no quote.
  EXPECT_EQ(shownQuotes().size(), 1u);
}

// The search bar and the reply bar come and go above the rows and the
// composer: the rows get no edit, and the composer's field stays the same
// page node (so the focus and the caret stay in it) with the text typed.
TEST_F(TicketsTest, SearchAndReplyBarsLeaveTheRowsAndTheComposerAlone) {
  serveMessages(Json::array({message("m1", "u1", "First"), message("m2", "a1", "Second")}));
  openTicketAs("u1", "student");
  type("Half a sentence");
  // Kept as an address and not as a value: after each step the field has to be this very node,
  // since an equal-looking replacement would lose focus and caret.
  DomNode* composer = &field();

  struct Step {
    const char* name;
    const char* button;
  } steps[] = {
      {"open search", "Search messages"},
      {"close search", "Close search"},
      {"start a reply", "Reply"},
      {"cancel the reply", "Cancel reply"},
  };
  for (const auto& step : steps) {
    std::set<std::int64_t> rowNodes;
    // Gathers the ids of a row and everything inside it, because an edit deep in a row counts as
    // touching it. It is a std::function so that the lambda can call itself by name.
    std::function<void(const DomNode&)> collect = [&](const DomNode& n) {
      rowNodes.insert(n.id);
      for (const auto& child : n.children) collect(*child);
    };
    for (auto* row : h->findAll([](const DomNode& n) { return hasClass(n, "msg-row"); })) {
      collect(*row);
    }
    // With no rows collected, the checks below would pass without testing anything.
    ASSERT_EQ(rowNodes.empty(), false) << step.name;

    const auto batches = h->batches();
    h->click(*h->findAllByRole("button", step.button).front());
    // Makes sure the click produced edits of its own. Otherwise lastEdits would still describe an
    // earlier batch.
    ASSERT_NE(h->batches(), batches) << step.name;
    for (const auto& e : h->lastEdits()) {
      EXPECT_FALSE(rowNodes.contains(e[1].get<std::int64_t>())) << step.name << ": " << e.dump();
      // An edit names its operation in e[0] and a node in e[1]. Inserts and appends name a second
      // node in e[2], so moving an existing row would show up there.
      if (e[0] == "insert" || e[0] == "append") {
        EXPECT_FALSE(rowNodes.contains(e[2].get<std::int64_t>())) << step.name << ": " << e.dump();
      }
    }
    EXPECT_EQ(&field(), composer) << step.name;
    EXPECT_EQ(field().value(), "Half a sentence") << step.name;
  }
}

// How many edits of the last batch touched a node the page already had.
std::size_t editsOfOlderNodes(const Json& batch) {
  // Ids of nodes created earlier in the same batch. For example, create 7, create 8, append 8 to
  // 7, append 7 to the existing node 3: only the last edit names a node that was there before, so
  // the result is 1.
  std::set<std::int64_t> made;
  std::size_t older = 0;
  for (const auto& e : batch) {
    if (e[0] == "element" || e[0] == "text") {
      made.insert(e[1].get<std::int64_t>());
    } else if (!made.contains(e[1].get<std::int64_t>())) {
      ++older;
    }
  }
  return older;
}

// Longer than two chunks of rows: whatever happens, the page shows what the
// messages and the search say, and an arriving message touches nothing else.
TEST_F(TicketsTest, ALongConversationStaysRightAsMessagesArriveAndSearchesChange) {
  // Derived from the chunk size so that the rows spill 50 into a third chunk even if that size
  // changes.
  const int count = 2 * static_cast<int>(MessageList::kChunkSize) + 50;
  // One second per message, with minutes and seconds padded to two digits: 250 gives 10:04:10, as
  // 250 / 60 is 4 and the remainder is 10. This holds up to 3599, where the minutes reach 59.
  auto at = [](int i) {
    char text[40];
    std::snprintf(text, sizeof text, "2026-03-05T10:%02d:%02d.000Z", i / 60, i % 60);
    return std::string(text);
  };
  std::vector<std::string> texts;
  Json rows = Json::array();
  for (int i = 0; i < count; ++i) {
    texts.push_back("Note " + std::to_string(i));
    // Replies in the first chunk and in the second; this one quotes a message not loaded yet.
    Json replyTo = i == 5 ? Json("m4") : i == count - 60 ? Json("late") : Json(nullptr);
    rows.push_back(
        message("m" + std::to_string(i), i % 2 ? "a1" : "u1", texts.back(), at(i), replyTo));
  }
  serveMessages(rows);
  openTicketAs("u1", "student");
  EXPECT_EQ(shownMessages(), texts);
  // Two rows are replies, but only one quote shows, because "late" has not been delivered yet.
  // Message 4 has an even number and so comes from u1, who is the reader and is named "You".
  EXPECT_EQ(shownQuotes(), std::vector<std::string>{"YouNote 4"});

  const std::string channel = "chat_messages:" + kTicket;
  live.insert(channel, "messages", message("m-new", "a1", "Note new", at(count)));
  h->settle();
  texts.push_back("Note new");
  EXPECT_EQ(shownMessages(), texts);
  EXPECT_EQ(editsOfOlderNodes(h->lastEdits()), 1u);  // the new row's append

  // The quoted message arrives after its reply: the reply, chunks away, shows it.
  live.insert(channel, "messages", message("late", "a1", "Late note", at(count + 1)));
  h->settle();
  texts.push_back("Late note");
  // The reply that had no quote now gets one, without being sent again. The agent who wrote it
  // appears to the student as "Support".
  EXPECT_EQ(shownQuotes(), (std::vector<std::string>{"YouNote 4", "SupportLate note"}));

  h->click(h->getByRole("button", "Search messages"));
  struct Step {
    const char* search;
    const char* arriving;  // a message delivered live before the keystroke
  } steps[] = {
      {"note 2", nullptr},  {"note 24", nullptr},       {"note 2", nullptr},
      {"NOTE 24", nullptr}, {"note 24", "Note 24 too"}, {"note 249", nullptr},
      {"late", "later"},    {"nothing", nullptr},       {"", nullptr},
  };
  int arrived = 0;
  for (const auto& step : steps) {
    // An arriving message meets the search that is still active from the step before: "Note 24
    // too" arrives under "NOTE 24", and "later" arrives under "note 249", which it does not match.
    if (step.arriving) {
      texts.push_back(step.arriving);
      ++arrived;
      live.insert(channel, "messages",
                  message("m-arrived-" + std::to_string(arrived), "a1", step.arriving,
                          at(count + 1 + arrived)));
      h->settle();
    }
    const auto batches = h->batches();
    h->input(h->getByRole("textbox", "Search messages"), step.search);
    // Rows are hidden and shown, never built again.
    if (h->batches() != batches) {
      for (const auto& e : h->lastEdits()) EXPECT_NE(e[0], "element") << step.search;
    }
    std::vector<std::string> expected;
    // The expected rows are worked out afresh from all texts at each step, independently of what
    // the page did before. An empty search is found in every text, so the last step expects the
    // whole conversation back.
    for (const auto& text : texts) {
      if (format::lowerCase(text).find(format::lowerCase(step.search)) != std::string::npos)
        expected.push_back(text);
    }
    EXPECT_EQ(shownMessages(), expected) << step.search;
  }
}

TEST_F(TicketsTest, LinksOpenOutsideTheProgram) {
  serveMessages(Json::array({message("m1", "a1", "Read www.kestrova.test/faq first")}));
  openTicketAs("u1", "student");
  auto links = h->findAllByRole("link");
  ASSERT_EQ(links.size(), 2u);  // in the text, and again on a line of its own
  EXPECT_EQ(*links[0]->attr("href"), "https://www.kestrova.test/faq");
  EXPECT_EQ(links[0]->textContent(), "www.kestrova.test/faq");
  // Clicks the second of the two links. The address has to be handed to the platform as an "open"
  // call, and the router must stay on this screen.
  h->click(*links[1]);
  auto opened = h->callsNamed("open");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["args"]["url"], "https://www.kestrova.test/faq");
  EXPECT_EQ(h->router().current().path, "/supporttickets");
}

TEST_F(TicketsTest, HostileOrUnusualTextIsStoredAndShownAsText) {
  // Three texts that could break the page in different ways: a very long one without spaces, one
  // that looks like markup, and right-to-left scripts mixed with an emoji made of two code points.
  const std::string longText(20000, 'x');
  const std::string html = "<img src=x onerror=alert(1)><script>alert('hi')</script>";
  const std::string rtl = "مرحبا بالعالم 👋🏽 שלום";
  serveMessages(Json::array());
  openTicketAs("u1", "student");
  for (const auto& text : {longText, html, rtl}) {
    // The byte length serves as the id, so the three texts need different lengths, or one would be
    // taken for a copy of another.
    live.world.http->on("POST", "/rest/v1/messages", 201,
                        message("m-" + std::to_string(text.size()), "u1", text).dump());
    type(text);
    sendTyped();
    EXPECT_EQ(Json::parse(posts("messages").back().body)["message"], text);
  }
  EXPECT_EQ(shownMessages(), (std::vector<std::string>{longText, html, rtl}));
  // Text goes in as text: no edit ever carried markup.
  for (auto* n : h->findAll([](const DomNode& n) { return hasClass(n, "msg-text"); })) {
    // With "auto" the direction is chosen from each message's own text, so right-to-left and
    // left-to-right messages can stand in one conversation.
    EXPECT_EQ(*n->attr("dir"), "auto");
    EXPECT_TRUE(n->html.empty());
  }
}

TEST_F(TicketsTest, AfterADroppedConnectionMissedMessagesAreFetchedOnce) {
  serveMessages(Json::array({message("m1", "u1", "one", "2026-03-05T10:00:00.000Z")}));
  openTicketAs("u1", "student");
  // After this the page knows m1 from the reading and m2 from the channel. The later reading
  // repeats both and adds m3, so only m3 may appear as new.
  live.insert("chat_messages:" + kTicket, "messages",
              message("m2", "a1", "two", "2026-03-05T10:01:00.000Z"));
  live.dropConnection();
  // Written while nobody listened.
  serveMessages(Json::array({message("m1", "u1", "one", "2026-03-05T10:00:00.000Z"),
                             message("m2", "a1", "two", "2026-03-05T10:01:00.000Z"),
                             message("m3", "a1", "three", "2026-03-05T10:02:00.000Z")}));
  // Reconnecting waits on a timer, so the clock has to move before there are new joins to accept.
  // The messages are read again after that.
  h->advance(std::chrono::seconds(1));
  live.acceptJoins();
  h->settle();
  EXPECT_EQ(shownMessages(), (std::vector<std::string>{"one", "two", "three"}));
  // m3 came in through the reading, so a late live copy of it must be recognised by its id and
  // ignored.
  live.insert("chat_messages:" + kTicket, "messages",
              message("m3", "a1", "three", "2026-03-05T10:02:00.000Z"));
  h->settle();
  EXPECT_EQ(shownMessages(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(TicketsTest, AReplyNotificationOpensItsTicketWhileTheScreenIsShown) {
  serveTickets(Json::array({chat(kTicket, "u1", "open", person("u1", "Ana Student"))}));
  serveTicket("open");
  serveMessages(Json::array());
  open("u1", "student");
  h->getByText("Select a ticket to view messages");
  // The screen is already mounted and the path does not change, only the state of the new history
  // entry. The screen therefore has to notice the chatId while running and not just when it is
  // created.
  h->router().navigate("/supporttickets", Json{{"chatId", kTicket}});
  h->settle();
  h->getByText("Ticket: #" + kTicket.substr(0, 8));
}

// ---- The chat screen ---------------------------------------------------------

// Shows the chat screen once the route leads there, as the root does; every
// new history entry makes a new screen.
class ChatRoute : public Component {
 public:
  explicit ChatRoute(AppContext app) : app_(app) {}
  Element render() override {
    if (router().current().path != "/chatdetail") return div();
    // The key follows the history position, so moving to another entry gives a different key and
    // with it a new ChatScreen, not the old one with its ticket.
    return div().add(component<ChatScreen>(app_).key(std::to_string(router().position())));
  }

 private:
  AppContext app_;
};

// Starts on another route, so no ticket is created until a test navigates to the chat. The helpers
// of the base class work here because both screens use the same class names and field label.
class ChatScreenTest : public TicketsTest {
 protected:
  ChatScreenTest() {
    live.signIn("u1");
    // Each insert gets the next number, "ticket-1", then "ticket-2", so tests can tell which
    // ticket a message went to and whether a new one was opened.
    live.world.http->on("POST", "/rest/v1/chats", [this](const HttpRequest&) {
      return ScriptedTransport::json(
          201, chat("ticket-" + std::to_string(++tickets), "u1", "open").dump());
    });
    serveMessages(Json::array());
    h = std::make_unique<Harness>(std::make_unique<ChatRoute>(live.world.app()), "/dashboard");
  }
  // Enters the chat the way a renewal request does, with a text to send at once and a demand for a
  // new ticket. Tests pass an empty text when they want just an open chat.
  void renewal(const std::string& text) {
    h->router().navigate(
        "/chatdetail",
        Json{{"initialMessage", text}, {"autoSend", true}, {"forceNewTicket", true}});
    h->settle();
    live.acceptJoins();
  }
  void answerSends(const std::string& ticket) {
    // The ticket is captured by value because the handler is called long after this function has
    // returned. The stored id is made from the text, "m-Hello" for "Hello", which lets a test
    // build the matching live row beforehand.
    live.world.http->on("POST", "/rest/v1/messages", [ticket](const HttpRequest& r) {
      auto row = Json::parse(r.body);
      return ScriptedTransport::json(201, Json{{"id", "m-" + row["message"].get<std::string>()},
                                               {"chat_id", ticket},
                                               {"sender_id", "u1"},
                                               {"message", row["message"]},
                                               {"created_at", "2026-03-05T10:00:00.000Z"}}
                                              .dump());
    });
  }
  // Also tells a test the number of the latest ticket, as long as it is read after the ticket was
  // created.
  int tickets = 0;
};

TEST_F(ChatScreenTest, ARenewalRequestOpensANewTicketSendsItsTextAndShowsTyping) {
  answerSends("ticket-1");
  renewal("  Please renew my course ");
  auto created = posts("chats");
  ASSERT_EQ(created.size(), 1u);
  // This screen sends only the owner, unlike the tickets screen, whose insert also carries a
  // status.
  EXPECT_EQ(Json::parse(created[0].body), (Json{{"user_id", "u1"}}));
  auto sent = posts("messages");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(
      Json::parse(sent[0].body),
      (Json{{"chat_id", "ticket-1"}, {"sender_id", "u1"}, {"message", "Please renew my course"}}));
  EXPECT_EQ(shownMessages(), std::vector<std::string>{"Please renew my course"});
  EXPECT_EQ(live.joinedChannels(), std::vector<std::string>{"chat:ticket-1"});
  h->getByText("Typing...");
  // Pins the typing hint to exactly three seconds: still there after 2999 ms and gone one
  // millisecond later.
  h->advance(std::chrono::milliseconds(2999));
  h->getByText("Typing...");
  h->advance(std::chrono::milliseconds(1));
  EXPECT_EQ(h->findByText("Typing..."), nullptr);

  // Another request: another ticket.
  answerSends("ticket-2");
  // Leaving the chat removes the first screen, so the second request starts with a new one and has
  // to open its own ticket. The requests are not cleared, which is why two inserts are expected in
  // total.
  h->router().back();
  h->settle();
  renewal("Renew the other one");
  EXPECT_EQ(posts("chats").size(), 2u);
  EXPECT_EQ(Json::parse(posts("messages").back().body)["chat_id"], "ticket-2");
}

TEST_F(ChatScreenTest, SortsOutTheUnfilteredChannelAndRefreshes) {
  renewal("");
  EXPECT_TRUE(posts("messages").empty());  // nothing to send
  const std::string channel = "chat:ticket-1";
  auto row = [](const std::string& id, const std::string& ticket, const std::string& text) {
    return Json{{"id", id},
                {"chat_id", ticket},
                {"sender_id", "a1"},
                {"message", text},
                {"created_at", "2026-03-05T10:00:00.000Z"}};
  };
  // The channel also carries rows of other tickets, so the screen itself has to compare chat_id.
  // Of these six changes, m2 belongs elsewhere, the second m1 is a repeat, m1 is then rewritten
  // and m3 removed, which leaves one row with the new text.
  live.insert(channel, "messages", row("m1", "ticket-1", "Hello"));
  live.insert(channel, "messages", row("m2", "someone-else", "Not for you"));
  live.insert(channel, "messages", row("m1", "ticket-1", "Hello"));
  live.insert(channel, "messages", row("m3", "ticket-1", "Bye"));
  live.change(channel, "messages", "UPDATE", row("m1", "ticket-1", "Hello, Ana"),
              Json{{"id", "m1"}});
  // A deletion brings no new row, only the old one with its id, so the chat_id cannot be checked
  // here and the message has to be found by id.
  live.change(channel, "messages", "DELETE", nullptr, Json{{"id", "m3"}});
  h->settle();
  EXPECT_EQ(shownMessages(), std::vector<std::string>{"Hello, Ana"});

  // The refreshed reading repeats m1 and adds m4. Both carry the same time, so rows with equal
  // times have to keep the order they were read in.
  serveMessages(
      Json::array({row("m1", "ticket-1", "Hello, Ana"), row("m4", "ticket-1", "Missed")}));
  h->click(h->getByRole("button", "Refresh"));
  EXPECT_EQ(shownMessages(), (std::vector<std::string>{"Hello, Ana", "Missed"}));
}

// The student's own message shows once at every moment, whichever of its
// stored copies comes first: the insert's answer, the live row, or a reading
// asked for with the refresh button while the insert is in flight.
TEST_F(ChatScreenTest, ASentMessageShowsOnceWhicheverCopyComesFirst) {
  enum Copy { Answer, Live, Refresh };
  const char* names[] = {"answer", "live", "refresh"};
  const std::vector<std::vector<Copy>> orders = {
      {Answer, Live},          {Live, Answer},          {Refresh, Answer, Live},
      {Live, Refresh, Answer}, {Answer, Refresh, Live},
  };
  for (const auto& order : orders) {
    // The first reading has to be empty, so that the message can only come from the send. The
    // stored row is served after the chat is open and is then seen by a refresh alone.
    serveMessages(Json::array());
    renewal("");
    // Read after renewal, which created the ticket and raised the counter. Each order runs on its
    // own ticket.
    const std::string ticket = "ticket-" + std::to_string(tickets);
    const Json stored{{"id", "m-Hello"},
                      {"chat_id", ticket},
                      {"sender_id", "u1"},
                      {"message", "Hello"},
                      {"created_at", "2026-03-05T10:00:00.000Z"}};
    answerSends(ticket);
    serveMessages(Json::array({stored}));
    live.world.wire->pause();
    type("Hello");
    sendTyped();
    std::string steps = "sent";
    EXPECT_EQ(shownMessages(), std::vector<std::string>{"Hello"}) << steps;
    for (auto copy : order) {
      steps += std::string(", ") + names[copy];
      switch (copy) {
        case Answer:
          // Releases only the held answers to POST, so the insert's answer can come before or
          // after a reading that is held on the same wire.
          live.world.wire->release("POST");
          break;
        case Live:
          live.insert("chat:" + ticket, "messages", stored);
          break;
        case Refresh:
          h->click(h->getByRole("button", "Refresh"));
          // The click sends the reading and this lets its answer through, while the insert's
          // answer stays held if it has not been released yet.
          live.world.wire->release("GET");
          break;
      }
      h->settle();
      EXPECT_EQ(shownMessages(), std::vector<std::string>{"Hello"}) << steps;
    }
    // Lets go of whatever is still held before leaving, since the next round needs a running wire
    // to open its ticket.
    live.world.wire->release();
    h->router().back();
    h->settle();
  }
}

TEST_F(ChatScreenTest, AFailedSendPutsTheTextBackWithoutAMessageBox) {
  renewal("");
  live.world.http->on("POST", "/rest/v1/messages", 500, R"({"message":"down"})");
  type("Are you there?");
  sendTyped();
  // Here the failure shows only in the text returning to the field and the provisional row
  // disappearing. No message box is raised, and no typing hint promises an answer to a message
  // that was not sent.
  EXPECT_EQ(field().value(), "Are you there?");
  EXPECT_TRUE(shownMessages().empty());
  EXPECT_TRUE(h->alerts.empty());
  EXPECT_EQ(h->findByText("Typing..."), nullptr);
}

// A student quicker than the service: Enter while the ticket is still being
// opened sends the message once it is, and the text is not lost.
TEST_F(ChatScreenTest, EnterBeforeTheTicketIsOpenSendsOnceItIs) {
  answerSends("ticket-1");
  // Holds the answer to the ticket's insert, so the chat is on the page with no ticket id when the
  // student presses Enter.
  live.world.wire->pause();
  h->router().navigate("/chatdetail", Json{{"forceNewTicket", true}});
  h->settle();
  type("Quick question");
  sendTyped();
  // There is no chat_id to send with yet, so the text has to wait. After release it must go out
  // exactly once, without a second Enter.
  EXPECT_TRUE(posts("messages").empty());
  live.world.wire->release();
  h->settle();
  live.acceptJoins();
  ASSERT_EQ(posts("messages").size(), 1u);
  EXPECT_EQ(Json::parse(posts("messages")[0].body)["message"], "Quick question");
  EXPECT_EQ(shownMessages(), std::vector<std::string>{"Quick question"});
}

// When the ticket cannot be created there is nothing to attach a message to, so neither the
// automatic text nor one typed by hand leads to a request.
TEST_F(ChatScreenTest, WithoutATicketSendingDoesNothing) {
  live.world.http->on("POST", "/rest/v1/chats", 500, R"({"message":"down"})");
  renewal("Please renew");
  EXPECT_TRUE(posts("messages").empty());
  type("Hello?");
  sendTyped();
  EXPECT_TRUE(posts("messages").empty());
}

}  // namespace
}  // namespace kestrova
