#pragma once

// Serves a folder of the data directory (seed media, uploaded pictures) under
// a URL prefix, with byte ranges so video players can seek.

#include <filesystem>
#include <optional>
#include <string>

#include "Context.h"

namespace devstack {

RequestHandler makeStaticFiles(std::string urlPrefix, std::filesystem::path root);

// The file a request path names inside `root`, or nothing when the path
// tries to leave it ('..', '.', empty or hidden segments, NUL, backslashes).
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& root,
                                                   std::string_view relativePath);

std::string contentTypeFor(const std::filesystem::path& file);

}  // namespace devstack
