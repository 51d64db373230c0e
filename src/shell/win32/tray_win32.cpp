// The tray icon in the notification area, with its popup menu.

// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <windowsx.h>
// clang-format on

#include <cstdio>
#include <memory>

#include "platform/os_error.h"
#include "shell/app_state.h"
#include "shell/win32/icon.h"
#include "shell/win32/menu_model.h"
#include "shell/win32/system_theme.h"

namespace ostrel::shell {
namespace {

// Given to the shell in add() and matched in proc().
constexpr UINT kTrayMessage = WM_APP + 2;
// Together with the window handle this identifies the icon to the shell.
constexpr UINT kIconId = 1;
constexpr const wchar_t* kTrayClass = L"Ostrel.Tray";

// Call it straight after the failure: a later API call may overwrite the thread's last error.
std::string last_error_text() { return platform::os_error_text(static_cast<int>(GetLastError())); }

// A tray notification as the framework's event; nothing for those it does not report.
std::optional<TrayEvent> tray_event(UINT notification) {
  using K = TrayEvent::Kind;
  using B = TrayEvent::Button;
  using S = TrayEvent::ButtonState;
  switch (notification) {
    case WM_LBUTTONDOWN:
      return TrayEvent{K::Click, B::Left, S::Down};
    case WM_LBUTTONUP:
      return TrayEvent{K::Click, B::Left, S::Up};
    case WM_RBUTTONDOWN:
      return TrayEvent{K::Click, B::Right, S::Down};
    case WM_RBUTTONUP:
      return TrayEvent{K::Click, B::Right, S::Up};
    case WM_MBUTTONDOWN:
      return TrayEvent{K::Click, B::Middle, S::Down};
    case WM_MBUTTONUP:
      return TrayEvent{K::Click, B::Middle, S::Up};
    case WM_LBUTTONDBLCLK:
      return TrayEvent{K::DoubleClick, B::Left, S::Up};
    case WM_RBUTTONDBLCLK:
      return TrayEvent{K::DoubleClick, B::Right, S::Up};
    case WM_MBUTTONDBLCLK:
      return TrayEvent{K::DoubleClick, B::Middle, S::Up};
    // Moves, enters and leaves carry a fixed Left and Up, whatever the buttons are doing.
    case WM_MOUSEMOVE:
      return TrayEvent{K::Move, B::Left, S::Up};
    case NIN_POPUPOPEN:
      return TrayEvent{K::Enter, B::Left, S::Up};
    case NIN_POPUPCLOSE:
      return TrayEvent{K::Leave, B::Left, S::Up};
    default:
      return std::nullopt;
  }
}

// One tray icon with its hidden window, menu and callbacks. The shell sends mouse activity to the
// window as kTrayMessage; proc finds the object through the window's user data, and
// on_notification either opens the menu or calls `on_icon`. The object must not move, because the
// window holds its address.
class Tray {
 public:
  Tray(const AppHandle& app, TraySpec spec)
      : app_(app), spec_(std::move(spec)), menu_(spec_.menu) {}
  // The shell entry is removed while the window that identifies it still exists. Clearing the user
  // data sends the messages of DestroyWindow to DefWindowProcW instead of to an object being
  // destroyed.
  ~Tray() {
    if (added_) {
      NOTIFYICONDATAW data = notify_data();
      Shell_NotifyIconW(NIM_DELETE, &data);
    }
    if (hwnd_) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
    if (icon_) DestroyIcon(icon_);
  }
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Apart from the constructor so that it can return an error; the destructor copes with any step
  // not reached. A notification area that takes no icon is not an error.
  Result<void> build() {
    if (!menu_.get()) return Err(last_error_text());
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Tray::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kTrayClass;
    // The result is not needed: for a second tray the class already exists, and a real failure
    // shows when the window is created.
    RegisterClassExW(&wc);
    // Top-level (though never shown): the taskbar's restart is announced to top-level windows only.
    hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, wc.hInstance, nullptr);
    if (!hwnd_) return Err(last_error_text());
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    // Must precede make_icon, which picks the image by this flag.
    light_taskbar_ = win32::taskbar_is_light();
    icon_ = make_icon();
    if (!icon_) return Err(std::string("the tray image cannot be made into an icon"));
    // The notification area may not be up yet (a start at login); the icon then comes with it.
    if (!add())
      std::fprintf(stderr, "the notification area took no icon yet: %s\n",
                   last_error_text().c_str());
    return {};
  }

 private:
  NOTIFYICONDATAW notify_data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd_;
    data.uID = kIconId;
    return data;
  }

  // White shows on a dark taskbar only; a light one gets the dark image.
  HICON make_icon() const {
    // Without a light-taskbar image the ordinary one serves both modes.
    const bool dark_image = light_taskbar_ && !spec_.light_taskbar_icon.rgba.empty();
    return win32::icon_from_rgba(dark_image ? spec_.light_taskbar_icon : spec_.icon,
                                 GetSystemMetricsForDpi(SM_CXSMICON, GetDpiForSystem()));
  }

  void on_colour_mode_change() {
    const bool light = win32::taskbar_is_light();
    // The same message comes when only the apps' mode changed; the icon is then left alone.
    if (light == light_taskbar_) return;
    light_taskbar_ = light;
    HICON icon = make_icon();
    if (!icon) return;
    // While the shell has no icon, the new one is only stored, and the next add() uses it.
    if (added_) {
      NOTIFYICONDATAW data = notify_data();
      data.uFlags = NIF_ICON;
      data.hIcon = icon;
      if (!Shell_NotifyIconW(NIM_MODIFY, &data)) {
        std::fprintf(stderr, "the tray icon could not take the taskbar's colours: %s\n",
                     last_error_text().c_str());
      }
    }
    DestroyIcon(icon_);
    icon_ = icon;
  }

  bool add() {
    NOTIFYICONDATAW data = notify_data();
    // No tooltip: the tray icon has neither tooltip nor title.
    data.uFlags = NIF_ICON | NIF_MESSAGE;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon_;
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return false;
    added_ = true;
    // The version has to be set after each NIM_ADD, since proc reads its parameters in the version
    // 4 layout.
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
    return true;
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null until build() stores the pointer and again once the destructor clears it.
    auto* self = reinterpret_cast<Tray*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
      if (message == kTrayMessage) {
        // In version 4 the low word of lParam is the event and wParam holds the screen position.
        // The signed macros matter on monitors left of or above the primary one, where coordinates
        // are negative.
        self->on_notification(LOWORD(lparam), {GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)});
        return 0;
      }
      if (message == WM_SETTINGCHANGE && win32::is_colour_mode_change(lparam)) {
        self->on_colour_mode_change();
        return 0;
      }
      // This number is assigned at run time. The message also brings in the icon that build()
      // could not add because the taskbar was not up.
      if (message == self->taskbar_created_) {
        // Explorer restarted and forgot every icon.
        self->added_ = false;
        if (!self->add()) std::fprintf(stderr, "the tray icon could not be shown again\n");
        return 0;
      }
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  void on_notification(UINT notification, POINT at) {
    // A right click arrives as button messages, which reach `on_icon`, and as WM_CONTEXTMENU,
    // which opens the menu. With `menu_on_left_click` off, NIN_SELECT falls through to tray_event
    // and gives nothing.
    if (notification == WM_CONTEXTMENU ||
        (notification == NIN_SELECT && spec_.menu_on_left_click)) {
      popup(at);
      return;
    }
    if (auto event = tray_event(notification); event && spec_.on_icon) spec_.on_icon(app_, *event);
  }

  void popup(POINT at) {
    // The marks show the state as it is now: it may have changed elsewhere since the last time.
    if (spec_.check_state) {
      menu_.refresh_marks([this](const std::string& id) { return spec_.check_state(app_, id); });
    }
    // The menu closes on a click elsewhere only while its owner is the foreground window.
    SetForegroundWindow(hwnd_);
    // TPM_RETURNCMD makes the call return the chosen id, and TPM_NONOTIFY keeps the menu from
    // sending the window notifications. The call runs its own message loop and returns once the
    // menu is closed.
    UINT flags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN;
    flags |= GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    const auto command =
        static_cast<UINT>(TrackPopupMenuEx(menu_.get(), flags, at.x, at.y, hwnd_, nullptr));
    // An empty message after the menu closes is the customary companion of SetForegroundWindow;
    // without it the next menu may vanish as soon as it opens.
    PostMessageW(hwnd_, WM_NULL, 0, 0);
    // A dismissed menu returns 0, which take_command turns into nothing, so `on_menu` is not
    // called.
    auto choice = menu_.take_command(command);
    if (choice && spec_.on_menu) spec_.on_menu(app_, *choice);
  }

  AppHandle app_;
  TraySpec spec_;
  win32::PopupMenu menu_;
  HWND hwnd_ = nullptr;
  HICON icon_ = nullptr;
  UINT taskbar_created_ = 0;
  bool added_ = false;
  bool light_taskbar_ = false;
};

}  // namespace

// The untyped pointer still runs Tray's destructor, so dropping the last copy removes the icon.
// That has to happen on the thread that called this, as DestroyWindow works only on the creating
// thread. If build() fails, the half-built tray is cleaned up on return.
Result<std::shared_ptr<void>> backend_create_tray(const AppHandle& app, TraySpec spec) {
  auto tray = std::make_shared<Tray>(app, std::move(spec));
  auto built = tray->build();
  if (!built) return Err(built.error());
  return std::shared_ptr<void>(std::move(tray));
}

}  // namespace ostrel::shell
