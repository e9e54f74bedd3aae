#pragma once

// Reads a multipart/form-data body (RFC 7578) into its parts. The parts are
// views into the body, which must outlive them.

#include <optional>
#include <string_view>
#include <vector>

namespace devstack {

struct FormPart {
  std::string_view name;
  std::string_view filename;
  std::string_view contentType;
  std::string_view data;
};

// The boundary named by a Content-Type header of multipart/form-data.
std::optional<std::string_view> multipartBoundary(std::string_view contentType);

// Nothing when the body is not well formed for that boundary.
std::optional<std::vector<FormPart>> parseMultipart(std::string_view body,
                                                    std::string_view boundary);

}  // namespace devstack
