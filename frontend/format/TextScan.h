#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Character classes and lazy matching of the description dialect, over UTF-8
// text. The dialect was defined with browser regular expressions in mind, so
// "white space" is the ECMAScript set (ASCII blanks, no-break space, the
// Unicode space separators, the byte-order mark, the line and paragraph
// separators) and "within one line" stops at the ECMAScript line terminators.
namespace kestrova::format {

// Byte length of the white-space character at s[i], 0 when there is none.
std::size_t whitespaceAt(std::string_view s, std::size_t i);

// Index just past the run of white space that starts at i.
std::size_t skipWhitespace(std::string_view s, std::size_t i);

// s without white space at either end.
std::string_view trimWhitespace(std::string_view s);

// Index of the first occurrence of `needle` at or after `from`, at least
// minLength bytes after it, with no line terminator in between; npos if none.
std::size_t findOnLine(std::string_view s, std::string_view needle, std::size_t from,
                       std::size_t minLength);

// Replaces every `delim x delim` with `before x after`, where x is the
// shortest run within one line that is at least minLength bytes long, matched
// left to right without overlap (the regular expression /D(.+?)D/g, or
// /D(.*?)D/g with minLength 0).
std::string replaceDelimited(std::string_view s, std::string_view delim, std::size_t minLength,
                             std::string_view before, std::string_view after);

}  // namespace kestrova::format
