#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/backend/HttpTransport.h"
#include "frontend/backend/Json.h"
#include "frontend/backend/SearchParams.h"
#include "frontend/runtime/Result.h"
#include "frontend/runtime/Task.h"

namespace kestrova {

class BackendClient;

// A filter operand written the way the official client writes it into the
// address: texts as they are, booleans as true/false, numbers in decimal.
class FilterValue {
 public:
  FilterValue(std::string_view text) : text_(text) {}
  FilterValue(const std::string& text) : text_(text) {}
  FilterValue(const char* text) : text_(text) {}
  FilterValue(bool value) : text_(value ? "true" : "false") {}
  FilterValue(int value) : text_(std::to_string(value)) {}
  FilterValue(long value) : text_(std::to_string(value)) {}
  FilterValue(long long value) : text_(std::to_string(value)) {}
  FilterValue(double value);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

struct OrderOptions {
  bool ascending = true;
};

struct UpsertOptions {
  std::string onConflict;  // comma-separated columns; empty means the primary key
  // Keeps the stored row and drops the new one instead of merging them.
  bool ignoreDuplicates = false;
};

// One table request, built step by step like the official client's query
// builder and awaited for its answer:
//   co_await client.from("courses").select("*, teacher:users!teacher_id(name)").eq("id",
//   id).single()
// Awaiting yields the JSON answer (null for "no row" and for writes that return
// nothing); as<T>() decodes into records instead.
class Query {
 public:
  Query(BackendClient& client, std::string table);

  Query& select(std::string_view columns = "*");
  Query& insert(Json values);
  // Overloads rather than a defaulted argument: frontend/runtime/COROUTINES.md, rule 2.
  Query& upsert(Json values) { return upsert(std::move(values), UpsertOptions{}); }
  Query& upsert(Json values, const UpsertOptions& options);
  Query& update(Json values);
  Query& delete_();

  Query& eq(std::string_view column, const FilterValue& value);
  Query& gt(std::string_view column, const FilterValue& value);
  Query& gte(std::string_view column, const FilterValue& value);
  Query& or_(std::string_view filters);
  Query& order(std::string_view column, const OrderOptions& options = {});
  Query& limit(std::int64_t count);
  Query& single();
  Query& maybeSingle();

  // The request exactly as it goes out, less the credentials the client adds.
  HttpRequest request() const;

  Task<Result<Json>> operator co_await() const { return fetchJson(*this); }

  // Decodes the answer into T: std::vector<R> for lists, R for single(),
  // std::optional<R> for maybeSingle().
  template <class T>
  Task<Result<T>> as() const {
    return decodeAs<T>(fetchBody(*this));
  }

 private:
  // Each takes its own copy of the query, so the task may outlive the builder.
  static Task<Result<std::string>> fetchBody(Query query);
  static Task<Result<Json>> fetchJson(Query query);
  template <class T>
  static Task<Result<T>> decodeAs(Task<Result<std::string>> body);

  BackendClient* client_;
  std::string table_;
  std::string method_ = "GET";
  SearchParams params_;
  std::string prefer_;
  std::string accept_;
  std::optional<Json> body_;
  bool maybeSingle_ = false;
};

// The error a maybe-single query reports when several rows match.
Error severalRowsError();

}  // namespace kestrova

#include "frontend/backend/RecordCodec.h"

namespace kestrova {

template <class T>
Task<Result<T>> Query::decodeAs(Task<Result<std::string>> pending) {
  auto body = co_await std::move(pending);
  if (!body) co_return body.error();
  co_return decodeAnswer<T>(body.value());
}

}  // namespace kestrova
