#include "shell/win32/app_origin.h"

#include "platform/windows/wide_text.h"

namespace ostrel::shell::win32 {

bool is_app_origin(std::wstring_view uri) { return app_request_path(uri).has_value(); }

std::optional<std::string> app_request_path(std::wstring_view uri) {
  if (!uri.starts_with(kAppOrigin)) return std::nullopt;
  std::wstring_view rest = uri.substr(kAppOrigin.size());
  // Anything else after the host (a longer host name, a port, user information) is elsewhere.
  if (!rest.empty() && rest.front() != L'/' && rest.front() != L'?' && rest.front() != L'#') {
    return std::nullopt;
  }
  rest = rest.substr(0, rest.find_first_of(L"?#"));
  if (rest.empty()) return std::string("/");
  return platform::to_utf8(rest);
}

std::wstring app_url(std::string_view page) {
  if (page.starts_with("/")) page.remove_prefix(1);
  return std::wstring(kAppOrigin) + L"/" + platform::to_wide(page);
}

}  // namespace ostrel::shell::win32
