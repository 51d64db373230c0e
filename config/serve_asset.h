#pragma once
// What the web view gets for a request under the page's local origin. Pure: the caller plugs it
// into its web view's request handler.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_store.h"

namespace ostrel::config {

struct ServedAsset {
  std::string key;  // the asset path that gave the content, e.g. "/index.html"
  std::vector<std::uint8_t> bytes;
  std::string_view content_type;
  // Set for HTML responses when a policy is configured: send as "Content-Security-Policy".
  std::optional<std::string> content_security_policy;
};

// `request_path` is the URL's path (no query or fragment), still percent-escaped.
// Tries the key, key + ".html", key + "/index.html", then "/index.html"; nothing only when the
// page itself is missing. An empty `policy` means no policy header.
std::optional<ServedAsset> serve_asset(const Assets& assets, std::string_view policy,
                                       std::string_view request_path);

// The asset key of a request path: one trailing "/" dropped, escapes decoded (invalid UTF-8
// becomes U+FFFD), empty components dropped; "" stands for "/index.html".
std::string request_key(std::string_view request_path);

// `policy` with script hashes added to script-src and style hashes to style-src, where present.
std::string extend_policy(std::string_view policy, std::span<const PolicyHash> hashes);

// The response content type for an asset path, by extension.
std::string_view content_type_of(std::string_view path);

}  // namespace ostrel::config
