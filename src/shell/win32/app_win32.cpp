// The Win32 event loop and the services the framework asks of its back end.

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "platform/windows/command_line.h"
#include "platform/windows/wide_text.h"
#include "shell/app_state.h"
#include "shell/win32/backend.h"
#include "shell/win32/web_window.h"

namespace ostrel::shell {
namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr const wchar_t* kHostClass = L"Ostrel.Host";

struct Loop {
  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  HWND host = nullptr;
  // Main thread only.
  bool running = false;
};

Loop& loop() {
  static Loop instance;
  return instance;
}

void run_posted() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(loop().mutex);
      if (loop().posted.empty()) return;
      work = std::move(loop().posted.front());
      loop().posted.pop_front();
    }
    work();
  }
}

LRESULT CALLBACK host_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunPosted) {
    run_posted();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND create_host() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = host_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kHostClass;
  RegisterClassExW(&wc);
  // A top-level window that is never shown (a message-only window could not own others).
  return CreateWindowExW(WS_EX_TOOLWINDOW, kHostClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         wc.hInstance, nullptr);
}

void run_loop() {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

namespace win32 {

HWND host_window() {
  std::lock_guard lock(loop().mutex);
  return loop().host;
}

int shell_execute_error(std::intptr_t returned) {
  // ShellExecuteW reports its failure in what it returns, not in GetLastError: a Win32 code for
  // some, one of its own SE_ERR_ codes for the others.
  switch (returned) {
    case 0:
    case SE_ERR_OOM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE:
      return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC:
      return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY:
      return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND:
      return ERROR_DLL_NOT_FOUND;
    default:
      return static_cast<int>(returned);  // ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED and the like
  }
}

}  // namespace win32

void backend_post(std::function<void()> work) {
  HWND host;
  {
    std::lock_guard lock(loop().mutex);
    loop().posted.push_back(std::move(work));
    host = loop().host;
  }
  // Before the loop runs, the work waits in the queue until the host window exists.
  if (host) PostMessageW(host, kRunPosted, 0, 0);
}

bool backend_quit() {
  if (!loop().running) return false;
  PostQuitMessage(0);
  return true;
}

Result<void> backend_run(const AppHandle& app, const std::shared_ptr<AppState>& state) {
  // Sharp at every monitor's scale; the windows size themselves in logical pixels.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // The web view needs a single-threaded apartment on the UI thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LINK_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  HWND host = create_host();
  if (!host) return Err(platform::os_error_text(static_cast<int>(GetLastError())));
  {
    std::lock_guard lock(loop().mutex);
    loop().host = host;
  }
  PostMessageW(host, kRunPosted, 0, 0);

  for (const WindowSpec& spec : state->config.windows) {
    if (!spec.create) continue;
    state->windows[spec.label] = std::make_unique<win32::WebWindow>(app, state, spec);
  }
  for (auto& [label, window] : state->windows) {
    static_cast<win32::WebWindow*>(window.get())->present_initially();
  }

  std::optional<std::string> setup_error;
  backend_post([app, state, &setup_error] {
    if (!state->setup) return;
    auto done = state->setup(app);
    if (!done) {
      setup_error = done.error();
      PostQuitMessage(0);
    }
  });

  state->loop_running = true;
  loop().running = true;
  run_loop();
  loop().running = false;
  state->loop_running = false;

  state->tray.reset();
  state->windows.clear();
  {
    std::lock_guard lock(loop().mutex);
    loop().host = nullptr;
    loop().posted.clear();
  }
  DestroyWindow(host);
  if (SUCCEEDED(com)) CoUninitialize();
  if (setup_error) return Err(*setup_error);
  return {};
}

Result<void> backend_spawn(const std::vector<std::string>& args) {
  // The running executable, whatever name it was started by.
  auto exe = platform::executable_path_wide();
  if (!exe) return Err(exe.error());
  std::vector<std::wstring> rest;
  for (std::size_t i = 1; i < args.size(); ++i) rest.push_back(platform::to_wide(args[i]));
  std::wstring line = platform::command_line(*exe, rest);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(exe->c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return Err(platform::os_error_text(static_cast<int>(GetLastError())));
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

Result<void> backend_open_url(const std::string& url) {
  // Anything else handed to the shell could start a program or open a file.
  const auto colon = url.find(':');
  std::string scheme = url.substr(0, colon == std::string::npos ? 0 : colon);
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") {
    return Err("Not allowed to open url " + url);
  }
  const std::wstring wide = platform::to_wide(url);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) return Err(platform::os_error_text(win32::shell_execute_error(result)));
  return {};
}

}  // namespace ostrel::shell
