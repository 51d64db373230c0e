/*
 * Implements a top-level window that hosts a web view, or a notice in its place when the web view
 * fails. The constructor creates the native window, fixes its scale, colours and icons, then
 * starts the web view with callbacks into this object. Native messages come through window_proc to
 * handle, which keeps layout, focus and colours up to date and passes focus changes on as window
 * events. The application state is held weakly, so events that come after it is gone do nothing.
 * Sizes are set in logical units but read back in physical pixels.
 */
#include "shell/win32/web_window.h"

#include <cstdio>

#include "platform/windows/wide_text.h"
#include "shell/background.h"
#include "shell/win32/app_origin.h"
#include "shell/win32/backend.h"
#include "shell/win32/icon.h"
#include "shell/win32/runtime_notice.h"
#include "shell/win32/system_theme.h"
#include "shell/win32/title_bar.h"

namespace ostrel::shell::win32 {
namespace {

constexpr const wchar_t* kWindowClass = L"Ostrel.Window";

// The static makes the registration run once, on the first window; a `proc` passed later is
// ignored.
void register_class(WNDPROC proc) {
  static const bool registered = [proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kWindowClass;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

// WS_CLIPCHILDREN keeps the window's own painting off the web view and the notice. A window
// without decorations is a bare popup, and its resize, minimise and maximise settings have no
// effect here.
DWORD style_of(const WindowSpec& spec) {
  DWORD style = WS_CLIPCHILDREN;
  if (!spec.decorations) return style | WS_POPUP;
  style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  if (spec.resizable) style |= WS_THICKFRAME;
  if (spec.minimizable) style |= WS_MINIMIZEBOX;
  if (spec.maximizable) style |= WS_MAXIMIZEBOX;
  return style;
}

DWORD ex_style_of(const WindowSpec& spec) {
  DWORD ex = 0;
  if (spec.always_on_top) ex |= WS_EX_TOPMOST;
  // Without a taskbar button the window is owned by the hidden host window instead.
  if (!spec.skip_taskbar) ex |= WS_EX_APPWINDOW;
  // Files dropped onto the window go nowhere (the web view has its own switch).
  if (spec.drag_drop) ex |= WS_EX_ACCEPTFILES;
  return ex;
}

COLORREF colour_ref(Colour c) { return RGB(c.r, c.g, c.b); }

// Logical units to pixels, rounded to the nearest for positive values: 800 at 144 DPI is 1200, and
// 101 at 120 DPI is 126.25, so 126.
int scaled(double logical, UINT dpi) {
  return static_cast<int>(logical * dpi / USER_DEFAULT_SCREEN_DPI + 0.5);
}

}  // namespace

// The state has to be alive here, as its config supplies the icon and the web view's settings. If
// the window cannot be created, the object still exists with a null `hwnd_`, which the other
// methods check.
WebWindow::WebWindow(const AppHandle& app, std::weak_ptr<AppState> state, const WindowSpec& spec)
    : RecordWindow(spec), app_(app), state_(std::move(state)) {
  auto shared = state_.lock();
  register_class(&WebWindow::window_proc);
  logical_inner_ = {static_cast<double>(spec_.width), static_cast<double>(spec_.height)};

  const DWORD style = style_of(spec_);
  const DWORD ex_style = ex_style_of(spec_);
  // The monitor is not known before the window exists, so the first size uses the system's scale.
  const UINT dpi = GetDpiForSystem();
  RECT r{0, 0, scaled(spec_.width, dpi), scaled(spec_.height, dpi)};
  AdjustWindowRectExForDpi(&r, style, FALSE, ex_style, dpi);
  // `this` travels to window_proc in the creation parameters. Messages sent during creation
  // therefore reach handle() before this call returns, while `web_view_` and `notice_` are still
  // null.
  hwnd_ = CreateWindowExW(ex_style, kWindowClass, platform::to_wide(spec_.title).c_str(), style,
                          CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left, r.bottom - r.top,
                          spec_.skip_taskbar ? host_window() : nullptr, nullptr,
                          GetModuleHandleW(nullptr), this);
  if (!hwnd_) {
    std::fprintf(stderr, "cannot create window %s\n", spec_.label.c_str());
    return;
  }
  // The monitor it landed on may have another scale than the system's.
  (void)set_inner_size(logical_inner_);
  apply_theme();
  // Has to come before the settings are filled in, because it computes `background_`, which they
  // pass to the web view.
  apply_background();

  const RgbaImage& icon = shared->config.window_icon;
  // The two sizes are separate icons made for this window's DPI. WM_SETICON does not take
  // ownership, so they are kept and destroyed with the window.
  icon_big_ = icon_from_rgba(icon, GetSystemMetricsForDpi(SM_CXICON, GetDpiForWindow(hwnd_)));
  icon_small_ = icon_from_rgba(icon, GetSystemMetricsForDpi(SM_CXSMICON, GetDpiForWindow(hwnd_)));
  if (icon_big_) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_big_));
  if (icon_small_) {
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_small_));
  }

  WebViewSettings settings;
  // An address with a scheme is used as it stands; any other text goes through app_url.
  settings.url = spec_.url.find("://") == std::string::npos ? app_url(spec_.url)
                                                            : platform::to_wide(spec_.url);
  settings.start_script = page_start_script(*shared);
  settings.user_data_folder = shared->config.webview_data_dir;
  settings.devtools = spec_.devtools;
  settings.drag_drop = spec_.drag_drop;
  settings.background = background_;
  settings.serve = shared->config.serve;

  // The callbacks capture `this`, so the web view must not outlive the window; the destructor
  // resets it first.
  WebViewEvents events;
  events.message = [this](const std::string& text, bool local_origin) {
    if (auto s = state_.lock()) handle_page_message(app_, *s, spec_.label, text, local_origin);
  };
  events.new_document = [this] {
    if (auto s = state_.lock()) forget_listeners(*s, spec_.label);
  };
  events.failed = [this](const std::string& reason) { show_runtime_notice(reason); };
  web_view_ = create_web_view(hwnd_, std::move(settings), std::move(events));
  // The WM_SIZE messages sent during creation found no web view to place.
  layout();
}

// The web view and the notice go while their parent still exists, since DestroyWindow would take
// the child windows with it. The user data is cleared next so that the closing messages do not
// reach handle() on an object being destroyed.
WebWindow::~WebWindow() {
  web_view_.reset();
  notice_.reset();
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  if (icon_big_) DestroyIcon(icon_big_);
  if (icon_small_) DestroyIcon(icon_small_);
}

void WebWindow::present_initially() {
  if (!hwnd_ || !spec_.visible) return;
  // SW_SHOWNOACTIVATE shows the window without taking the focus from the one in use.
  ShowWindow(hwnd_, spec_.focus ? SW_SHOW : SW_SHOWNOACTIVATE);
  if (spec_.focus) (void)set_focus();
}

// A repeated failure is logged but adds no second notice. The web view is hidden because both fill
// the same client area. The new controls have no size until layout() places them.
void WebWindow::show_runtime_notice(const std::string& reason) {
  std::fprintf(stderr, "the web view cannot start: %s\n", reason.c_str());
  if (!hwnd_ || notice_) return;
  if (web_view_) web_view_->set_visible(false);
  auto state = state_.lock();
  notice_ = std::make_unique<RuntimeNotice>(hwnd_, state ? state->config.product_name : "");
  layout();
}

void WebWindow::apply_theme() {
  if (!hwnd_) return;
  // The window's own theme wins; without one it follows the system's mode for apps.
  const bool dark = spec_.theme ? *spec_.theme == Theme::dark : !apps_are_light();
  use_dark_title_bar(hwnd_, dark);
}

// Computes the colour anew from the spec and the system's mode and hands it to the parts that
// paint. With no colour the brush is null, and WM_ERASEBKGND falls back to the class brush.
// Children are redrawn too, so that the notice asks for its colours again.
void WebWindow::apply_background() {
  if (!hwnd_) return;
  background_ = window_background(spec_, !apps_are_light());
  background_brush_.reset(background_ ? CreateSolidBrush(colour_ref(*background_)) : nullptr);
  if (web_view_) web_view_->set_background(background_);
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// An empty value removes the window's own colour, after which the background follows the system's
// mode again.
Result<void> WebWindow::set_background(std::optional<Colour> colour) {
  if (!hwnd_) return Err(std::string("the window does not exist"));
  spec_.background = colour;
  apply_background();
  return {};
}

// Gives both children the whole client area, in physical pixels. Safe to repeat, and called
// whenever the size, the DPI or the set of children changes.
void WebWindow::layout() {
  if (!hwnd_) return;
  RECT client;
  GetClientRect(hwnd_, &client);
  if (web_view_) web_view_->set_bounds(client);
  if (notice_) notice_->place(client, GetDpiForWindow(hwnd_));
}

// The styles are read from the live window so that the frame matches what it has now. An inner
// size of 800 x 600 at 144 DPI gives a client area of 1200 x 900 plus the frame. Needs a valid
// `hwnd_`.
SIZE WebWindow::outer_for(Size inner) const {
  const UINT dpi = GetDpiForWindow(hwnd_);
  RECT r{0, 0, scaled(inner.width, dpi), scaled(inner.height, dpi)};
  AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)), dpi);
  return {r.right - r.left, r.bottom - r.top};
}

Result<void> WebWindow::show() {
  if (!hwnd_) return Err(std::string("the window does not exist"));
  ShowWindow(hwnd_, SW_SHOW);
  return {};
}

Result<void> WebWindow::hide() {
  if (!hwnd_) return Err(std::string("the window does not exist"));
  ShowWindow(hwnd_, SW_HIDE);
  return {};
}

Result<void> WebWindow::set_focus() {
  if (!hwnd_) return Err(std::string("the window does not exist"));
  // A minimised window is restored first, or it would get the focus without being seen.
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  BringWindowToTop(hwnd_);
  // Windows may refuse to let a background process take the foreground; the web view is then not
  // focused and the caller gets an error.
  if (!SetForegroundWindow(hwnd_)) return Err(std::string("the window could not take the focus"));
  if (web_view_) web_view_->focus();
  return {};
}

// Takes logical units and resizes in place, without moving, activating or restacking the window.
Result<void> WebWindow::set_inner_size(Size size) {
  if (!hwnd_) return Err(std::string("the window does not exist"));
  if (size.width <= 0 || size.height <= 0) return Err(std::string("invalid window size"));
  logical_inner_ = size;
  const SIZE outer = outer_for(size);
  SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  return {};
}

// Asks the listeners first: a prevented close leaves the window as it was and still counts as
// success. Otherwise the window is hidden at once and its removal is handed to
// remove_window_later. If the state is gone, nothing happens.
Result<void> WebWindow::close() {
  bool prevented = false;
  send_event(WindowEvent::Kind::CloseRequested, &prevented);
  if (prevented) return {};
  if (!state_.lock()) return {};
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
  remove_window_later(app_, state_, spec_.label);
  return {};
}

bool WebWindow::is_visible() const { return hwnd_ && IsWindowVisible(hwnd_); }
// Follows WM_ACTIVATE instead of asking Windows, so it matches the last focus change that handle()
// saw.
bool WebWindow::is_focused() const { return focused_; }
bool WebWindow::is_maximized() const { return hwnd_ && IsZoomed(hwnd_); }
bool WebWindow::is_minimized() const { return hwnd_ && IsIconic(hwnd_); }

std::string WebWindow::title() const {
  if (!hwnd_) return {};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()))));
  return platform::to_utf8(text);
}

double WebWindow::scale_factor() const {
  // 144 DPI gives 1.5; without a window the scale is 1.
  return hwnd_ ? GetDpiForWindow(hwnd_) / static_cast<double>(USER_DEFAULT_SCREEN_DPI) : 1.0;
}

// Physical pixels, unlike the argument of set_inner_size: a window set to 800 wide reports 1200 at
// 150% scale. Zero when there is no window.
Size WebWindow::inner_size() const {
  RECT r{};
  if (hwnd_) GetClientRect(hwnd_, &r);
  return {static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top)};
}

Size WebWindow::outer_size() const {
  RECT r{};
  if (hwnd_) GetWindowRect(hwnd_, &r);
  return {static_cast<double>(r.right - r.left), static_cast<double>(r.bottom - r.top)};
}

Position WebWindow::inner_position() const {
  // The client area's top left corner, converted to screen coordinates.
  POINT p{0, 0};
  if (hwnd_) ClientToScreen(hwnd_, &p);
  return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

Position WebWindow::outer_position() const {
  RECT r{};
  if (hwnd_) GetWindowRect(hwnd_, &r);
  return {static_cast<double>(r.left), static_cast<double>(r.top)};
}

void WebWindow::run_script(const std::string& script) {
  if (web_view_) web_view_->run_script(script);
}

// `*prevented` is written only when the event was dispatched, so callers must initialise it.
void WebWindow::send_event(WindowEvent::Kind kind, bool* prevented) {
  auto state = state_.lock();
  if (!state) return;
  WindowEvent event{kind};
  dispatch_window_event(app_, *state, *this, event);
  if (prevented) *prevented = event.close_prevented;
}

LRESULT CALLBACK WebWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Stores the object at the first message that carries it, so that later ones find it in the user
  // data. Messages before that, and those after the destructor clears the pointer, get the default
  // handling.
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* self = static_cast<WebWindow*>(created->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<WebWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

// A case that breaks goes on to DefWindowProcW; one that returns has dealt with the message
// completely.
LRESULT WebWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE: {
      if (!spec_.closable) return 0;
      // Handled after this message: closing may destroy this window.
      std::string label = spec_.label;
      // The posted work holds copies and looks the window up by label, because this object may be
      // gone by the time it runs.
      AppHandle app = app_;
      app.post([app, label] {
        if (Window* w = app.window(label)) (void)w->close();
      });
      return 0;
    }
    case WM_ACTIVATE: {
      const bool active = LOWORD(wparam) != WA_INACTIVE;
      // Only a real change sends an event; a repeated activation would otherwise report the focus
      // twice.
      if (active == focused_) break;
      focused_ = active;
      if (active && web_view_) web_view_->focus();
      send_event(active ? WindowEvent::Kind::Focused : WindowEvent::Kind::Unfocused);
      break;
    }
    case WM_SIZE:
      layout();
      break;
    case WM_DPICHANGED: {
      // The suggested rectangle keeps the logical size at the new scale.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      // This usually sends WM_SIZE as well. The explicit layout() covers a rectangle of unchanged
      // size, where the notice still needs its font and margin for the new DPI.
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
      layout();
      return 0;
    }
    case WM_SETTINGCHANGE:
      // A window without a theme of its own follows the system's light or dark mode.
      if (is_colour_mode_change(lparam)) {
        // Theme and background are checked separately: a window with a fixed theme can still have
        // a background that follows the system.
        if (!spec_.theme) apply_theme();
        if (!spec_.background) apply_background();
      }
      break;
    case WM_ERASEBKGND:
      if (background_brush_) {
        RECT client;
        GetClientRect(hwnd_, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, background_brush_.get());
        // Nonzero tells Windows that the background is erased; without a brush the class brush
        // does it.
        return 1;
      }
      break;
    case WM_NOTIFY:
      if (notice_ && notice_->on_notify(lparam)) return 0;
      break;
    case WM_CTLCOLORSTATIC: {
      // The notice on the window's own background rather than a dialog's.
      auto dc = reinterpret_cast<HDC>(wparam);
      if (background_) {
        // White text on a dark background, black on a light one, so that the notice stays readable
        // on whatever colour was set.
        SetTextColor(dc, is_dark(*background_) ? RGB(255, 255, 255) : RGB(0, 0, 0));
        SetBkColor(dc, colour_ref(*background_));
        // A stock brush: some controls delete the brush they are given.
        SetDCBrushColor(dc, colour_ref(*background_));
        return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
      }
      // With no background colour the notice takes the system's window colours, which match the
      // class brush.
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace ostrel::shell::win32
