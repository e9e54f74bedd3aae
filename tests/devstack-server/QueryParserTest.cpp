/*
 * Checks how the text of REST query strings becomes the structures a query is built from, with no
 * database involved. parseSelect reads the column list, parseFilter a single condition and
 * parseLogicTree nested groups of conditions. parseQuery takes the whole parameter list and sorts
 * it into levels, one for the root and one for each embedded relation. Malformed input is expected
 * back as an error result, not as an exception.
 */
#include "rest/QueryParser.h"

#include <gtest/gtest.h>

namespace devstack::rest {
namespace {

// The alias stands before the colon and the hint after the exclamation mark, so
// teacher:users!teacher_id gives alias teacher, name users and one hint. The word inner is taken
// as a join kind instead, which is why the last item has no hints. Commas inside parentheses
// belong to the embed, so the top level has seven items.
TEST(SelectParser, ReadsColumnsAliasesHintsAndNestedEmbeds) {
  auto parsed = parseSelect(
      "id,title,teacher:users!teacher_id(name,bio),chapters(id,lessons(*)),"
      "courses:course_id(title),label:title::text,rel!inner(id)");
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  const auto& items = parsed.value();
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0].name, "id");
  EXPECT_EQ(items[2].kind, SelectItem::Kind::embed);
  EXPECT_EQ(items[2].alias, "teacher");
  EXPECT_EQ(items[2].name, "users");
  EXPECT_EQ(items[2].hints, std::vector<std::string>{"teacher_id"});
  EXPECT_EQ(items[2].children.size(), 2u);
  EXPECT_EQ(items[3].children[1].name, "lessons");
  EXPECT_EQ(items[3].children[1].children[0].kind, SelectItem::Kind::star);
  EXPECT_EQ(items[4].key(), "courses");
  EXPECT_EQ(items[4].name, "course_id");
  EXPECT_EQ(items[5].alias, "label");
  EXPECT_EQ(items[5].cast, "text");
  EXPECT_TRUE(items[6].inner);
  EXPECT_TRUE(items[6].hints.empty());
}

TEST(SelectParser, QuotedNamesKeepWhatPlainNamesCannotHold) {
  auto parsed = parseSelect("\"my col\",\"x\"\"y\"");
  // A quote ends a quoted name, so the second item is malformed.
  EXPECT_FALSE(parsed.ok());
  auto ok = parseSelect("\"my col\"");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value()[0].name, "my col");
}

TEST(SelectParser, RefusesMalformedInputWith400) {
  // Among these are empty items, unbalanced parentheses, an empty alias target, hint or cast, a
  // hint without an embed, a second alias and an unclosed quote. A space is refused too, which is
  // why a name like my col needs quotes.
  for (const char* bad : {"id,", ",id", "a(b", "a)b", "a:(b)", "a!(b)", "a!hint", "id;drop", "a b",
                          "a((b))", "x::", "a:b:c", "...rel(id)", "\"open"}) {
    auto parsed = parseSelect(bad);
    ASSERT_FALSE(parsed.ok()) << bad;
    EXPECT_EQ(parsed.error().status, 400) << bad;
    EXPECT_EQ(parsed.error().code, "PGRST100") << bad;
  }
}

TEST(FilterParser, SplitsOperatorAndKeepsTheRestAsValue) {
  // Only the first dot after the operator splits, so eq.a.b has the value a.b. A leading not. is
  // taken off and kept as a flag. The SQL text stays an ordinary value, the stars of ilike are
  // left as they are, an empty value is allowed, and is lowers its value to null.
  struct Case {
    const char* text;
    const char* op;
    bool negated;
    const char* value;
  } cases[] = {
      {"eq.5", "eq", false, "5"},
      {"eq.a.b", "eq", false, "a.b"},
      {"not.eq.x", "eq", true, "x"},
      {"gte.2026-01-01T00:00:00.000Z", "gte", false, "2026-01-01T00:00:00.000Z"},
      {"ilike.*ann*", "ilike", false, "*ann*"},
      {"is.NULL", "is", false, "null"},
      {"eq.'; drop table users; --", "eq", false, "'; drop table users; --"},
      {"eq.", "eq", false, ""},
  };
  for (const auto& c : cases) {
    auto parsed = parseFilter("col", c.text);
    ASSERT_TRUE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed->op, c.op) << c.text;
    EXPECT_EQ(parsed->negated, c.negated) << c.text;
    EXPECT_EQ(parsed->value, c.value) << c.text;
  }
}

TEST(FilterParser, ReadsInListsWithQuotedItems) {
  // Quotes keep the comma inside a,b from splitting it, and a backslash lets a quote stand inside
  // a quoted item. The list therefore has three items, not four.
  auto parsed = parseFilter("id", "in.(1,\"a,b\",\"q\\\"x\")");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->list, (std::vector<std::string>{"1", "a,b", "q\"x"}));
  EXPECT_FALSE(parseFilter("id", "in.(1,2").ok());
  EXPECT_FALSE(parseFilter("id", "in.1,2").ok());
}

TEST(FilterParser, RefusesUnknownOperatorsAndIsValues) {
  for (const char* bad : {"5", "equals.5", "is.maybe", "eq", "fts(english", "eq(x).1"}) {
    EXPECT_FALSE(parseFilter("col", bad).ok()) << bad;
  }
  // The length is given because a view built from the bare literal would stop at the NUL and see
  // eq.a, a valid filter. The six characters include the NUL and the b after it.
  auto nul = parseFilter("col", std::string_view("eq.a\0b", 6));
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().code, "PGRST100");
}

TEST(LogicTree, ReadsNestedGroupsAndNegation) {
  // With both flags false the root is an any group. The commas within and(...) and in.(1,2) do not
  // split the outer list, so it has three children. The not. prefix marks the inner or group
  // itself as negated.
  auto parsed = parseLogicTree(
      false, false, "(user_id.eq.u1,user_id.is.null,and(a.gt.2,not.or(b.lt.3,c.in.(1,2))))");
  ASSERT_TRUE(parsed.ok()) << parsed.error().details;
  const auto& root = parsed.value();
  EXPECT_EQ(root.kind, FilterNode::Kind::any);
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_EQ(root.children[0].column, "user_id");
  EXPECT_EQ(root.children[0].value, "u1");
  EXPECT_EQ(root.children[1].op, "is");
  const auto& group = root.children[2];
  EXPECT_EQ(group.kind, FilterNode::Kind::all);
  EXPECT_TRUE(group.children[1].negated);
  EXPECT_EQ(group.children[1].children[1].list, (std::vector<std::string>{"1", "2"}));
}

TEST(LogicTree, RefusesMalformedTrees) {
  // A leading not. is accepted before a group, as above, but (not.a.eq.1) is refused. Also refused
  // are a missing outer pair, unbalanced or empty parentheses, bare parentheses in a value and an
  // unknown operator.
  for (const char* bad : {"", "a.eq.1", "(a.eq.1", "(a.eq.1))", "(a.eq.(1))", "(not.a.eq.1)",
                          "(a.zz.1)", "(and(a.eq.1)", "()"}) {
    EXPECT_FALSE(parseLogicTree(false, false, bad).ok()) << bad;
  }
}

TEST(QueryParser, SortsParametersIntoLevels) {
  QueryParams params = {{"select", "id,chapters(id)"},
                        {"apikey", "ignored"},
                        {"is_published", "eq.true"},
                        {"price", "gt.1"},
                        {"price", "lt.9"},
                        {"or", "(a.eq.1,b.eq.2)"},
                        {"chapters.not.and", "(x.eq.1)"},
                        {"chapters.order", "position.asc.nullslast,id.desc"},
                        {"chapters.limit", "5"},
                        {"order", "created_at.desc"},
                        {"limit", "10"},
                        {"offset", "20"},
                        {"on_conflict", "user_id,chapter_id"},
                        {"columns", "\"a\",\"b\""}};
  auto parsed = parseQuery(params);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  const auto& q = parsed.value();
  // The four are is_published, the two price conditions and the or group. A repeated column adds a
  // condition and does not replace the earlier one, while apikey and the modifiers are not taken
  // for columns.
  ASSERT_EQ(q.levels.at("").filters.size(), 4u);
  EXPECT_EQ(q.levels.at("").limit, 10);
  EXPECT_EQ(q.levels.at("").offset, 20);
  EXPECT_TRUE(q.levels.at("").order[0].descending);
  const auto& chapters = q.levels.at("chapters");
  EXPECT_EQ(chapters.limit, 5);
  // The prefix before the first dot names the level, so chapters.not.and becomes one negated group
  // there and adds nothing to the root.
  ASSERT_EQ(chapters.filters.size(), 1u);
  EXPECT_TRUE(chapters.filters[0].negated);
  EXPECT_EQ(chapters.order[0].nullsFirst, false);
  EXPECT_EQ(q.onConflict, (std::vector<std::string>{"user_id", "chapter_id"}));
  EXPECT_EQ(*q.columns, (std::vector<std::string>{"a", "b"}));
}

TEST(QueryParser, RefusesBadModifiers) {
  // Each list holds a single parameter, so the failure text can name it by the first entry. The
  // cases cover limits that are negative or not numeric, bad or empty orderings, an empty path
  // segment, a filter without an operator and an empty select item.
  for (QueryParams bad : std::vector<QueryParams>{{{"limit", "-1"}},
                                                  {{"limit", "ten"}},
                                                  {{"order", "a.sideways"}},
                                                  {{"order", ""}},
                                                  {{"a..b", "eq.1"}},
                                                  {{"id", "nope"}},
                                                  {{"select", "a,,b"}}}) {
    auto parsed = parseQuery(bad);
    ASSERT_FALSE(parsed.ok()) << bad[0].first << "=" << bad[0].second;
    EXPECT_EQ(parsed.error().status, 400);
  }
}

}  // namespace
}  // namespace devstack::rest
