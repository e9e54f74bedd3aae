#include "frontend/format/Markdown.h"

#include <md4c-html.h>

#include "frontend/format/HtmlSanitizer.h"

namespace kestrova::format {

namespace {

// HTML for a Markdown text (CommonMark with tables and strikethrough), with
// the HTML an author wrote into it passed through as written. Not safe to
// show: renderMarkdown() filters it.
std::string markdownToHtml(std::string_view markdown) {
  std::string html;
  html.reserve(markdown.size() + markdown.size() / 4);
  const auto append = [](const MD_CHAR* piece, MD_SIZE size, void* target) {
    static_cast<std::string*>(target)->append(piece, size);
  };
  md_html(markdown.data(), static_cast<MD_SIZE>(markdown.size()), append, &html,
          MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH, MD_HTML_FLAG_SKIP_UTF8_BOM);
  return html;
}

}  // namespace

Element renderMarkdown(std::string_view markdown) {
  return div().cls("markdown").add(sanitizeHtml(markdownToHtml(markdown)));
}

}  // namespace kestrova::format
