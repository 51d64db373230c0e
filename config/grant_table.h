#pragma once
// Which facility commands a page may invoke, from which windows and origins, and the scopes the
// facilities read (the opener's URL allow-list).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace ostrel::config {

// A label or URL pattern in shell wildcard syntax: `*` stands for any run of characters
// (slashes included); everything else matches itself, case-sensitively.
class WildcardPattern {
 public:
  explicit WildcardPattern(std::string pattern) : pattern_(std::move(pattern)) {}
  bool matches(std::string_view text) const;
  const std::string& text() const { return pattern_; }

 private:
  std::string pattern_;
};

struct CommandGrant {
  // Local: the application's own pages. Remote: pages whose URL matches the pattern.
  std::optional<WildcardPattern> remote_url;
  std::vector<WildcardPattern> windows;
  std::vector<WildcardPattern> webviews;
  std::optional<std::uint64_t> scope;
};

struct ScopeLists {
  std::vector<json::Value> allow;
  std::vector<json::Value> deny;
};

struct GrantTable {
  // Keys such as "plugin:window|close", compared whole and case-sensitively.
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists, std::less<>> global_scopes;
  // Whether the application's own commands (no "plugin:" prefix) need a grant too.
  bool check_own_commands = false;
};

// The table of window `main`: the granted facility commands, local origin only, plus the
// opener's allow-list of mailto:, tel:, http: and https: addresses.
GrantTable main_window_grants();

}  // namespace ostrel::config
