/*
 * Turns the parameters of a table request into a Query tree by recursive descent. parseQuery goes
 * by the key: a few fixed names fill the query itself, while other keys are split at the dots into
 * an embedding level and a last part that says what the value is. The grammar functions read a
 * value through one shared Cursor, which moves only forward. A failure is thrown from wherever it
 * is found and becomes an ApiError in `guarded`, and the first one ends the whole parse.
 */
#include "QueryParser.h"

#include <algorithm>
#include <set>

#include "FilterOperator.h"

namespace devstack::rest {
namespace {

// Thrown inside this file only; every public function turns it into an
// ApiError, so parse failures never travel as exceptions beyond here.
struct ParseFailure {
  // Becomes the message of the ApiError; `details` says what was found and what was expected.
  std::string message;
  std::string details;
};

// The cast is needed because std::isalnum is undefined for negative values. Bytes from 0x80 up all
// pass, so UTF-8 letters are accepted byte by byte without decoding.
bool isNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

// Keeps a view, so the text must outlive the cursor. pos_ never passes the end of the text, which
// is what keeps substr(pos_) from throwing.
class Cursor {
 public:
  Cursor(std::string_view text, std::string what) : text_(text), what_(std::move(what)) {}

  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  bool lookingAt(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
  // Moves only when all of `s` matches, so callers can try one alternative after another.
  bool accept(std::string_view s) {
    if (!lookingAt(s)) return false;
    pos_ += s.size();
    return true;
  }
  void expect(std::string_view s) {
    if (!accept(s)) fail("expecting \"" + std::string(s) + "\"");
  }

  // A plain name (letters, digits, '_', '$') or a double-quoted one.
  std::string name() {
    // Quotes let a name hold dots, commas or parentheses. There is no escape here, so a quoted
    // name cannot contain a double quote.
    if (accept("\"")) {
      std::string out;
      while (!atEnd() && peek() != '"') out.push_back(text_[pos_++]);
      expect("\"");
      if (out.empty()) fail("expecting a name");
      return out;
    }
    size_t start = pos_;
    while (!atEnd() && isNameChar(peek())) ++pos_;
    if (start == pos_) fail("expecting a name");
    return std::string(text_.substr(start, pos_ - start));
  }

  // A value inside a logic tree or list: double-quoted (backslash escapes
  // the next character) or running to the next ',' or ')'.
  std::string delimitedValue() {
    std::string out;
    if (accept("\"")) {
      while (!atEnd() && peek() != '"') {
        // Skips the backslash and takes the next character as it is, even a quote: "a\"b,c" gives
        // a"b,c. The bounds test keeps a backslash at the very end from moving past the text.
        if (peek() == '\\' && pos_ + 1 < text_.size()) ++pos_;
        out.push_back(text_[pos_++]);
      }
      expect("\"");
      return out;
    }
    while (!atEnd() && peek() != ',' && peek() != ')') {
      // The ')' that belongs to it would end the value early, so a bare '(' is refused.
      if (peek() == '(') fail("unexpected \"(\" in a value; quote it");
      out.push_back(text_[pos_++]);
    }
    // May be empty: `in.(a,,b)` yields three values, the middle one empty.
    return out;
  }

  std::string rest() {
    auto out = std::string(text_.substr(pos_));
    pos_ = text_.size();
    return out;
  }

  [[noreturn]] void fail(const std::string& expecting) const {
    // The position is the byte where reading stopped, counted from 1. For the select text `a,,`
    // the second item fails at column 3 with "," as the unexpected character.
    std::string unexpected = atEnd() ? "end of input" : "\"" + std::string(1, peek()) + "\"";
    throw ParseFailure{"\"failed to parse " + what_ + " (" + std::string(text_) +
                           ")\" (line 1, column " + std::to_string(pos_ + 1) + ")",
                       "unexpected " + unexpected + " " + expecting};
  }

 private:
  std::string_view text_;
  std::string what_;
  size_t pos_ = 0;
};

// Catches ParseFailure alone; any other exception passes through. T has to be named, as it cannot
// be deduced from the callable.
template <class T, class Fn>
ApiResult<T> guarded(Fn&& fn) {
  try {
    return fn();
  } catch (const ParseFailure& failure) {
    return ApiError{400, "PGRST100", failure.message, failure.details};
  }
}

// PostgreSQL text cannot hold a NUL byte, and Cursor::peek uses NUL to mean the end.
void checkNoNul(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    throw ParseFailure{"\"failed to parse query\"", "unexpected NUL byte"};
  }
}

// Declared ahead because selectItem and selectList call each other.
std::vector<SelectItem> selectList(Cursor& in, int depth);

SelectItem selectItem(Cursor& in, int depth) {
  SelectItem item;
  if (in.accept("*")) {
    item.kind = SelectItem::Kind::star;
    return item;
  }
  if (in.lookingAt("...")) in.fail("spread embeddings are not supported");
  std::string first = in.name();
  // `::` is ruled out first: otherwise `id::text` would lose its first colon and be read as alias
  // `id`.
  if (!in.lookingAt("::") && in.accept(":")) {
    item.alias = std::move(first);
    item.name = in.name();
  } else {
    item.name = std::move(first);
  }
  while (in.accept("!")) {
    std::string hint = in.name();
    // `inner` and `left` give the kind of join and are not kept as hints. `left` is the default,
    // so it changes nothing.
    if (hint == "inner") {
      item.inner = true;
    } else if (hint != "left") {
      item.hints.push_back(std::move(hint));
    }
  }
  if (in.accept("(")) {
    // Bounds the recursion. Top-level items have depth 0, so nine embeddings can be nested and a
    // tenth is refused.
    if (depth > 8) in.fail("embedding nested too deeply");
    item.kind = SelectItem::Kind::embed;
    if (!in.lookingAt(")")) item.children = selectList(in, depth + 1);
    in.expect(")");
    return item;
  }
  if (!item.hints.empty() || item.inner) in.fail("expecting \"(\" after a relationship hint");
  // A cast is a single name. In `price::numeric(10,2)` the cast stops at "(", which the caller
  // then refuses as unexpected text.
  if (in.accept("::")) item.cast = in.name();
  return item;
}

std::vector<SelectItem> selectList(Cursor& in, int depth) {
  std::vector<SelectItem> items;
  items.push_back(selectItem(in, depth));
  while (in.accept(",")) items.push_back(selectItem(in, depth));
  return items;
}

// `op.value`, `not.op.value`, `fts(english).value`, `in.(a,b)`. At the top
// level the value is the rest of the text; inside a logic tree it ends at the
// next ',' or ')'.
FilterNode condition(Cursor& in, std::string column, bool delimited) {
  FilterNode node;
  node.column = std::move(column);
  if (in.accept("not.")) node.negated = true;
  // Stops at '.' or '(', as neither is a name character, so `fts(english).cat` gives `fts` and
  // leaves the language to the next step.
  node.op = in.name();
  const FilterOperator* op = findFilterOperator(node.op);
  if (!op) in.fail("expecting an operator (eq, gt, in, is, ...)");
  if (in.accept("(")) {
    if (op->form != FilterOperator::Form::fullText) in.fail("expecting \".\"");
    node.language = in.name();
    in.expect(")");
  }
  in.expect(".");
  if (op->form == FilterOperator::Form::in) {
    in.expect("(");
    if (!in.lookingAt(")")) {
      node.list.push_back(in.delimitedValue());
      while (in.accept(",")) node.list.push_back(in.delimitedValue());
    }
    in.expect(")");
    // In a logic tree the text after the list belongs to the group, but at the top level nothing
    // may follow, so `in.(1,2)x` is an error.
    if (!delimited && !in.atEnd()) in.fail("expecting end of input");
    return node;
  }
  // At the top level `eq.a,b` has the value `a,b`; inside a group the comma ends it after `a`.
  node.value = delimited ? in.delimitedValue() : in.rest();
  if (op->form == FilterOperator::Form::is) {
    // Compared and stored in lower case, so `is.NULL` and `is.null` give the same node.
    std::string lower = node.value;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::set<std::string> allowed = {"null", "not_null", "true", "false", "unknown"};
    if (!allowed.contains(lower)) in.fail("expecting null, not_null, true, false or unknown");
    node.value = lower;
  }
  return node;
}

FilterNode logicGroup(Cursor& in, bool all, bool negated, int depth) {
  // Bounds the recursion; the outermost group has depth 0.
  if (depth > 16) in.fail("logic tree nested too deeply");
  FilterNode group;
  group.kind = all ? FilterNode::Kind::all : FilterNode::Kind::any;
  group.negated = negated;
  in.expect("(");
  do {
    // Here `not.` may only negate a group. A condition is negated after its column, as in
    // `a.not.eq.1`.
    bool childNegated = in.accept("not.");
    // The "(" is part of the test so that a column called `or` still works: `or.eq.1` is a
    // condition.
    if (in.lookingAt("and(") || in.lookingAt("or(")) {
      bool childAll = in.accept("and");
      if (!childAll) in.expect("or");
      group.children.push_back(logicGroup(in, childAll, childNegated, depth + 1));
      // In a do-while, continue goes to the loop's test, so the comma after a nested group is
      // still consumed.
      continue;
    }
    if (childNegated) in.fail("expecting \"and(\" or \"or(\" after \"not.\"");
    std::string column = in.name();
    in.expect(".");
    group.children.push_back(condition(in, std::move(column), true));
  } while (in.accept(","));
  in.expect(")");
  return group;
}

OrderTerm orderTerm(Cursor& in) {
  OrderTerm term;
  term.column = in.name();
  // The words may come in any order, and a later one overrides an earlier one of its kind.
  // nullsFirst stays unset, which differs from false, when neither nulls word is given.
  while (in.accept(".")) {
    std::string word = in.name();
    if (word == "asc") {
      term.descending = false;
    } else if (word == "desc") {
      term.descending = true;
    } else if (word == "nullsfirst") {
      term.nullsFirst = true;
    } else if (word == "nullslast") {
      term.nullsFirst = false;
    } else {
      in.fail("expecting asc, desc, nullsfirst or nullslast");
    }
  }
  return term;
}

long long nonNegative(std::string_view text, const std::string& what) {
  Cursor in(text, what);
  // Fifteen digits fit in a long long, so stoll cannot overflow. The digit test also refuses the
  // signs and leading spaces that stoll would take.
  if (text.empty() || text.size() > 15 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    in.fail("expecting a non-negative integer");
  }
  return std::stoll(std::string(text));
}

std::vector<std::string> splitKey(const std::string& key) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    auto dot = key.find('.', start);
    // With no dot left, `dot - start` is a huge count, which substr cuts to the end of the key.
    // Empty parts are kept, so `a..b` gives three parts and parseQuery can refuse it.
    parts.push_back(key.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// A count of 0 gives "", the path of the top level.
std::string joinPath(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out.push_back('.');
    out += parts[i];
  }
  return out;
}

}  // namespace

ApiResult<std::vector<SelectItem>> parseSelect(std::string_view text) {
  return guarded<std::vector<SelectItem>>([&] {
    checkNoNul(text);
    Cursor in(text, "select parameter");
    if (in.atEnd()) return std::vector<SelectItem>{};
    auto items = selectList(in, 0);
    // The list stops at the first thing that is not a comma, so without this test `a)b` would pass
    // as `a`.
    if (!in.atEnd()) in.fail("expecting \",\" or end of input");
    return items;
  });
}

ApiResult<FilterNode> parseFilter(std::string column, std::string_view text) {
  return guarded<FilterNode>([&] {
    checkNoNul(text);
    Cursor in(text, "filter");
    return condition(in, std::move(column), false);
  });
}

ApiResult<FilterNode> parseLogicTree(bool all, bool negated, std::string_view text) {
  return guarded<FilterNode>([&] {
    checkNoNul(text);
    Cursor in(text, "logic tree");
    auto node = logicGroup(in, all, negated, 0);
    if (!in.atEnd()) in.fail("expecting end of input");
    return node;
  });
}

ApiResult<std::vector<OrderTerm>> parseOrder(std::string_view text) {
  return guarded<std::vector<OrderTerm>>([&] {
    checkNoNul(text);
    Cursor in(text, "order");
    std::vector<OrderTerm> terms{orderTerm(in)};
    while (in.accept(",")) terms.push_back(orderTerm(in));
    if (!in.atEnd()) in.fail("expecting \",\" or end of input");
    return terms;
  });
}

ApiResult<std::vector<std::string>> parseColumnList(std::string_view text) {
  return guarded<std::vector<std::string>>([&] {
    checkNoNul(text);
    Cursor in(text, "columns");
    std::vector<std::string> names{in.name()};
    while (in.accept(",")) names.push_back(in.name());
    if (!in.atEnd()) in.fail("expecting \",\" or end of input");
    return names;
  });
}

ApiResult<Query> parseQuery(const QueryParams& params) {
  // Filters of repeated parameters add up within their level, while a repeated select, order,
  // limit or offset replaces the earlier one.
  Query query;
  for (const auto& param : params) {
    // Named references, not a structured binding: lambdas below capture them.
    const std::string& key = param.first;
    const std::string& value = param.second;
    if (key == "apikey") continue;
    if (key == "select") {
      auto select = parseSelect(value);
      if (!select) return select.error();
      query.select = std::move(select.value());
      continue;
    }
    if (key == "on_conflict") {
      auto names = parseColumnList(value);
      if (!names) return names.error();
      query.onConflict = std::move(names.value());
      continue;
    }
    if (key == "columns") {
      auto names = parseColumnList(value);
      if (!names) return names.error();
      query.columns = std::move(names.value());
      continue;
    }
    // `chapters.lessons.order` gives the path `chapters.lessons` and the last part `order`.
    auto parts = splitKey(key);
    const std::string& last = parts.back();
    if (std::any_of(parts.begin(), parts.end(), [](const auto& p) { return p.empty(); })) {
      return ApiError{400, "PGRST100", "\"failed to parse filter (" + key + ")\"",
                      "empty name in \"" + key + "\""};
    }
    if (last == "or" || last == "and") {
      bool negated = parts.size() > 1 && parts[parts.size() - 2] == "not";
      auto tree = parseLogicTree(last == "and", negated, value);
      if (!tree) return tree.error();
      // Drops the last part and, if present, the `not` before it: `chapters.not.or` has three
      // parts, and 3 - 1 - 1 leaves `chapters`.
      auto path = joinPath(parts, parts.size() - 1 - (negated ? 1 : 0));
      query.levels[path].filters.push_back(std::move(tree.value()));
      continue;
    }
    auto path = joinPath(parts, parts.size() - 1);
    auto& level = query.levels[path];
    if (last == "order") {
      auto order = parseOrder(value);
      if (!order) return order.error();
      level.order = std::move(order.value());
    } else if (last == "limit" || last == "offset") {
      auto number = guarded<long long>([&] { return nonNegative(value, last); });
      if (!number) return number.error();
      (last == "limit" ? level.limit : level.offset) = number.value();
    } else {
      // Whatever is left counts as a column name, so a misspelt parameter is read as a filter.
      auto filter = parseFilter(last, value);
      if (!filter) return filter.error();
      level.filters.push_back(std::move(filter.value()));
    }
  }
  return query;
}

}  // namespace devstack::rest
