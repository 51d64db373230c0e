/*
 * Shows a text and a link as two child controls of a given window. The constructor creates them
 * without a size, so nothing is visible until the parent calls place, which it has to repeat when
 * its area or DPI changes. The parent also passes its WM_NOTIFY messages to on_notify, which opens
 * the download page when the link is followed.
 */
#include "shell/win32/runtime_notice.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>

#include "platform/windows/wide_text.h"
#include "shell/app_state.h"

namespace ostrel::shell::win32 {
namespace {

// In pixels at 96 DPI; place scales it.
constexpr int kMargin = 24;

// Plain text in a static control, which takes the colours its parent gives it; the link control
// draws its plain text in the system's colours, so it holds the link alone.
std::wstring notice_text(const std::string& product) {
  const std::wstring name = platform::to_wide(product);
  return name + L" needs the Microsoft Edge WebView2 Runtime to show this window.\n\n" +
         L"Install the runtime, then choose Quit " + name + L" in the tray menu and start " + name +
         L" again. The tray menu and the tools keep working meanwhile.";
}

std::wstring link_text() {
  return L"<a href=\"" + platform::to_wide(kRuntimeDownloadUrl) +
         L"\">Download the runtime's installer from Microsoft</a>";
}

}  // namespace

RuntimeNotice::RuntimeNotice(HWND parent, const std::string& product_name) {
  text_ = CreateWindowExW(0, WC_STATICW, notice_text(product_name).c_str(),
                          WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, parent,
                          nullptr, GetModuleHandleW(nullptr), nullptr);
  link_ = CreateWindowExW(0, WC_LINK, link_text().c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0,
                          0, 0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The controls go before the font, which they use until they are destroyed.
RuntimeNotice::~RuntimeNotice() {
  if (text_) DestroyWindow(text_);
  if (link_) DestroyWindow(link_);
  if (font_) DeleteObject(font_);
}

// Does nothing unless both controls exist. The parent's area is in physical pixels, so margin and
// font are brought to `dpi` first.
void RuntimeNotice::place(RECT area, UINT dpi) {
  if (!text_ || !link_) return;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
    SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    SendMessageW(link_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The old font is deleted only once both controls have been given the new one.
    if (font_) DeleteObject(font_);
    font_ = font;
  }
  // At 144 DPI the margin is 24 * 144 / 96 = 36 pixels.
  const int margin = MulDiv(kMargin, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
  const int width = area.right - area.left - 2 * margin;
  // The text's height at this width, then a blank line, then the link.
  RECT text{0, 0, width, 0};
  // One extra character leaves room for the terminator GetWindowTextW writes; the resize then cuts
  // to the length it returned.
  std::wstring content(static_cast<std::size_t>(GetWindowTextLengthW(text_)) + 1, L'\0');
  content.resize(static_cast<std::size_t>(
      GetWindowTextW(text_, content.data(), static_cast<int>(content.size()))));
  int line = 0;
  if (HDC dc = GetDC(text_)) {
    HGDIOBJ old =
        SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
    // DT_CALCRECT draws nothing: it sets the rectangle's bottom to the wrapped text's height. The
    // control's own font must be selected first, or the height would be that of another font.
    DrawTextW(dc, content.c_str(), static_cast<int>(content.size()), &text,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    line = metrics.tmHeight + metrics.tmExternalLeading;
    SelectObject(dc, old);
    ReleaseDC(text_, dc);
  }
  const int top = area.top + margin;
  MoveWindow(text_, area.left + margin, top, width, text.bottom, TRUE);
  const int link_top = top + text.bottom + line;
  // The link gets the rest of the area; in a window too short for it the height is held at 0
  // instead of going negative.
  MoveWindow(link_, area.left + margin, link_top, width,
             std::max(0, static_cast<int>(area.bottom) - margin - link_top), TRUE);
}

bool RuntimeNotice::on_notify(LPARAM lparam) {
  const auto* header = reinterpret_cast<const NMHDR*>(lparam);
  // Other controls' notifications, and the link's other ones, are left to the parent. NM_RETURN is
  // the Enter key on the focused link.
  if (header->hwndFrom != link_ || (header->code != NM_CLICK && header->code != NM_RETURN)) {
    return false;
  }
  (void)backend_open_url(kRuntimeDownloadUrl);
  return true;
}

}  // namespace ostrel::shell::win32
