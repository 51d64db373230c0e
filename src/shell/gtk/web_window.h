#pragma once
// A GTK window holding one web view that shows the app's pages.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/app.h"
#include "shell/app_state.h"
#include "shell/record_window.h"
#include "shell/window.h"

namespace ostrel::shell::gtk {

// The app's own origin; pages under it are served from the embedded assets.
inline constexpr const char* kScheme = "ostrel";
inline constexpr const char* kOrigin = "ostrel://localhost";

// One web context for all windows: the asset scheme and the persistent storage.
WebKitWebContext* create_web_context(const std::shared_ptr<AppState>& state);

class WebWindow : public RecordWindow {
 public:
  WebWindow(const AppHandle& app, std::weak_ptr<AppState> state, WebKitWebContext* context,
            const WindowSpec& spec);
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
  bool is_fullscreen() const override;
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
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);

  void send_event(WindowEvent::Kind kind, bool* prevented = nullptr);
  // The window and the web view in the record's background, from their first frame.
  void apply_background();
  bool page_is_local() const;

  AppHandle app_;
  std::weak_ptr<AppState> state_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkCssProvider* background_css_ = nullptr;
  bool focused_ = false;
  // Where the window stood when it was last hidden (its frame's top left corner).
  std::optional<std::pair<int, int>> hidden_at_;
};

}  // namespace ostrel::shell::gtk
