/*
 * Turns a MessageRow into elements. messageRow() makes the outer row and passes the data on to
 * messageBubble() as a lazy view, which cuts the text up with splitLinks() and adds quote, links,
 * time and reply button. Clicks go through the MessageActions pointer copied into the handlers, so
 * that object must outlive the drawn rows.
 */
#include "frontend/screens/support/MessageView.h"

#include <array>

#include "frontend/widgets/Icon.h"

namespace kestrova {
namespace {

// Bytes of multi-byte UTF-8 characters may be negative as char; comparing directly handles them,
// where std::isspace would need a cast.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

constexpr std::array<std::string_view, 3> kLinkStarts{"http://", "https://", "www."};

// The default action is prevented so that openLink() alone opens the address. The handler copies
// href because `run` belongs to a list that ends with messageBubble().
Element link(const TextRun& run, MessageActions* actions) {
  return a(run.href)
      .cls("msg-link")
      .attr("target", "_blank")
      .attr("rel", "noopener noreferrer")
      .on(
          "click", [actions, href = run.href](const Event&) { actions->openLink(href); },
          /*preventDefault=*/true)
      .text(run.text);
}

}  // namespace

std::vector<TextRun> splitLinks(std::string_view text) {
  std::vector<TextRun> runs;
  std::string plain;
  std::size_t i = 0;
  while (i < text.size()) {
    bool starts = false;
    for (auto prefix : kLinkStarts) starts = starts || text.substr(i).starts_with(prefix);
    if (!starts) {
      plain += text[i++];
      continue;
    }
    auto end = i;
    while (end < text.size() && !isSpace(text[end])) ++end;
    if (!plain.empty()) runs.push_back({std::move(plain), {}});
    // A moved-from string has an unspecified value, so it is cleared before collecting the next
    // plain run.
    plain.clear();
    std::string address(text.substr(i, end - i));
    runs.push_back({address, address.starts_with("www.") ? "https://" + address : address});
    i = end;
  }
  if (!plain.empty()) runs.push_back({std::move(plain), {}});
  return runs;
}

namespace {

Element messageBubble(const MessageRow& row) {
  const auto& message = *row.message;
  auto runs = splitLinks(message.row.message.value_or(""));
  auto text = p().cls("msg-text").attr("dir", "auto");
  // Points into `runs`, which must not change until the link line below the text is built.
  const TextRun* firstLink = nullptr;
  for (const auto& run : runs) {
    if (run.href.empty()) {
      text.add(kestrova::text(run.text));
    } else {
      if (!firstLink) firstLink = &run;
      text.add(link(run, row.actions));
    }
  }
  auto bubble = div().cls("msg-bubble");
  if (row.quoted) {
    bubble.add(div()
                   .cls("msg-quote")
                   .add(span().cls("msg-quote-author").text(row.quoteAuthor),
                        span()
                            .cls("msg-quote-text")
                            .attr("dir", "auto")
                            .text(row.quoted->row.message.value_or(""))));
  }
  bubble.add(std::move(text));
  if (firstLink) bubble.add(div().cls("msg-link-line").add(link(*firstLink, row.actions)));
  auto meta = div().cls("msg-meta").add(span().cls("msg-time").text(message.time));
  if (row.canReply) {
    meta.add(button()
                 .cls("msg-reply")
                 .attr("aria-label", "Reply")
                 .attr("title", "Reply")
                 .onClick([actions = row.actions, id = message.row.id] { actions->replyTo(id); })
                 .add(icon(Icon::Reply, 14)));
  }
  return std::move(bubble).add(std::move(meta));
}

}  // namespace

Element messageRow(const MessageRow& row, bool hidden) {
  auto view = div().cls("msg-row").cls(row.own ? "own" : "other");
  if (hidden) view.attr("hidden", "");
  return std::move(view).add(lazy(messageBubble, row));
}

}  // namespace kestrova
