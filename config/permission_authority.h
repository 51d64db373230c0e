#pragma once
// Decides whether a page may invoke a command, and whether the opener may open an address.

#include <string>
#include <string_view>

#include "base/result.h"
#include "config/grant_table.h"

namespace ostrel::config {

// Where the invoking page was loaded from: the application's own pages or a remote URL.
struct InvokeOrigin {
  bool local = true;
  std::string_view url;  // for a remote origin
};

class PermissionAuthority {
 public:
  explicit PermissionAuthority(GrantTable table) : table_(std::move(table)) {}

  // Allowed, or the refusal naming the command. Commands without the "plugin:" prefix are the
  // application's own and pass unless the table asks to check them.
  Result<void> check(std::string_view command, std::string_view window_label, InvokeOrigin origin,
                     std::string_view webview_label = {}) const;

  // The facility's global scope, or nullptr.
  const ScopeLists* global_scope(std::string_view facility) const;

  // Whether the opener may open `url`: no deny pattern matches and an allow pattern does.
  Result<void> check_opener_url(std::string_view url) const;

  const GrantTable& table() const { return table_; }

 private:
  GrantTable table_;
};

}  // namespace ostrel::config
