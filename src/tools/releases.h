#pragma once
// A tool's release history, asked of the server on every call and never kept.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/context.h"
#include "base/result.h"
#include "json/record.h"
#include "json/value.h"

namespace ostrel::tools {

struct ReleaseEntry {
  std::string version;
  json::Value notes;  // the key must be there; any value, passed on as it came
  bool latest = false;
  std::optional<std::string> releasedAt;
};
constexpr auto json_record(json::Tag<ReleaseEntry>) {
  using R = ReleaseEntry;
  return json::record<R>("ReleaseEntry", json::field("version", &R::version),
                         json::field("notes", &R::notes), json::field("latest", &R::latest),
                         json::field("releasedAt", &R::releasedAt));
}

struct ReleasesResponse {
  std::optional<std::vector<ReleaseEntry>> data;
  std::optional<std::string> error;  // passed through, not interpreted
};
constexpr auto json_record(json::Tag<ReleasesResponse>) {
  using R = ReleasesResponse;
  return json::record<R>("ReleasesResponse", json::field("data", &R::data),
                         json::field("error", &R::error));
}

// GET base + "/api/v1/tools/releases?prefix=" + the prefix, percent-encoded.
Result<ReleasesResponse> get_releases(const account::Context& context, std::string_view prefix);

}  // namespace ostrel::tools
