/*
 * Fetches the list and writes it through to the cache file, which read_cached_tools reads back.
 * get_tools falls back to that file in two cases: no response, or a decoded answer without data. A
 * response that fails to decode is an error, even when a cached list exists.
 */
#include "tools/tool_list.h"

#include "account/server_call.h"
#include "base/utf8.h"
#include "platform/file_ops.h"
#include "platform/whole_file.h"

namespace ostrel::tools {

std::string tool_cache_text(const std::vector<Tool>& tools) {
  return json::to_json(tools, json::Style::Pretty);
}

Result<std::vector<Tool>> read_cached_tools(const std::filesystem::path& path) {
  auto text = platform::read_whole_file(path);
  if (!text) return Err(std::move(text).error());
  // Checked before parsing, so bad bytes give this message and not the JSON reader's.
  if (!is_valid_utf8(*text)) return Err("stream did not contain valid UTF-8");
  auto tools = json::from_text<std::vector<Tool>>(*text);
  if (!tools) return Err(tools.error().to_string());
  return std::move(tools).value();
}

Result<std::vector<Tool>> get_tools(const account::Context& context) {
  auto folder = context.data_folder();
  if (!folder) return Err(std::move(folder).error());
  const auto cache = *folder / kToolCacheFile;

  net::Request request;
  request.url = account::api_url(context.api_base_url, "/tools");
  const std::string token = account::bearer_token(context);
  request.headers = {account::json_content_type(), account::authorization(token)};

  // No answer at all: the cached list stands in, and the client's error is dropped.
  auto response = net::send(request);
  if (!response) return read_cached_tools(cache);

  auto answer = account::decode_success<ApiResponse>(*response);
  if (!answer) return Err(std::move(answer).error());
  // Absent differs from empty: "data": [] goes on and replaces the cache with an empty list.
  if (!answer->data) return read_cached_tools(cache);

  if (auto made = platform::create_folders(cache.parent_path()); !made) {
    return Err(std::move(made).error());
  }
  // Must come before the move below empties the list; a failed write fails the call.
  if (auto written = platform::replace_file(cache, tool_cache_text(*answer->data)); !written) {
    return Err(std::move(written).error());
  }
  return std::move(*answer->data);
}

}  // namespace ostrel::tools
