// The build without a web view: every window shows the runtime notice.

#include "shell/win32/webview.h"

namespace ostrel::shell::win32 {
namespace {

class NoWebView : public WebView {
 public:
  void set_bounds(RECT) override {}
  void set_visible(bool) override {}
  void focus() override {}
  void run_script(const std::string&) override {}
  void set_background(std::optional<Colour>) override {}
};

}  // namespace

std::unique_ptr<WebView> create_web_view(HWND, WebViewSettings, WebViewEvents events) {
  if (events.failed) events.failed("this build has no web view");
  return std::make_unique<NoWebView>();
}

}  // namespace ostrel::shell::win32
