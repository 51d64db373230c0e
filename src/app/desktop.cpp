#include "app/desktop.h"

#include <filesystem>
#include <system_error>

#include "app/window_background.h"
#include "config/serve_asset.h"
#include "platform/app_data.h"

namespace ostrel::app {
namespace {

// The page's body colours in its light and dark schemes: what a window shows before the page
// paints while the page follows the system.
constexpr shell::SchemeColours kPageBackgrounds{{0xea, 0xe9, 0xe5}, {0x21, 0x20, 0x1f}};

shell::WindowSpec window_spec(const config::WindowRecord& r) {
  shell::WindowSpec s;
  s.label = r.label;
  s.url = r.url;
  s.title = r.title;
  s.width = static_cast<int>(r.width);
  s.height = static_cast<int>(r.height);
  s.create = r.create;
  s.resizable = r.resizable;
  s.maximizable = r.maximizable;
  s.minimizable = r.minimizable;
  s.closable = r.closable;
  s.decorations = r.decorations;
  s.always_on_top = r.always_on_top;
  s.skip_taskbar = r.skip_taskbar;
  s.visible = r.visible;
  s.focus = r.focus;
  s.drag_drop = r.drag_drop_enabled;
  s.devtools = r.devtools.value_or(false);
  if (r.theme) {
    s.theme = *r.theme == config::WindowTheme::dark ? shell::Theme::dark : shell::Theme::light;
  }
  s.scheme_backgrounds = kPageBackgrounds;
  return s;
}

}  // namespace

shell::ShellConfig shell_config(const config::ApplicationContext& context) {
  const config::BuiltInConfig& built_in = context.configuration;
  shell::ShellConfig c;
  c.product_name = built_in.app_name;
  c.version = built_in.app_version;
  c.identifier = built_in.app_id;
  for (const auto& record : built_in.window_list) c.windows.push_back(window_spec(record));

  const config::Assets* assets = context.assets.get();
  std::string policy = built_in.content_security_policy;
  c.serve = [assets, policy](std::string_view path) {
    shell::ServedAsset out;
    auto served = config::serve_asset(*assets, policy, path);
    if (!served) {
      out.status = 404;
      out.content_type = "text/plain";
      return out;
    }
    out.body.assign(served->bytes.begin(), served->bytes.end());
    out.content_type = served->content_type;
    out.content_security_policy = std::move(served->content_security_policy);
    return out;
  };

  const config::PermissionAuthority* authority = &context.permission_authority;
  c.check_permission = [authority](std::string_view key, std::string_view window,
                                   bool local) -> std::optional<std::string> {
    auto allowed = authority->check(key, window, config::InvokeOrigin{local, {}});
    if (allowed) return std::nullopt;
    return allowed.error();
  };
  c.opener_allows = [authority](std::string_view url) {
    return authority->check_opener_url(url).ok();
  };

  const config::RgbaImage& icon = context.default_window_icon;
  c.window_icon.width = static_cast<int>(icon.width);
  c.window_icon.height = static_cast<int>(icon.height);
  c.window_icon.rgba.assign(icon.rgba.begin(), icon.rgba.end());

  // The web view's storage stays on this machine.
  if (auto folder = platform::local_app_data_folder(built_in.app_id)) {
    c.webview_data_dir = *folder / "webview";
    c.webview_cache_dir = *folder / "webview-cache";
    // The page's choice of scheme lives in its storage, out of reach before it runs; the colour
    // it last asked for is kept beside it for the next start.
    const std::filesystem::path kept = *folder / kWindowBackgroundFile;
    for (shell::WindowSpec& window : c.windows) {
      window.background = load_window_background(kept, window.label);
    }
    c.background_chosen = [kept](std::string_view label, std::optional<shell::Colour> colour) {
      (void)save_window_background(kept, label, colour);
    };
  }
  return c;
}

void move_roaming_web_view_storage(const std::string& app_id) {
  auto roaming = platform::app_data_folder(app_id);
  auto local = platform::local_app_data_folder(app_id);
  if (!roaming || !local || *roaming == *local) return;
  std::error_code ec;
  const std::filesystem::path from = *roaming / "webview";
  const std::filesystem::path to = *local / "webview";
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(from, ec)) ||
      std::filesystem::exists(std::filesystem::symlink_status(to, ec))) {
    return;
  }
  std::filesystem::create_directories(*local, ec);
  std::filesystem::rename(from, to, ec);
  if (ec) return;
  // The roaming folder held nothing else; removing a folder that is not empty fails, which is
  // what should happen then.
  std::filesystem::remove(*roaming, ec);
}

AppHandle app_handle_of(const shell::AppHandle& shell_app) {
  return AppHandle(shell_app.config().identifier, std::make_shared<DesktopServices>(shell_app));
}

}  // namespace ostrel::app
