#pragma once
// The app's own origin in the web view. Its pages are served from the embedded assets; nothing
// under it goes to the network.

#include <optional>
#include <string>
#include <string_view>

namespace ostrel::shell::win32 {

inline constexpr std::wstring_view kAppOrigin = L"http://ostrel.localhost";

// Whether `uri` (as the web view reports a document's or a request's address) lies under the app's
// own origin.
bool is_app_origin(std::wstring_view uri);
// The request path of an address under the app's origin, without query and fragment ("/" when it
// names the origin alone); nothing for any other address.
std::optional<std::string> app_request_path(std::wstring_view uri);
// The address of a page path inside the embedded assets ("index.html" or "/index.html").
std::wstring app_url(std::string_view page);

}  // namespace ostrel::shell::win32
