/*
 * Answers permission questions from a grant table that it owns and does not change. A command is
 * looked up by its full name, then each of its grants is tested against origin, webview and
 * window; opener addresses are tested against scope patterns instead. In both cases a deny match
 * outweighs an allow match, and no match at all is a refusal.
 */
#include "config/permission_authority.h"

#include <algorithm>

namespace ostrel::config {
namespace {

bool any_matches(const std::vector<WildcardPattern>& patterns, std::string_view text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const WildcardPattern& p) { return p.matches(text); });
}

// A grant with a remote URL never fits a local page, and one without never fits a remote page.
// Either label is enough, and an empty pattern list matches nothing.
bool grant_fits(const CommandGrant& grant, std::string_view window, std::string_view webview,
                InvokeOrigin origin) {
  bool origin_fits =
      grant.remote_url ? !origin.local && grant.remote_url->matches(origin.url) : origin.local;
  return origin_fits &&
         (any_matches(grant.webviews, webview) || any_matches(grant.windows, window));
}

bool listed(const std::map<std::string, std::vector<CommandGrant>, std::less<>>& map,
            std::string_view command, std::string_view window, std::string_view webview,
            InvokeOrigin origin) {
  auto it = map.find(command);
  if (it == map.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const CommandGrant& g) { return grant_fits(g, window, webview, origin); });
}

// Entries without a string under "url" match nothing.
bool url_listed(const std::vector<json::Value>& scopes, std::string_view url) {
  return std::any_of(scopes.begin(), scopes.end(), [&](const json::Value& v) {
    const json::Value* pattern = v.find("url");
    return pattern != nullptr && pattern->is_string() &&
           WildcardPattern(pattern->as_string()).matches(url);
  });
}

}  // namespace

Result<void> PermissionAuthority::check(std::string_view command, std::string_view window_label,
                                        InvokeOrigin origin, std::string_view webview_label) const {
  if (!command.starts_with("plugin:") && !table_.check_own_commands) {
    return {};
  }
  if (!listed(table_.denied, command, window_label, webview_label, origin) &&
      listed(table_.allowed, command, window_label, webview_label, origin)) {
    return {};
  }
  return Err("command " + std::string(command) + " not allowed");
}

// The pointer leads into the table held here, so it must not outlive this object.
const ScopeLists* PermissionAuthority::global_scope(std::string_view facility) const {
  auto it = table_.global_scopes.find(facility);
  return it == table_.global_scopes.end() ? nullptr : &it->second;
}

Result<void> PermissionAuthority::check_opener_url(std::string_view url) const {
  const ScopeLists* scope = global_scope("opener");
  // A missing opener scope refuses every address.
  if (scope != nullptr && !url_listed(scope->deny, url) && url_listed(scope->allow, url)) {
    return {};
  }
  return Err("opening " + std::string(url) + " is not allowed");
}

}  // namespace ostrel::config
