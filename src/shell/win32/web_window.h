#pragma once
// A Win32 window holding one web view that shows the app's pages, or a short notice when the web
// view's runtime is missing.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "shell/app.h"
#include "shell/app_state.h"
#include "shell/record_window.h"
#include "shell/win32/webview.h"
#include "shell/window.h"

namespace ostrel::shell::win32 {

class RuntimeNotice;

class WebWindow : public RecordWindow {
 public:
  WebWindow(const AppHandle& app, std::weak_ptr<AppState> state, const WindowSpec& spec);
  ~WebWindow() override;

  Result<void> show() override;
  Result<void> hide() override;
  Result<void> set_focus() override;
  Result<void> set_inner_size(Size size) override;
  Result<void> close() override;
  Result<void> set_background(std::optional<Colour> colour) override;

  bool is_visible() const override;
  bool is_focused() const override;
  bool is_maximized() const override;
  bool is_minimized() const override;
  bool is_fullscreen() const override { return false; }
  std::string title() const override;
  double scale_factor() const override;
  Size inner_size() const override;
  Size outer_size() const override;
  Position inner_position() const override;
  Position outer_position() const override;

  void run_script(const std::string& script) override;

  // Shows the window if its record says so; called once after creation.
  void present_initially();

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);

  void send_event(WindowEvent::Kind kind, bool* prevented = nullptr);
  void show_runtime_notice(const std::string& reason);
  // The title bar in the record's theme, or the system's when it has none.
  void apply_theme();
  // The window, its notice and the web view in the record's background.
  void apply_background();
  void layout();
  // The window size whose client area is `inner` logical pixels at the window's scale.
  SIZE outer_for(Size inner) const;

  AppHandle app_;
  std::weak_ptr<AppState> state_;
  HWND hwnd_ = nullptr;
  HICON icon_big_ = nullptr;
  HICON icon_small_ = nullptr;
  Size logical_inner_;
  bool focused_ = false;
  std::unique_ptr<WebView> web_view_;
  std::unique_ptr<RuntimeNotice> notice_;
  // The background shown and its brush; none: the system's window colour.
  std::optional<Colour> background_;
  struct BrushDeleter {
    void operator()(HBRUSH brush) const { DeleteObject(brush); }
  };
  std::unique_ptr<std::remove_pointer_t<HBRUSH>, BrushDeleter> background_brush_;
};

}  // namespace ostrel::shell::win32
