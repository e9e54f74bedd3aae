/*
 * Builds one PostgREST table request step by step and turns the answer into text, JSON or an
 * error. The builder calls only record state: the method, search parameters, Prefer and Accept
 * values and the body. request() assembles these into an HttpRequest, and nothing is sent until
 * fetchBody() runs. fetchJson() sits on top of fetchBody() and parses its text. Order matters for
 * select(): it asks for the written rows back only if a write method is already set.
 */
#include "frontend/backend/Query.h"

#include <cctype>
#include <charconv>

#include "frontend/backend/BackendClient.h"

namespace kestrova {

FilterValue::FilterValue(double value) {
  char buffer[32];
  // to_chars writes the shortest text that reads back as the same double, whatever the locale, so
  // 0.1 becomes "0.1". On an error the assigned range is empty, and so is the text.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  text_.assign(buffer, ec == std::errc() ? end : buffer);
}

Query::Query(BackendClient& client, std::string table)
    : client_(&client), table_(std::move(table)) {}

namespace {

// The official client drops whitespace from a column list, except inside
// double-quoted names.
std::string cleanColumns(std::string_view columns) {
  std::string out;
  bool quoted = false;
  for (char c : columns) {
    // The cast keeps bytes above 127 valid for isspace. As an example, id, "full name" becomes
    // id,"full name".
    if (std::isspace(static_cast<unsigned char>(c)) && !quoted) continue;
    if (c == '"') quoted = !quoted;
    out += c;
  }
  return out;
}

void appendPreference(std::string& prefer, std::string_view value) {
  // Several Prefer values travel as one header joined the way fetch's Headers
  // object joins them.
  if (!prefer.empty()) prefer += ", ";
  prefer += value;
}

}  // namespace

Query& Query::select(std::string_view columns) {
  params_.set("select", cleanColumns(columns.empty() ? "*" : columns));
  // After upsert() with default options the header reads "resolution=merge-duplicates,
  // return=representation".
  if (method_ != "GET") appendPreference(prefer_, "return=representation");
  return *this;
}

Query& Query::insert(Json values) {
  method_ = "POST";
  if (values.is_array()) {
    std::vector<std::string> columns;
    // Rows may differ in their keys, so the parameter names the union of them without duplicates:
    // [{"a":1},{"b":2}] gives "a","b". A single object skips this step and sets no columns
    // parameter.
    for (const auto& row : values) {
      if (!row.is_object()) continue;
      for (const auto& [key, value] : row.items()) {
        if (std::ranges::find(columns, key) == columns.end()) columns.push_back(key);
      }
    }
    if (!columns.empty()) {
      std::string list;
      for (const auto& c : columns) list += (list.empty() ? "\"" : ",\"") + c + "\"";
      params_.set("columns", list);
    }
  }
  body_ = std::move(values);
  return *this;
}

Query& Query::upsert(Json values, const UpsertOptions& options) {
  appendPreference(prefer_, options.ignoreDuplicates ? "resolution=ignore-duplicates"
                                                     : "resolution=merge-duplicates");
  if (!options.onConflict.empty()) params_.set("on_conflict", options.onConflict);
  // insert() sets the method, columns and body but leaves prefer_ alone, so the resolution chosen
  // above survives.
  insert(std::move(values));
  return *this;
}

Query& Query::update(Json values) {
  method_ = "PATCH";
  body_ = std::move(values);
  return *this;
}

Query& Query::delete_() {
  method_ = "DELETE";
  // Drops a body left by an earlier insert() or update(), since request() sends whatever body_
  // holds.
  body_.reset();
  return *this;
}

Query& Query::eq(std::string_view column, const FilterValue& value) {
  params_.append(column, "eq." + value.text());
  return *this;
}

Query& Query::gt(std::string_view column, const FilterValue& value) {
  params_.append(column, "gt." + value.text());
  return *this;
}

Query& Query::gte(std::string_view column, const FilterValue& value) {
  params_.append(column, "gte." + value.text());
  return *this;
}

Query& Query::or_(std::string_view filters) {
  params_.append("or", "(" + std::string(filters) + ")");
  return *this;
}

Query& Query::order(std::string_view column, const OrderOptions& options) {
  auto existing = params_.get("order");
  // Later calls add lower-ranked sort keys: ascending "a" followed by descending "b" gives
  // "a.asc,b.desc".
  std::string value = existing && !existing->empty() ? *existing + "," : "";
  value += std::string(column) + (options.ascending ? ".asc" : ".desc");
  params_.set("order", std::move(value));
  return *this;
}

Query& Query::limit(std::int64_t count) {
  params_.set("limit", std::to_string(count));
  return *this;
}

Query& Query::single() {
  // This media type makes PostgREST answer with a bare object and refuse any result that is not
  // exactly one row.
  accept_ = "application/vnd.pgrst.object+json";
  return *this;
}

Query& Query::maybeSingle() {
  // Leaves the request itself unchanged; fetchJson() applies the zero-or-one rule to the array
  // that comes back.
  maybeSingle_ = true;
  return *this;
}

HttpRequest Query::request() const {
  HttpRequest r;
  r.method = method_;
  r.url = client_->settings().SupabaseUrl + "/rest/v1/" + table_;
  if (!params_.empty()) r.url += "?" + params_.toString();
  if (!accept_.empty()) r.headers.emplace_back("Accept", accept_);
  if (!prefer_.empty()) r.headers.emplace_back("Prefer", prefer_);
  const bool reads = method_ == "GET" || method_ == "HEAD";
  // PostgREST takes the schema from Accept-Profile on reads and from Content-Profile on writes.
  r.headers.emplace_back(reads ? "Accept-Profile" : "Content-Profile", "public");
  if (!reads) r.headers.emplace_back("Content-Type", "application/json");
  if (body_) r.body = body_->dump();
  return r;
}

Error severalRowsError() {
  return Error{"JSON object requested, multiple (or no) rows returned", 406, "PGRST116"};
}

namespace {

// A refused answer's readable message: PostgREST's `message`, else the raw text.
Error restError(const HttpResponse& response) {
  Error error{response.body, response.status, {}};
  // With exceptions off, text that is not JSON gives a discarded value; is_object() is then false
  // and the raw body stays as the message.
  auto parsed = Json::parse(response.body, nullptr, false);
  if (parsed.is_object()) {
    if (auto m = parsed.find("message"); m != parsed.end() && m->is_string()) error.message = *m;
    if (auto c = parsed.find("code"); c != parsed.end() && c->is_string()) error.code = *c;
  }
  if (error.message.empty())
    error.message = "Request failed with status " + std::to_string(response.status);
  return error;
}

}  // namespace

Task<Result<std::string>> Query::fetchBody(Query query) {
  auto response = co_await query.client_->sendRest(query.request());
  if (!response) co_return response.error();
  auto& r = response.value();
  if (r.status >= 200 && r.status < 300) co_return std::move(r.body);
  // Old servers answered an empty list with 404 and a JSON array.
  if (r.status == 404) {
    // An empty body counts as success here, and fetchJson() turns it into null.
    if (r.body.empty()) co_return std::string();
    if (Json::parse(r.body, nullptr, false).is_array()) co_return std::string("[]");
  }
  co_return restError(r);
}

Task<Result<Json>> Query::fetchJson(Query query) {
  // Must be read before the query is moved into fetchBody() below.
  const bool maybeSingle = query.maybeSingle_;
  auto body = co_await fetchBody(std::move(query));
  if (!body) co_return body.error();
  if (body->empty()) co_return Json();
  auto data = Json::parse(body.value(), nullptr, false);
  // The request succeeded but its text is not JSON, so that text becomes the error message.
  if (data.is_discarded()) co_return Error{body.value(), 200, {}};
  if (maybeSingle && data.is_array()) {
    // No row gives null, one row is unwrapped from its array, and two or more are an error.
    if (data.size() > 1) co_return severalRowsError();
    co_return data.empty() ? Json() : std::move(data[0]);
  }
  co_return data;
}

}  // namespace kestrova
