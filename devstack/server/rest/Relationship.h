#pragma once

// Which foreign key an embedding such as `teacher:users!teacher_id(name)` or
// `courses:course_id(title)` follows, decided as PostgREST decides it.

#include <string>
#include <utility>
#include <vector>

#include "../ApiError.h"
#include "Catalog.h"
#include "Query.h"

namespace devstack::rest {

struct Relationship {
  const Table* target = nullptr;
  bool toOne = false;
  // Pairs of (parent column, target column) that must be equal.
  std::vector<std::pair<std::string, std::string>> joins;
};

// PGRST200 when nothing links the two, PGRST201 (300) when several do and no
// hint picks one.
ApiResult<Relationship> resolveRelationship(const Catalog& catalog, const Table& parent,
                                            const SelectItem& embed);

}  // namespace devstack::rest
