/*
 * Builds the table of what window `main` may invoke and supplies the wildcard matching that grants
 * and scopes are checked with. A fixed list of facilities and commands is flattened into one map
 * entry per command, keyed by the full command name. The opener's address patterns go into a
 * global scope instead, since they limit an argument and not a command.
 */
#include "config/grant_table.h"

#include <array>

namespace ostrel::config {
namespace {

struct FacilityCommands {
  std::string_view facility;
  std::initializer_list<std::string_view> commands;
};

// The core facilities' default sets, the opener's, process', store's and updater's default sets,
// and three more window commands the page needs (close, set_background_color, start_dragging).
const std::array<FacilityCommands, 13>& granted_commands() {
  // An initializer_list does not own its elements, so the rows are built in place in a static that
  // lives as long as the program. The array size has to follow the number of rows: too many do not
  // compile, and too few leave empty entries that grant nothing.
  static const std::array<FacilityCommands, 13> table{{
      {"app",
       {"bundle_type", "framework_version", "identifier", "name", "register_listener",
        "remove_listener", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"process", {"exit", "restart"}},
      {"resources", {"close"}},
      {"store",
       {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
        "reset", "save", "set", "values"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors",
        "close",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "set_background_color",
        "start_dragging",
        "theme",
        "title"}},
  }};
  return table;
}

json::Value url_scope(std::string_view pattern) {
  json::Object o;
  o["url"] = pattern;
  return o;
}

}  // namespace

bool WildcardPattern::matches(std::string_view text) const {
  // Greedy match with backtracking to the last `*`.
  std::string_view p = pattern_;
  // `star` is the position of the last `*` seen and `star_text` the place in the text where its
  // run ends. With "a*bc" and "abbc", the `*` first takes nothing, "b" matches and "c" fails on
  // the second "b"; the run then grows by one character and "bc" matches the end.
  std::size_t pi = 0, ti = 0;
  std::size_t star = std::string_view::npos, star_text = 0;
  while (ti < text.size()) {
    // Tested before the literal comparison, so a `*` in the pattern is a wildcard even where the
    // text has a `*` too.
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      star_text = ti;
    } else if (pi < p.size() && p[pi] == text[ti]) {
      ++pi;
      ++ti;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ti = ++star_text;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Trailing stars may stand for nothing, so "tel:*" matches "tel:" as well. Any other unused
  // pattern character means no match.
  return pi == p.size();
}

GrantTable main_window_grants() {
  GrantTable table;
  for (const FacilityCommands& f : granted_commands()) {
    for (std::string_view command : f.commands) {
      std::string key = "plugin:";
      key += f.facility;
      key += '|';
      key += command;
      // No remote URL makes the grant local only. The webview list is empty, so the window label
      // alone decides.
      CommandGrant grant{std::nullopt, {WildcardPattern("main")}, {}, std::nullopt};
      table.allowed.insert_or_assign(std::move(key), std::vector<CommandGrant>{std::move(grant)});
    }
  }
  ScopeLists opener;
  // Matching is case-sensitive and covers the whole address, so one starting with "HTTPS:" fits
  // none of these patterns.
  for (std::string_view pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    opener.allow.push_back(url_scope(pattern));
  }
  table.global_scopes.emplace("opener", std::move(opener));
  table.check_own_commands = false;
  return table;
}

}  // namespace ostrel::config
