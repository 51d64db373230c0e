#pragma once
// What the desktop framework is started with: identity, windows, the page's assets and the
// permission check. The application layer fills it from its built-in configuration.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::shell {

enum class Theme { light, dark };

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Colour&) const = default;
};

// A window's background in the system's light and in its dark mode.
struct SchemeColours {
  Colour light;
  Colour dark;
};

// One window to create at start-up. Sizes are logical pixels.
struct WindowSpec {
  std::string label = "main";
  std::string url = "index.html";  // a path inside the embedded assets
  std::string title;
  int width = 800;
  int height = 600;
  bool create = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool visible = true;
  bool focus = true;
  bool drag_drop = true;
  bool devtools = false;
  std::optional<Theme> theme;  // absent: follows the system
  // What the window shows until its page paints, and behind it: `background` when set, otherwise
  // the colour of `scheme_backgrounds` for the system's mode, otherwise the toolkit's own.
  std::optional<Colour> background;
  std::optional<SchemeColours> scheme_backgrounds;
};

// One answer of the asset server.
struct ServedAsset {
  int status = 200;
  std::string body;
  std::string content_type;
  // Sent as the Content-Security-Policy header when present.
  std::optional<std::string> content_security_policy;
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, row by row
};

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSpec> windows;
  // Answers every request of a page under the app's own origin; `path` is the raw request path.
  std::function<ServedAsset(std::string_view path)> serve;
  // Nothing when the facility command `key` may run for a page of window `window_label` whose
  // origin is (or is not) the app's own; otherwise the refusal text.
  std::function<std::optional<std::string>(std::string_view key, std::string_view window_label,
                                           bool local_origin)>
      check_permission;
  // Whether the URL opener may open `url` for a page.
  std::function<bool(std::string_view url)> opener_allows;
  // A page set (or, with nothing, cleared) its window's background; lets the app keep it for the
  // window's next start.
  std::function<void(std::string_view window_label, std::optional<Colour> background)>
      background_chosen;
  RgbaImage window_icon;
  // Where the web views keep their storage (local storage, caches); created on demand.
  std::filesystem::path webview_data_dir;
  std::filesystem::path webview_cache_dir;
};

}  // namespace ostrel::shell
