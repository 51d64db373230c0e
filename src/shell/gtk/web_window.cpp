/*
 * Shows the app's pages in GTK windows, each holding one WebKitGTK view, with a custom URI scheme
 * answered in-process by the config's serve callback. A window is built unmapped and starts
 * loading in its constructor; present_initially() then maps it if the record asks for that. GTK
 * and WebKit signals arrive in static handlers, which mostly receive the WebWindow as user data
 * and pass events and page messages on with the shared AppState. That state is held weakly, so
 * neither a window nor the web context keeps it alive, and handlers that need it lock it first.
 */
#include "shell/gtk/web_window.h"

#include <gdk/gdkx.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <filesystem>

#include "shell/background.h"
#include "shell/gtk/system_scheme.h"

namespace ostrel::shell::gtk {
namespace {

// Answers one request for the app's scheme. When the state has gone or no serve callback is set,
// the request still has to be finished, so it fails with a not-found error instead of leaving the
// load pending.
void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* weak = static_cast<std::weak_ptr<AppState>*>(data);
  auto state = weak->lock();
  if (!state || !state->config.serve) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not served");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  ServedAsset asset = state->config.serve(path ? path : "");

  // The length is read before the stream takes over the data. The body moves to the heap because
  // WebKit may read it after this function returns: the GBytes borrows the string's buffer and
  // deletes the string when its last reference drops.
  const std::size_t length = asset.body.size();
  auto* body = new std::string(std::move(asset.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(asset.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
  if (asset.content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                asset.content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Finishing the request does not consume these two references; WebKit holds its own for as long
  // as it needs the response and stream.
  g_object_unref(response);
  g_object_unref(stream);
}

// Raising and focusing from a tray click or a second start carries no input event; on X11 the
// server's current time stands in for it, so the window manager does not treat it as stealing.
void present(GtkWidget* window) {
  // Realizing creates the GdkWindow without mapping it, so even a window that was never shown can
  // be asked for the server time. On backends other than X11 the time stays GDK_CURRENT_TIME.
  gtk_widget_realize(window);
  GdkWindow* gdk = gtk_widget_get_window(window);
  guint32 time = GDK_CURRENT_TIME;
  if (gdk && GDK_IS_X11_WINDOW(gdk)) time = gdk_x11_get_server_time(gdk);
  gtk_window_present_with_time(GTK_WINDOW(window), time);
}

}  // namespace

// The caller owns the returned context. The error_code overload keeps a failed directory creation
// from throwing, and the context is built all the same.
WebKitWebContext* create_web_context(const std::shared_ptr<AppState>& state) {
  const ShellConfig& config = state->config;
  std::error_code ec;
  if (!config.webview_data_dir.empty())
    std::filesystem::create_directories(config.webview_data_dir, ec);
  // A null path leaves WebKit to its default directory. The property list ends at a null name, not
  // at a null value, so an empty data directory does not cut off the cache setting after it.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory",
      config.webview_data_dir.empty() ? nullptr : config.webview_data_dir.c_str(),
      "base-cache-directory",
      config.webview_cache_dir.empty() ? nullptr : config.webview_cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  // The callback data is a heap copy of a weak_ptr, freed by the destroy notify. A shared_ptr here
  // would tie the lifetime of the AppState to that of the context.
  webkit_web_context_register_uri_scheme(
      context, kScheme, serve_request, new std::weak_ptr<AppState>(state),
      [](gpointer p) { delete static_cast<std::weak_ptr<AppState>*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  return context;
}

// The state must still be alive here, since the start script and the icon are read from it without
// a check. The signal handlers get the raw this pointer, which is why the destructor disconnects
// them.
WebWindow::WebWindow(const AppHandle& app, std::weak_ptr<AppState> state, WebKitWebContext* context,
                     const WindowSpec& spec)
    : RecordWindow(spec), app_(app), state_(std::move(state)) {
  auto shared = state_.lock();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the name is registered, so no message can arrive without a listener. The
  // signal's detail and the registered name must stay the same string, or messages would not reach
  // on_message().
  g_signal_connect(content, "script-message-received::ostrel", G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler(content, "ostrel");
  // The script has to be in place before the load at the end of the constructor. Injected at
  // document start, it runs ahead of the page's own scripts, and in the top frame only.
  std::string script = page_start_script(*shared);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  // The context and the content manager can only be set at construction, hence g_object_new(). The
  // view takes its own reference to the manager, and its own floating reference is later claimed
  // by the window in gtk_container_add().
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, spec_.devtools);
  // Scripts cannot open windows without a user gesture; requests that still come through are
  // turned down in on_create().
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), spec_.title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_), spec_.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), spec_.decorations);
  gtk_window_set_keep_above(GTK_WINDOW(window_), spec_.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), spec_.skip_taskbar);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), TRUE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), spec_.focus);
  // A window without minimise: GTK's own title bar, where it draws one, offers minimise on normal
  // windows only, and the window manager functions set at realize leave it out. A dialog rather
  // than a toolbar or utility window, which some window managers (Openbox) do not focus on a click.
  if (!spec_.minimizable) {
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
  }
  // A fixed-size GTK window follows the size its content requests and ignores the default size, so
  // the size goes on the view. For a resizable window a size request would also act as a minimum,
  // so it gets a default size instead.
  if (!spec_.resizable) {
    gtk_widget_set_size_request(GTK_WIDGET(view_), spec_.width, spec_.height);
  } else {
    gtk_window_set_default_size(GTK_WINDOW(window_), spec_.width, spec_.height);
  }
  const RgbaImage& icon = shared->config.window_icon;
  // The icon is used only when its buffer holds exactly four bytes per pixel: 32 by 32 needs 4096.
  // The first pixbuf merely borrows the config's pixels, so GTK is given a deep copy that does not
  // depend on them.
  if (icon.width > 0 &&
      icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                 icon.height, icon.width * 4, nullptr, nullptr);
    GdkPixbuf* copy = gdk_pixbuf_copy(pixbuf);
    gtk_window_set_icon(GTK_WINDOW(window_), copy);
    g_object_unref(copy);
    g_object_unref(pixbuf);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // The provider stays attached for the window's lifetime, and apply_background() only reloads its
  // contents. It therefore has to exist before the first call below.
  background_css_ = gtk_css_provider_new();
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_),
                                 GTK_STYLE_PROVIDER(background_css_),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  apply_background();

  // The window is not realized yet, so on_realize() catches the first realize, which present() may
  // trigger. Connected after that, it would miss its chance to set the window manager functions.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  if (spec_.focus) {
    // Created focused: ask again once mapped, when the window manager manages the window.
    g_signal_connect(
        window_, "map-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
          // This handler carries the window as its data while the others carry the WebWindow, so
          // the match removes this one alone. Without that, every later map, such as show() after
          // hide(), would ask for focus again.
          g_signal_handlers_disconnect_matched(w, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, w);
          // Not when it was hidden again meanwhile.
          if (gtk_widget_get_visible(w)) present(w);
          return FALSE;
        }),
        window_);
  }

  std::string url = spec_.url;
  if (url.find("://") == std::string::npos) {
    url = std::string(kOrigin) + "/" + (url.starts_with("/") ? url.substr(1) : url);
  }
  webkit_web_view_load_uri(view_, url.c_str());
}

// Disconnecting comes first, so signals raised while the widgets are torn down cannot reach an
// object that is being destroyed. The window owns the view, so the view and its content manager
// must be used before gtk_widget_destroy().
WebWindow::~WebWindow() {
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
    gtk_widget_destroy(window_);
  }
  // This is the reference from gtk_css_provider_new(); the style context held one of its own.
  if (background_css_) g_object_unref(background_css_);
}

// The focused case goes through present(), which maps the window as well as asking for focus. The
// other case only maps it.
void WebWindow::present_initially() {
  if (!spec_.visible) return;
  if (spec_.focus) {
    present(window_);
  } else {
    gtk_widget_show(window_);
  }
}

// Window manager hints: no minimise or maximise, and resizing only where allowed.
void WebWindow::on_realize(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  // Moving is always allowed, and the record's flags add the rest. With resizable and closable
  // alone the result is move, resize and close, drawn with border, title, menu and resize handles;
  // closing has no decoration flag to add.
  int functions = GDK_FUNC_MOVE;
  int decorations = GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU;
  if (self->spec_.resizable) {
    functions |= GDK_FUNC_RESIZE;
    decorations |= GDK_DECOR_RESIZEH;
  }
  if (self->spec_.minimizable) {
    functions |= GDK_FUNC_MINIMIZE;
    decorations |= GDK_DECOR_MINIMIZE;
  }
  if (self->spec_.maximizable) {
    functions |= GDK_FUNC_MAXIMIZE;
    decorations |= GDK_DECOR_MAXIMIZE;
  }
  if (self->spec_.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
  // Skipped for an undecorated window, because setting a decoration mask here would bring back the
  // frame the constructor turned off.
  if (self->spec_.decorations) {
    gdk_window_set_decorations(gdk, static_cast<GdkWMDecoration>(decorations));
  }
}

// A window that has not been hidden before has no stored position, so its placement is left to the
// window manager.
Result<void> WebWindow::show() {
  // The window manager places a window that maps again as a new one (centred on the size it had
  // when first placed); put it back where it stood.
  if (hidden_at_ && !gtk_widget_get_visible(window_)) {
    gtk_window_move(GTK_WINDOW(window_), hidden_at_->first, hidden_at_->second);
  }
  gtk_widget_show(window_);
  return {};
}

// The position is read before hiding, while the window manager still has the window in place. A
// second hide() in a row skips this and keeps the position already stored.
Result<void> WebWindow::hide() {
  if (gtk_widget_get_visible(window_)) {
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    hidden_at_.emplace(x, y);
  }
  gtk_widget_hide(window_);
  return {};
}

Result<void> WebWindow::set_focus() {
  present(window_);
  return {};
}

Result<void> WebWindow::set_inner_size(Size size) {
  int w = static_cast<int>(size.width + 0.5);
  int h = static_cast<int>(size.height + 0.5);
  if (w <= 0 || h <= 0) return Err(std::string("invalid window size"));
  gtk_widget_set_size_request(GTK_WIDGET(view_), w, h);
  gtk_window_resize(GTK_WINDOW(window_), w, h);
  return {};
}

// Listeners hear CloseRequested first and may prevent the close, which still counts as success.
// Otherwise the window disappears at once and its removal is left to remove_window_later(). With
// the state gone, send_event() leaves prevented false, and the second check returns before
// anything is hidden.
Result<void> WebWindow::close() {
  bool prevented = false;
  send_event(WindowEvent::Kind::CloseRequested, &prevented);
  if (prevented) return {};
  if (!state_.lock()) return {};
  gtk_widget_hide(window_);
  remove_window_later(app_, state_, spec_.label);
  return {};
}

Result<void> WebWindow::set_background(std::optional<Colour> colour) {
  spec_.background = colour;
  apply_background();
  return {};
}

// Until the page paints, GTK shows the window's theme colour and the web view its own white.
void WebWindow::apply_background() {
  // With no colour set, the view turns white and the empty stylesheet replaces any earlier rule,
  // so the window returns to its theme colour. Channels are scaled from 0-255 to 0-1, so 51
  // becomes 0.2.
  const auto colour = window_background(spec_, system_prefers_dark());
  // The web view's default when there is none.
  const Colour shown = colour.value_or(Colour{255, 255, 255});
  const GdkRGBA rgba{shown.r / 255.0, shown.g / 255.0, shown.b / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &rgba);
  const std::string css =
      colour ? "window { background-color: " + colour_text(*colour) + "; }" : std::string();
  gtk_css_provider_load_from_data(background_css_, css.c_str(), static_cast<gssize>(css.size()),
                                  nullptr);
}

bool WebWindow::is_visible() const { return gtk_widget_get_visible(window_); }
// Tracked by the focus signal handlers, so it is false until the first focus-in arrives.
bool WebWindow::is_focused() const { return focused_; }

bool WebWindow::is_maximized() const { return gtk_window_is_maximized(GTK_WINDOW(window_)); }

// There is no GdkWindow before the window is realized, and the answer is then false;
// is_fullscreen() works the same way.
bool WebWindow::is_minimized() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
}

bool WebWindow::is_fullscreen() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}

std::string WebWindow::title() const {
  const char* t = gtk_window_get_title(GTK_WINDOW(window_));
  return t ? t : "";
}

double WebWindow::scale_factor() const { return gtk_widget_get_scale_factor(window_); }

// Reports physical pixels: a view of 800 by 600 at scale factor 2 gives 1600 by 1200.
// set_inner_size() does not divide by the scale, so a size read here must be converted before it
// is passed back.
Size WebWindow::inner_size() const {
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
  double s = scale_factor();
  return {a.width * s, a.height * s};
}

// The frame extents include the window manager's frame. Before realize there is no frame to
// measure, so the inner size stands in.
Size WebWindow::outer_size() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return inner_size();
  GdkRectangle r;
  gdk_window_get_frame_extents(gdk, &r);
  double s = scale_factor();
  return {r.width * s, r.height * s};
}

// The origin is the top left corner of the GdkWindow itself, inside any window manager frame,
// whereas outer_position() gives the corner of that frame. Both return a default Position until
// the window is realized.
Position WebWindow::inner_position() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return {};
  int x = 0, y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  double s = scale_factor();
  return {x * s, y * s};
}

Position WebWindow::outer_position() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return {};
  GdkRectangle r;
  gdk_window_get_frame_extents(gdk, &r);
  double s = scale_factor();
  return {r.x * s, r.y * s};
}

// Runs asynchronously; with a null callback, neither the script's result nor an error from it is
// reported back.
void WebWindow::run_script(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The local shared_ptr keeps the state alive during the dispatch. When the state is gone,
// prevented is left untouched, so callers must initialise it.
void WebWindow::send_event(WindowEvent::Kind kind, bool* prevented) {
  auto state = state_.lock();
  if (!state) return;
  WindowEvent event{kind};
  dispatch_window_event(app_, *state, *this, event);
  if (prevented) *prevented = event.close_prevented;
}

// Returns TRUE on each path, since GTK's default would destroy the widget while this object still
// points to it. The posted task captures the label instead of the window and looks it up again,
// because the window may be gone by the time it runs.
gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (!self->spec_.closable) return TRUE;
  // Handled after the signal returns: closing may destroy this window.
  auto state = self->state_.lock();
  if (!state) return TRUE;
  std::string label = self->spec_.label;
  AppHandle app = self->app_;
  app.post([app, label] {
    if (Window* w = app.window(label)) (void)w->close();
  });
  return TRUE;
}

// The flag changes before the event goes out, so a listener calling is_focused() already sees the
// new value. FALSE lets GTK's own focus handling run as well.
gboolean WebWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->focused_ = true;
  self->send_event(WindowEvent::Kind::Focused);
  return FALSE;
}

gboolean WebWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  self->focused_ = false;
  self->send_event(WindowEvent::Kind::Unfocused);
  return FALSE;
}

// Window managers that ignore the functions (Openbox offers minimise to every dialog) may still
// minimise the window; with no taskbar button it would have no way back but the tray.
gboolean WebWindow::on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  // Both masks are needed: the first says the iconified bit changed, the second that it is now
  // set. Restoring changes the bit too but clears it, so it does not trigger another call.
  if (!self->spec_.minimizable && (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) &&
      (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED)) {
    gtk_window_deiconify(GTK_WINDOW(widget));
  }
  return FALSE;
}

bool WebWindow::page_is_local() const {
  const char* uri = webkit_web_view_get_uri(view_);
  std::string_view u = uri ? uri : "";
  std::string prefix = std::string(kOrigin) + "/";
  return u.starts_with(prefix);
}

// Only string messages are accepted. The text is copied because jsc_value_to_string() returns
// memory that must be freed here, and the page's origin is checked when the message arrives, since
// the view may have navigated since the last one.
void WebWindow::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  auto state = self->state_.lock();
  if (!state) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  handle_page_message(self->app_, *state, self->spec_.label, message, self->page_is_local());
}

// At commit the new document replaces the old one, whose listeners can no longer be reached.
// Forgetting them when a load merely starts would lose them even if it failed and the old page
// stayed.
void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebWindow*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (auto state = self->state_.lock()) forget_listeners(*state, self->spec_.label);
}

// The window shows the app's own pages only; anything else (a dropped file, a script moving the
// page elsewhere) stays where it is.
gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string_view uri = webkit_uri_request_get_uri(request);
  // The bare origin is compared whole because the prefix test requires a slash after the host.
  // FALSE hands the decision to WebKit's default handling, while ignoring it and returning TRUE
  // cancels the navigation.
  if (uri.starts_with(std::string(kOrigin) + "/") || uri == kOrigin || uri == "about:blank") {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Returning null refuses the new view, so window.open() and links aimed at a new window open
// nothing.
GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

}  // namespace ostrel::shell::gtk
