#pragma once
// One entry of the user's tool list, as the server sends it and as void.json keeps it.

#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace ostrel::tools {

struct Tool {
  bool purchased = false;
  std::string id;
  std::string name;  // also the tool's name on disk
  std::string description;
  std::string icon;  // an icon of the Lucide set
  double price = 0;
  std::string version;
  std::optional<std::string> latestReleaseDate;
  std::string prefix;

  friend bool operator==(const Tool&, const Tool&) = default;
};
constexpr auto json_record(json::Tag<Tool>) {
  using R = Tool;
  return json::record<R>("Tool", json::field("purchased", &R::purchased), json::field("id", &R::id),
                         json::field("name", &R::name), json::field("description", &R::description),
                         json::field("icon", &R::icon), json::field("price", &R::price),
                         json::field("version", &R::version),
                         json::field("latestReleaseDate", &R::latestReleaseDate),
                         json::field("prefix", &R::prefix));
}

// The server's answer to the tool-list request; `error` is read and ignored.
struct ApiResponse {
  std::optional<std::vector<Tool>> data;
  std::optional<std::string> error;
};
constexpr auto json_record(json::Tag<ApiResponse>) {
  using R = ApiResponse;
  return json::record<R>("ApiResponse", json::field("data", &R::data),
                         json::field("error", &R::error));
}

}  // namespace ostrel::tools
