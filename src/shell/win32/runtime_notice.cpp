#include "shell/win32/runtime_notice.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include "platform/windows/wide_text.h"
#include "shell/app_state.h"

namespace ostrel::shell::win32 {
namespace {

constexpr int kMargin = 24;

std::wstring notice_text(const std::string& product) {
  const std::wstring name = platform::to_wide(product);
  const std::wstring url = platform::to_wide(kRuntimeDownloadUrl);
  return name + L" needs the Microsoft Edge WebView2 Runtime to show this window.\n\n" +
         L"<a href=\"" + url + L"\">Download the runtime's installer from Microsoft</a> and " +
         L"run it, then choose Quit " + name + L" in the tray menu and start " + name +
         L" again.\n\nThe tray menu and the tools keep working meanwhile.";
}

}  // namespace

RuntimeNotice::RuntimeNotice(HWND parent, const std::string& product_name) {
  link_ = CreateWindowExW(0, WC_LINK, notice_text(product_name).c_str(),
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0, parent, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
}

RuntimeNotice::~RuntimeNotice() {
  if (link_) DestroyWindow(link_);
  if (font_) DeleteObject(font_);
}

void RuntimeNotice::place(RECT area, UINT dpi) {
  if (!link_) return;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    SendMessageW(link_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (font_) DeleteObject(font_);
    font_ = font;
  }
  const int margin = MulDiv(kMargin, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
  MoveWindow(link_, area.left + margin, area.top + margin, area.right - area.left - 2 * margin,
             area.bottom - area.top - 2 * margin, TRUE);
}

bool RuntimeNotice::on_notify(LPARAM lparam) {
  const auto* header = reinterpret_cast<const NMHDR*>(lparam);
  if (header->hwndFrom != link_ || (header->code != NM_CLICK && header->code != NM_RETURN)) {
    return false;
  }
  (void)backend_open_url(kRuntimeDownloadUrl);
  return true;
}

}  // namespace ostrel::shell::win32
