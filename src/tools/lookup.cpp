/*
 * Reads the cache file anew for each lookup and scans the list in order for the prefix. Both
 * public functions share these two steps and differ on failure: one folds it into none, the other
 * passes its text on.
 */
#include "tools/lookup.h"

#include "platform/path_text.h"
#include "tools/tool_list.h"

namespace ostrel::tools {

namespace {

Result<std::vector<Tool>> cached_tools(const account::Context& context) {
  auto folder = context.data_folder();
  if (!folder) return Err(std::move(folder).error());
  return read_cached_tools(*folder / kToolCacheFile);
}

const Tool* first_with_prefix(const std::vector<Tool>& tools, std::string_view prefix) {
  for (const auto& t : tools) {
    // Case-sensitive; of duplicates the first wins. The pointer leads into `tools` and is valid
    // only while that list lives.
    if (t.prefix == prefix) return &t;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> cached_tool_name(const account::Context& context,
                                            std::string_view prefix) {
  auto tools = cached_tools(context);
  if (!tools) return std::nullopt;
  const Tool* tool = first_with_prefix(*tools, prefix);
  if (tool == nullptr || !platform::is_plain_name(tool->name)) return std::nullopt;
  return tool->name;
}

Result<LocalTool> local_tool_by_prefix(const account::Context& context, std::string_view prefix) {
  auto tools = cached_tools(context);
  if (!tools) return Err(std::move(tools).error());
  const Tool* tool = first_with_prefix(*tools, prefix);
  if (tool == nullptr) return Err("Tool not found");
  // Copied out, since the list ends with this call.
  return LocalTool{tool->name, tool->icon};
}

}  // namespace ostrel::tools
