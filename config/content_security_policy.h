#pragma once
// The page's content security policy. connect-src carries the API server's origin, the same
// server the native side talks to.

#include <string_view>

#include "config/build_settings.h"

namespace ostrel::config {

inline constexpr std::string_view content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: app: https:; font-src 'self' data:; "
    "connect-src 'self' ipc: http://localhost:3010 " OSTREL_API_ORIGIN " ws://localhost:*";

}  // namespace ostrel::config
