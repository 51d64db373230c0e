#pragma once
// The user's tool list from the server, kept in void.json in the data folder. The cached copy
// answers when the server cannot be reached or sends no list.

#include <filesystem>
#include <string>
#include <vector>

#include "account/context.h"
#include "base/result.h"
#include "tools/tool.h"

namespace ostrel::tools {

inline constexpr const char* kToolCacheFile = "void.json";

// The tool list as it is kept: pretty JSON with a two-blank indent, no line break at the end.
std::string tool_cache_text(const std::vector<Tool>& tools);

// void.json read as a list of Tool, or the file system's or the reader's message.
Result<std::vector<Tool>> read_cached_tools(const std::filesystem::path& path);

// GET base + "/api/v1/tools"; a list in a 2xx answer replaces void.json and is returned.
Result<std::vector<Tool>> get_tools(const account::Context& context);

}  // namespace ostrel::tools
