/*
 * Converts the light markup of a description to HTML, line by line. splitLines cuts the text, and
 * Converter decides what each line is, converts its text and adds pieces to the output. What a
 * line becomes can depend on those before it, so an open list, a blank line held back and an open
 * code block are kept as state between calls. Lines have to go in in order, and finish comes last,
 * as it closes an open list and moves the result out.
 */
#include "frontend/format/DescriptionConverter.h"

#include <vector>

#include "frontend/format/AddressRule.h"
#include "frontend/format/TextScan.h"

namespace kestrova::format {

namespace {

constexpr auto npos = std::string_view::npos;

// Works in one pass, so an ampersand it adds is not escaped again. quotes is for text that can
// land inside an attribute, as a link's address does.
std::string escapeHtml(std::string_view s, bool quotes) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (quotes) {
          out += "&quot;";
          break;
        }
        [[fallthrough]];
      default:
        out.push_back(c);
    }
  }
  return out;
}

// `x` (one or more characters, no backquote) becomes <code>x</code>.
std::string convertCode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '`') {
      const std::size_t end = s.find('`', i + 1);
      // An empty pair is not code. Its first backquote is copied and the second may still open
      // one: ``a` gives a backquote, then a as code.
      if (end != npos && end > i + 1) {
        out.append("<code>").append(s.substr(i + 1, end - i - 1)).append("</code>");
        i = end + 1;
        continue;
      }
    }
    out.push_back(s[i++]);
  }
  return out;
}

// Emphasis, then code.
std::string convertMarks(std::string_view piece) {
  std::string s(piece);
  // The double marks go first, since the single ones would otherwise take them apart.
  s = replaceDelimited(s, "**", 0, "<strong>", "</strong>");
  s = replaceDelimited(s, "__", 0, "<strong>", "</strong>");
  s = replaceDelimited(s, "*", 0, "<em>", "</em>");
  s = replaceDelimited(s, "_", 0, "<em>", "</em>");
  return convertCode(s);
}

// [label](target), label without "]" and target without ")", both not empty.
// Links are taken out first and stand as "<N>" (escaped text holds no "<")
// while the marks are applied, so that no mark reaches into an address
// (underscores are common in them); the label takes its own marks.
std::string convertInline(std::string_view piece) {
  // Escaping has to come first; later it would turn the tags added here into text as well.
  const std::string s = escapeHtml(piece, true);
  std::string text;
  text.reserve(s.size());
  std::vector<std::string> links;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '[') {
      const std::size_t labelEnd = s.find(']', i + 1);
      if (labelEnd != npos && labelEnd > i + 1 && labelEnd + 1 < s.size() &&
          s[labelEnd + 1] == '(') {
        const std::size_t targetEnd = s.find(')', labelEnd + 2);
        if (targetEnd != npos && targetEnd > labelEnd + 2) {
          const std::string_view all = s;
          text.append("<" + std::to_string(links.size()) + ">");
          // For [my_doc](a_b) the text gets mark 0 and only my_doc goes through convertMarks, so
          // a_b stays as written. A refused address leaves the href empty, and the label still
          // shows.
          links.push_back(
              "<a href=\"" +
              std::string(filterAddress(all.substr(labelEnd + 2, targetEnd - labelEnd - 2))) +
              "\" target=\"_blank\" rel=\"noopener noreferrer\">" +
              convertMarks(all.substr(i + 1, labelEnd - i - 1)) + "</a>");
          i = targetEnd + 1;
          continue;
        }
      }
    }
    // A bracket that starts no full link is copied and the scan goes on right after it, so in [a]
    // [b](c) the second one is still found.
    text.push_back(s[i++]);
  }
  text = convertMarks(text);
  // Each link's mark stands in the text once. Labels are escaped, so a link put back cannot bring
  // in the mark of another.
  for (std::size_t n = 0; n < links.size(); ++n) {
    const std::string mark = "<" + std::to_string(n) + ">";
    text.replace(text.find(mark), mark.size(), links[n]);
  }
  return text;
}

// The line must be one character repeated: --- is a rule, -- is too short, and - - - becomes a
// bullet.
bool isRule(std::string_view trimmed) {
  if (trimmed.size() < 3) return false;
  const char c = trimmed.front();
  if (c != '-' && c != '*' && c != '_') return false;
  return trimmed.find_first_not_of(c) == npos;
}

std::size_t countRun(std::string_view s, std::size_t i, bool (*in)(char)) {
  std::size_t end = i;
  while (end < s.size() && in(s[end])) ++end;
  return end - i;
}

// "## Title" at the very start of the line: its level and the title.
bool headingLevel(std::string_view line, std::size_t& level, std::string_view& rest) {
  level = countRun(line, 0, [](char c) { return c == '#'; });
  // Seven or more signs, or none of the needed white space as in #tag, leave the line ordinary
  // text.
  if (level == 0 || level > 6 || !whitespaceAt(line, level)) return false;
  rest = line.substr(skipWhitespace(line, level));
  return true;
}

// The block forms below may be indented; `rest` is the text after the mark
// and the white space that follows it.
bool quoteRest(std::string_view line, std::string_view& rest) {
  const std::size_t at = skipWhitespace(line, 0);
  if (at >= line.size() || line[at] != '>') return false;
  rest = line.substr(skipWhitespace(line, at + 1));
  return true;
}

bool bulletRest(std::string_view line, std::string_view& rest) {
  const std::size_t at = skipWhitespace(line, 0);
  if (at >= line.size() || (line[at] != '-' && line[at] != '*' && line[at] != '+')) return false;
  // The white space tells a bullet from emphasis that opens a line, as in *word*.
  if (!whitespaceAt(line, at + 1)) return false;
  rest = line.substr(skipWhitespace(line, at + 1));
  return true;
}

bool numberedRest(std::string_view line, std::string_view& rest) {
  const std::size_t at = skipWhitespace(line, 0);
  const std::size_t digits = countRun(line, at, [](char c) { return c >= '0' && c <= '9'; });
  const std::size_t dot = at + digits;
  // The number is checked but not passed on, so a list written from 3. is shown from 1.
  if (digits == 0 || dot >= line.size() || line[dot] != '.' || !whitespaceAt(line, dot + 1))
    return false;
  rest = line.substr(skipWhitespace(line, dot + 1));
  return true;
}

// The views returned point into normalised, so the caller owns it and must keep it alive while
// using them. CRLF and a lone CR each become one newline. An empty text still gives one empty
// line.
std::vector<std::string_view> splitLines(std::string_view text, std::string& normalised) {
  normalised.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      normalised.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      normalised.push_back(text[i]);
    }
  }
  // Cut only now that normalised has stopped growing, since growth could move the text away from
  // under the views.
  std::vector<std::string_view> lines;
  std::string_view rest = normalised;
  for (std::size_t nl; (nl = rest.find('\n')) != npos; rest.remove_prefix(nl + 1)) {
    lines.push_back(rest.substr(0, nl));
  }
  lines.push_back(rest);
  return lines;
}

class Converter {
 public:
  void line(std::string_view line) {
    const std::string_view trimmed = trimWhitespace(line);
    std::string_view rest;
    std::size_t level = 0;
    // Tested before the code state, because the same fence also closes a block. Whatever follows
    // the backquotes on that line is dropped.
    if (trimmed.starts_with("```")) {
      closeList();
      emit(inCode_ ? "</pre>" : "<pre>");
      inCode_ = !inCode_;
    } else if (inCode_) {
      // Uses line and not trimmed, so the code keeps its indent; marks and links in it stay plain
      // text.
      emit(escapeHtml(line, false));
    } else if (trimmed.empty()) {
      if (list_ != List::None) {
        // Held back until the next line shows what it means. Before another item of the same kind
        // the list stays open and that item is marked as spaced; before a paragraph it becomes a
        // line break after the closed list.
        gap_ = true;
      } else {
        emit("<br />");
      }
    } else if (isRule(trimmed)) {
      closeList();
      gap_ = false;
      emit("<hr />");
    } else if (headingLevel(line, level, rest)) {
      closeList();
      gap_ = false;
      const std::string tag = "h" + std::to_string(level);
      emit("<" + tag + ">" + convertInline(rest) + "</" + tag + ">");
    } else if (quoteRest(line, rest)) {
      closeList();
      gap_ = false;
      emit("<blockquote>" + convertInline(rest) + "</blockquote>");
    } else if (bulletRest(line, rest)) {
      item(List::Bullet, rest);
    } else if (numberedRest(line, rest)) {
      item(List::Numbered, rest);
    } else {
      closeList();
      if (gap_) {
        emit("<br />");
        gap_ = false;
      }
      emit(convertInline(line));
    }
  }

  std::string finish() {
    closeList();
    return std::move(out_);
  }

 private:
  enum class List { None, Bullet, Numbered };

  void item(List kind, std::string_view rest) {
    // A bullet after a numbered item, or the reverse, ends the open list and starts a new one.
    if (list_ != kind) {
      closeList();
      emit(kind == List::Bullet ? "<ul>" : "<ol>");
      list_ = kind;
    }
    emit((gap_ ? "<li class=\"spaced\">" : "<li>") + convertInline(rest) + "</li>");
    gap_ = false;
  }

  void closeList() {
    if (list_ == List::None) return;
    emit(list_ == List::Bullet ? "</ul>" : "</ol>");
    list_ = List::None;
  }

  void emit(std::string_view piece) {
    // Newlines go between pieces, so none is added before the first or after the last.
    if (!first_) out_.push_back('\n');
    first_ = false;
    out_.append(piece);
  }

  std::string out_;
  bool first_ = true;
  List list_ = List::None;
  bool gap_ = false;
  bool inCode_ = false;
};

}  // namespace

std::string convertDescription(std::string_view description) {
  std::string normalised;
  Converter converter;
  for (std::string_view line : splitLines(description, normalised)) converter.line(line);
  return converter.finish();
}

}  // namespace kestrova::format
