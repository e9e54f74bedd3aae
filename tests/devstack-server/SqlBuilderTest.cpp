/*
 * Checks the SQL text and the parameter lists built for REST queries against small in-memory
 * catalogs, with no database involved. Read tests go through readOf, which parses the query
 * parameters and passes the result to SqlBuilder; insert and call tests use SqlBuilder directly.
 * Many checks look for fragments, so that unrelated parts of a statement may change. In those
 * fragments t0 is the requested table and t1, t2 are its embeds in the order they were selected.
 * The rule behind the hostile-input tests is that names end up inside double quotes and values in
 * params.
 */
#include "rest/SqlBuilder.h"

#include <gtest/gtest.h>

#include "rest/QueryParser.h"

namespace devstack::rest {
namespace {

// A small schema shaped like the project's: courses have a teacher (users)
// and chapters; purchases point at courses; users are referenced twice by
// course_reviews-like tables to make embedding ambiguous.
Catalog schema() {
  // Declares each column as text, which keeps column types out of the expectations.
  auto table = [](std::string name, std::vector<std::string> columns) {
    Table t{std::move(name), {}, {"id"}};
    for (auto& c : columns) t.columns.push_back({std::move(c), "text"});
    return t;
  };
  // chapter_progress appears in no foreign key, so it cannot be reached from courses; the
  // missing-relationship test relies on that. Each key lists its constraint name, the table and
  // columns holding it, and the table and columns it points to.
  return Catalog(
      {table("users", {"id", "name", "bio"}),
       table("courses", {"id", "title", "price", "teacher_id", "created_at", "is_published"}),
       table("chapters", {"id", "course_id", "title", "position"}),
       table("purchases", {"id", "user_id", "course_id", "amount", "status"}),
       table("chapter_progress", {"user_id", "chapter_id", "is_completed"})},
      {{"courses_teacher_id_fkey", "courses", {"teacher_id"}, "users", {"id"}},
       {"chapters_course_id_fkey", "chapters", {"course_id"}, "courses", {"id"}},
       {"purchases_course_id_fkey", "purchases", {"course_id"}, "courses", {"id"}},
       {"purchases_user_id_fkey", "purchases", {"user_id"}, "users", {"id"}}},
      {{"get_student_analytics", {{"student_id", "text", false}}, false, false, false}});
}

ApiResult<Statement> readOf(const Catalog& catalog, const std::string& table, QueryParams params,
                            ReadOptions options = {}) {
  // A parse error is returned in the same result type as a builder error, so a test cannot tell
  // the two steps apart except by code. The table has to exist in the catalog, since the pointer
  // is dereferenced unchecked.
  auto query = parseQuery(params);
  if (!query) return query.error();
  return SqlBuilder(catalog).read(*catalog.table(table), query.value(), options);
}

TEST(SqlBuilder, EmbedsToOneAndToManyAsJsonSubqueries) {
  auto catalog = schema();
  auto statement = readOf(catalog, "courses",
                          {{"select", "id,teacher:users!teacher_id(name),chapters(title)"},
                           {"chapters.order", "position.asc"},
                           {"is_published", "eq.true"},
                           {"order", "created_at.desc"},
                           {"limit", "3"}});
  ASSERT_TRUE(statement.ok()) << statement.error().message;
  const auto& sql = statement->sql;
  // The to-one teacher is built with row_to_json and the to-many chapters with json_agg.
  EXPECT_NE(sql.find("row_to_json"), std::string::npos) << sql;
  // The join follows whichever side holds the key: courses has teacher_id, so t1.id is matched to
  // it, while chapters has course_id, so t2.course_id is matched to t0.id.
  EXPECT_NE(sql.find("t1.\"id\" = t0.\"teacher_id\""), std::string::npos) << sql;
  EXPECT_NE(sql.find("json_agg"), std::string::npos) << sql;
  EXPECT_NE(sql.find("t2.\"course_id\" = t0.\"id\""), std::string::npos) << sql;
  EXPECT_NE(sql.find("ORDER BY t2.\"position\" ASC"), std::string::npos) << sql;
  EXPECT_NE(sql.find("t0.\"is_published\" = $1"), std::string::npos) << sql;
  // The limit is written into the text as a number while the filter value becomes $1, which leaves
  // "true" as the single parameter.
  EXPECT_NE(sql.find("LIMIT 3"), std::string::npos) << sql;
  EXPECT_EQ(statement->params, (PgParams{"true"}));
}

TEST(SqlBuilder, FollowsForeignKeyColumnAsTarget) {
  auto catalog = schema();
  // The embed target is a column of purchases and not a table: course_id leads through its foreign
  // key to courses, and the part before the colon is just the name in the output.
  auto statement = readOf(catalog, "purchases", {{"select", "*,courses:course_id(title)"}});
  ASSERT_TRUE(statement.ok()) << statement.error().message;
  EXPECT_NE(statement->sql.find("t1.\"id\" = t0.\"course_id\""), std::string::npos);
  EXPECT_NE(statement->sql.find("AS \"courses\""), std::string::npos);
}

TEST(SqlBuilder, ReportsMissingAndAmbiguousRelationships) {
  auto catalog = schema();
  auto missing = readOf(catalog, "courses", {{"select", "id,chapter_progress(*)"}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, "PGRST200");
  EXPECT_EQ(missing.error().status, 400);

  // users → purchases is one FK, users → courses one; courses ← purchases
  // and ← chapters are distinct tables, so ambiguity needs two keys between
  // the same pair: add a hint-less embed of users from purchases twice over.
  Catalog twoWays({Table{"a", {{"id", "text"}, {"x", "text"}, {"y", "text"}}, {"id"}},
                   Table{"b", {{"id", "text"}}, {"id"}}},
                  {{"a_x_fkey", "a", {"x"}, "b", {"id"}}, {"a_y_fkey", "a", {"y"}, "b", {"id"}}},
                  {});
  // Both x and y point at b, so a plain b(id) has two candidates and gets status 300, unlike the
  // 400 for no relationship.
  auto ambiguous = readOf(twoWays, "a", {{"select", "b(id)"}});
  ASSERT_FALSE(ambiguous.ok());
  EXPECT_EQ(ambiguous.error().code, "PGRST201");
  EXPECT_EQ(ambiguous.error().status, 300);
  // A hint may be the constraint's name or the column that holds the key; either one leaves a
  // single candidate.
  EXPECT_TRUE(readOf(twoWays, "a", {{"select", "b!a_y_fkey(id)"}}).ok());
  EXPECT_TRUE(readOf(twoWays, "a", {{"select", "b!x(id)"}}).ok());
}

// The SQL with every double-quoted identifier removed: what is left is what
// the builder wrote itself.
std::string outsideIdentifiers(const std::string& sql) {
  // For example, SELECT t0."a""b" FROM comes out as SELECT t0. FROM, because the two middle quotes
  // close and reopen the identifier with nothing between them.
  std::string out;
  bool quoted = false;
  for (char c : sql) {
    if (c == '"') {
      quoted = !quoted;  // a doubled quote toggles twice and stays inside
    } else if (!quoted) {
      out.push_back(c);
    }
  }
  return out;
}

TEST(SqlBuilder, HostileNamesNeverReachSqlUnquoted) {
  auto catalog = schema();
  // The cases put the text into a selected column, a filter name, an order column, an embed name
  // and a cast type, the places where a request can supply a name.
  for (QueryParams params :
       std::vector<QueryParams>{{{"select", "\"id\\\"; drop table users; --\""}},
                                {{"id\"; drop table users; --", "eq.1"}},
                                {{"order", "\"title desc; drop table users\""}},
                                {{"select", "id,\"users; drop\"(id)"}},
                                {{"select", "title::\"text; drop table users\""}}}) {
    auto statement = readOf(catalog, "courses", params);
    // Both outcomes are accepted: a statement with the text kept inside quotes, or a refusal.
    // Dividing the status by 100 takes 400 to 499 as a refusal.
    if (statement.ok()) {
      EXPECT_EQ(outsideIdentifiers(statement->sql).find("drop"), std::string::npos)
          << statement->sql;
    } else {
      EXPECT_EQ(statement.error().status / 100, 4) << statement.error().message;
    }
  }
}

TEST(SqlBuilder, QuotesCastTypesAsNames) {
  auto catalog = schema();
  auto statement = readOf(catalog, "courses", {{"select", "title::text"}});
  ASSERT_TRUE(statement.ok());
  // A quoted type can only be looked up by name, so text that is no type leads to a database error
  // and not to more SQL.
  EXPECT_NE(statement->sql.find("t0.\"title\"::\"text\" AS \"title\""), std::string::npos);
}

TEST(SqlBuilder, HostileValuesTravelAsParameters) {
  auto catalog = schema();
  // The value contains a closing parenthesis, so inside or=(...) it has to be double-quoted to
  // keep it from ending the list early.
  std::string evil = "x'); delete from users; --";
  auto statement =
      readOf(catalog, "courses",
             {{"title", "eq." + evil},
              {"or", "(title.like.\"" + std::string("a*b") + "\",id.in.(\"" + evil + "\",2))"}});
  ASSERT_TRUE(statement.ok()) << statement.error().message;
  EXPECT_EQ(statement->sql.find("delete from"), std::string::npos);
  // Parameters follow the order of the filters: the title value, the like pattern with * turned
  // into %, then the two members of the in list one by one.
  EXPECT_EQ(statement->params, (PgParams{evil, "a%b", evil, "2"}));
}

TEST(SqlBuilder, UnknownColumnsAndLevelsAre400) {
  auto catalog = schema();
  // chapters.limit fails with a code of its own because chapters is not embedded in that query, so
  // there is no level for the limit to act on. The last case shows that columns are also checked
  // inside an embed.
  struct Case {
    QueryParams params;
    const char* code;
  } cases[] = {{{{"select", "nope"}}, "42703"},
               {{{"nope", "eq.1"}}, "42703"},
               {{{"order", "nope"}}, "42703"},
               {{{"chapters.limit", "1"}}, "PGRST108"},
               {{{"select", "chapters(nope)"}}, "42703"}};
  for (const auto& c : cases) {
    auto statement = readOf(catalog, "courses", c.params);
    ASSERT_FALSE(statement.ok()) << c.params[0].first;
    EXPECT_EQ(statement.error().code, c.code);
    EXPECT_EQ(statement.error().status, 400);
  }
}

TEST(SqlBuilder, InsertUpsertsOnConflictColumns) {
  auto catalog = schema();
  auto query = parseQuery({{"on_conflict", "user_id,chapter_id"}});
  ASSERT_TRUE(query.ok());
  nlohmann::json row = {{"user_id", "u"}, {"chapter_id", "c"}, {"is_completed", true}};
  auto statement =
      SqlBuilder(catalog).insert(*catalog.table("chapter_progress"), query.value(), row,
                                 {false, true, WriteOptions::OnConflict::merge, false});
  ASSERT_TRUE(statement.ok()) << statement.error().message;
  EXPECT_NE(statement->sql.find("ON CONFLICT (\"user_id\", \"chapter_id\") DO UPDATE SET"),
            std::string::npos)
      << statement->sql;
  EXPECT_NE(statement->sql.find("RETURNING t0.*"), std::string::npos);
  // The whole row travels as one parameter, a JSON array even for a single object, so none of its
  // values appear in the SQL text.
  EXPECT_EQ(statement->params, (PgParams{nlohmann::json::array({row}).dump()}));
}

TEST(SqlBuilder, InsertRefusesUnknownColumnsAndMismatchedKeys) {
  auto catalog = schema();
  Query none;
  const Table& users = *catalog.table("users");
  // A key that is not a column of the table is refused before any SQL is made, so a stray field is
  // not silently dropped.
  auto unknown = SqlBuilder(catalog).insert(users, none, {{"role", "admin"}}, {});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().code, "PGRST204");
  // With no column list given, the objects have to share the same keys. Here one has name and the
  // other bio, so neither set can stand for both.
  auto mismatched = SqlBuilder(catalog).insert(
      users, none, nlohmann::json::array({{{"name", "a"}}, {{"bio", "b"}}}), {});
  ASSERT_FALSE(mismatched.ok());
  EXPECT_EQ(mismatched.error().code, "PGRST102");
  auto notObjects = SqlBuilder(catalog).insert(users, none, nlohmann::json::array({1, 2}), {});
  EXPECT_FALSE(notObjects.ok());
}

TEST(SqlBuilder, MissingDefaultUsesDefaultForAbsentKeys) {
  auto catalog = schema();
  Query query;
  // Naming the columns allows objects with different keys. The first row has no bio, and the last
  // option makes it take the column's default where it would otherwise be null.
  query.columns = std::vector<std::string>{"name", "bio"};
  auto statement = SqlBuilder(catalog).insert(
      *catalog.table("users"), query,
      nlohmann::json::array({{{"name", "a"}}, {{"name", "b"}, {"bio", "c"}}}),
      {false, false, WriteOptions::OnConflict::error, true});
  ASSERT_TRUE(statement.ok());
  EXPECT_NE(statement->sql.find("DEFAULT)"), std::string::npos) << statement->sql;
  EXPECT_EQ(statement->kind, Statement::Kind::command);
}

TEST(SqlBuilder, CallsFunctionsWithNamedTypedArguments) {
  auto catalog = schema();
  nlohmann::json args = {{"student_id", "x'; --"}};
  auto function = pickFunction(catalog, "get_student_analytics", args);
  ASSERT_TRUE(function.ok());
  auto statement = SqlBuilder(catalog).call(*function.value(), args, false);
  ASSERT_TRUE(statement.ok());
  // Compares the full text: the argument is passed by its quoted name and cast to the type the
  // catalog declares, and its value appears only as $1.
  EXPECT_EQ(statement->sql,
            "SELECT to_json(public.\"get_student_analytics\"(\"student_id\" => $1::text))::text, "
            "1, NULL::bigint");
  EXPECT_EQ(statement->params, (PgParams{"x'; --"}));

  // Functions are chosen by argument names as well as by name, so a known function called with an
  // unknown argument counts as not found.
  auto missing = pickFunction(catalog, "get_student_analytics", {{"other", 1}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, "PGRST202");
  EXPECT_EQ(missing.error().status, 404);
}

}  // namespace
}  // namespace devstack::rest
