#pragma once
// The web view inside a window. Created asynchronously: until it is ready, scripts are dropped;
// when the runtime is missing or fails, `failed` is called instead and the view never appears.

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/config.h"

namespace ostrel::shell::win32 {

struct WebViewSettings {
  std::wstring url;
  std::string start_script;
  std::filesystem::path user_data_folder;
  bool devtools = false;
  bool drag_drop = false;
  // What the view shows before and behind the page; nothing: the runtime's white.
  std::optional<Colour> background;
  std::function<ServedAsset(std::string_view path)> serve;
};

struct WebViewEvents {
  // A message the page posted, and whether it came from the app's own origin.
  std::function<void(const std::string& text, bool local_origin)> message;
  // A new document has begun to load.
  std::function<void()> new_document;
  // The runtime is missing or could not start; `reason` is for the log.
  std::function<void(const std::string& reason)> failed;
};

class WebView {
 public:
  virtual ~WebView() = default;
  virtual void set_bounds(RECT bounds) = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void focus() = 0;
  virtual void run_script(const std::string& script) = 0;
  virtual void set_background(std::optional<Colour> colour) = 0;
};

// Starts creating the web view as a child of `parent`.
std::unique_ptr<WebView> create_web_view(HWND parent, WebViewSettings settings,
                                         WebViewEvents events);

}  // namespace ostrel::shell::win32
