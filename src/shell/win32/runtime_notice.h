#pragma once
// What a window shows instead of its page when the web view's runtime is missing or fails: a short
// text with the runtime's download address, which opens in the browser when clicked.

#include <windows.h>

#include <string>

namespace ostrel::shell::win32 {

// Microsoft's download of the runtime's small installer, which an ordinary user can run (it
// installs for that user alone when it is not allowed more).
inline constexpr const char* kRuntimeDownloadUrl =
    "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

class RuntimeNotice {
 public:
  RuntimeNotice(HWND parent, const std::string& product_name);
  ~RuntimeNotice();
  RuntimeNotice(const RuntimeNotice&) = delete;
  RuntimeNotice& operator=(const RuntimeNotice&) = delete;

  // Fills `area` (client coordinates) less a margin, with the font at `dpi`.
  void place(RECT area, UINT dpi);
  // A notification the parent received; true when it was this notice's link being followed.
  bool on_notify(LPARAM lparam);

 private:
  HWND text_ = nullptr;
  HWND link_ = nullptr;
  HFONT font_ = nullptr;
};

}  // namespace ostrel::shell::win32
