/*
 * Finds the foreign key that links an embedded relation to its parent and turns it into pairs of
 * columns to join on. resolveRelationship gathers the keys that could be meant, drops those that a
 * hint rules out, and succeeds only if exactly one is left. None gives a 400, and several give a
 * 300 that lists the choices. The result points into the catalogue, which must outlive it.
 */
#include "Relationship.h"

#include <algorithm>

namespace devstack::rest {
namespace {

// Points to a key inside the catalogue. The same key can stand in the list twice, once per
// direction.
struct Candidate {
  const ForeignKey* key;
  bool toOne;  // the parent holds the key
};

bool matchesHint(const Candidate& c, const std::string& hint) {
  if (c.key->name == hint) return true;
  // A key over several columns can be picked only by its constraint name.
  return c.key->fromColumns.size() == 1 && c.key->fromColumns.front() == hint;
}

Relationship follow(const Catalog& catalog, const Candidate& c) {
  Relationship r;
  r.toOne = c.toOne;
  r.target = catalog.table(c.toOne ? c.key->toTable : c.key->fromTable);
  // Each pair holds the parent's column first and the target's second. For a key books.author_id
  // to authors.id, embedding authors in books gives (author_id, id), and embedding books in
  // authors gives (id, author_id).
  for (size_t i = 0; i < c.key->fromColumns.size(); ++i) {
    if (c.toOne) {
      r.joins.emplace_back(c.key->fromColumns[i], c.key->toColumns[i]);
    } else {
      r.joins.emplace_back(c.key->toColumns[i], c.key->fromColumns[i]);
    }
  }
  return r;
}

nlohmann::json describe(const Candidate& c) {
  std::string columns;
  for (const auto& col : c.key->fromColumns) columns += (columns.empty() ? "" : ", ") + col;
  // Always worded from the table that holds the key, whichever side is the parent; only the
  // cardinality tells the direction.
  return {{"cardinality", c.toOne ? "many-to-one" : "one-to-many"},
          {"embedding", c.key->fromTable + " with " + c.key->toTable},
          {"relationship", c.key->name + " using " + c.key->fromTable + "(" + columns + ") and " +
                               c.key->toTable + "(" +
                               [&] {
                                 std::string out;
                                 for (const auto& col : c.key->toColumns) {
                                   out += (out.empty() ? "" : ", ") + col;
                                 }
                                 return out;
                               }() +
                               ")"}};
}

}  // namespace

ApiResult<Relationship> resolveRelationship(const Catalog& catalog, const Table& parent,
                                            const SelectItem& embed) {
  std::vector<Candidate> candidates;
  // A table of that name wins: the parent's key columns are tried only when there is none.
  if (catalog.table(embed.name)) {
    for (const auto& fk : catalog.foreignKeys()) {
      // Two separate tests, not an else: a key from a table to itself passes both and is added
      // once per direction.
      if (fk.fromTable == parent.name && fk.toTable == embed.name)
        candidates.push_back({&fk, true});
      if (fk.toTable == parent.name && fk.fromTable == embed.name) {
        candidates.push_back({&fk, false});
      }
    }
  } else {
    // A foreign-key column (or constraint) of the parent names the row it
    // points to: `courses:course_id(title)`.
    for (const auto& fk : catalog.foreignKeys()) {
      // Only keys that the parent holds count here, so the result is to-one.
      if (fk.fromTable != parent.name) continue;
      bool byColumn = fk.fromColumns.size() == 1 && fk.fromColumns.front() == embed.name;
      if (byColumn || fk.name == embed.name) candidates.push_back({&fk, true});
    }
  }
  // Every hint has to match, so each further one can only narrow the list.
  for (const auto& hint : embed.hints) {
    std::erase_if(candidates, [&](const Candidate& c) { return !matchesHint(c, hint); });
  }
  if (candidates.empty()) {
    return ApiError{400, "PGRST200",
                    "Could not find a relationship between '" + parent.name + "' and '" +
                        embed.name + "' in the schema cache",
                    "Searched for a foreign key relationship between '" + parent.name + "' and '" +
                        embed.name + "' in the schema 'public', but no matches were found."};
  }
  if (candidates.size() > 1) {
    nlohmann::json details = nlohmann::json::array();
    std::string hint = "Try changing '" + embed.name + "' to one of the following: ";
    for (size_t i = 0; i < candidates.size(); ++i) {
      details.push_back(describe(candidates[i]));
      // Offers the constraint name, which matchesHint accepts: with keys k1 and k2 the text reads
      // 'authors!k1', 'authors!k2'.
      hint += (i ? ", '" : "'") + embed.name + "!" + candidates[i].key->name + "'";
    }
    hint += ". Find the desired relationship in the 'details' key.";
    return ApiError{300, "PGRST201",
                    "Could not embed because more than one relationship was found for '" +
                        parent.name + "' and '" + embed.name + "'",
                    details, hint};
  }
  return follow(catalog, candidates.front());
}

}  // namespace devstack::rest
