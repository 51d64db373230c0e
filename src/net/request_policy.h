#pragma once
// What a request may hold and where it may go. Both back ends apply these checks before anything
// is sent, to the first address and to every redirect alike, so they refuse the same requests with
// the same texts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http_client.h"

namespace ostrel::net {

// Nothing when `url` may be requested, else why not (the cause of a builder error): https, and
// unless `https_only`, plain http to a loopback host.
std::optional<std::string> url_refusal(std::string_view url, bool https_only);

// Nothing when every header can be sent as it is, else why not. The text never holds a value:
// it may be a secret.
std::optional<std::string> header_refusal(const std::vector<Header>& headers);

// Header names compare without regard to ASCII case.
bool same_header_name(std::string_view a, std::string_view b);

}  // namespace ostrel::net
