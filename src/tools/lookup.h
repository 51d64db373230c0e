#pragma once
// Finding a tool's name (and icon) by its prefix in the cached tool list.

#include <optional>
#include <string>
#include <string_view>

#include "account/context.h"
#include "base/result.h"
#include "json/record.h"

namespace ostrel::tools {

struct LocalTool {
  std::string name;
  std::string icon;
};
constexpr auto json_record(json::Tag<LocalTool>) {
  using R = LocalTool;
  return json::record<R>("LocalTool", json::field("name", &R::name), json::field("icon", &R::icon));
}

// The name of the first cached tool with exactly this prefix, or none: also none for any failure
// on the way and for a name that is not one plain path component.
std::optional<std::string> cached_tool_name(const account::Context& context,
                                            std::string_view prefix);

// The first cached tool with exactly this prefix, or the first failure's text ("Tool not found").
Result<LocalTool> local_tool_by_prefix(const account::Context& context, std::string_view prefix);

}  // namespace ostrel::tools
