#include "net/request_policy.h"

#include <cstring>

namespace ostrel::net {

namespace {

bool is_token_char(char c) {
  const auto b = static_cast<unsigned char>(c);
  if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) return true;
  return b != '\0' && std::strchr("!#$%&'*+-.^_`|~", b) != nullptr;
}

bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

bool valid_header_value(std::string_view value) {
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return false;
  }
  return true;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

bool same_header_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower_ascii(a) == lower_ascii(b);
}

std::optional<std::string> url_refusal(std::string_view url, bool https_only) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return "URL has no scheme";
  const std::string scheme = lower_ascii(url.substr(0, colon));
  if (scheme == "https") return std::nullopt;
  if (scheme == "http" && !https_only) return std::nullopt;
  return "URL scheme is not allowed";
}

std::optional<std::string> header_refusal(const std::vector<Header>& headers) {
  for (const auto& h : headers) {
    if (!valid_header_name(h.name)) return "invalid HTTP header name";
    if (!valid_header_value(h.value)) return "invalid HTTP header value for " + h.name;
  }
  return std::nullopt;
}

}  // namespace ostrel::net
