/*
 * Decides whether an address and a set of headers may be sent, giving back a refusal text or
 * nothing. The address check goes by the scheme first; only plain http, when permitted at all, has
 * its host cut out of the URL and tested for loopback. Headers are checked in order, name before
 * value, and the first failure decides the text.
 */
#include "net/request_policy.h"

#include <algorithm>
#include <cstring>

namespace ostrel::net {

namespace {

bool is_token_char(char c) {
  const auto b = static_cast<unsigned char>(c);
  if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) return true;
  // strchr also matches the terminating zero, so without the first test a zero byte would pass as
  // a token character.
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
    // CR and LF fall in the refused range, so a value cannot start another header line. Bytes from
    // 0x80 up pass, which needs the unsigned copy where char is signed.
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

// The host of `url` (after "scheme://", without user info and port), as written.
std::string_view url_host(std::string_view url) {
  const auto start = url.find("://");
  if (start == std::string_view::npos) return {};
  auto authority = url.substr(start + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  // An IPv6 address holds colons itself, so it ends at the bracket. Without a closing bracket,
  // npos + 1 wraps to 0 and the host is empty, which is no loopback host.
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

// localhost, 127.0.0.0/8 in dotted decimal, or [::1]. Other spellings of those addresses count
// as other hosts, which only refuses more.
bool is_loopback_host(std::string_view host) {
  const std::string lower = lower_ascii(host);
  if (lower == "localhost" || lower == "localhost." || lower == "[::1]") return true;
  int parts = 0;
  int first = -1;
  for (std::size_t at = 0; at <= lower.size(); ++parts) {
    const auto dot = std::min(lower.find('.', at), lower.size());
    const auto part = std::string_view(lower).substr(at, dot - at);
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    if (parts == 0) first = value;
    at = dot + 1;
  }
  return parts == 4 && first == 127;
}

}  // namespace

bool same_header_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower_ascii(a) == lower_ascii(b);
}

std::optional<std::string> url_refusal(std::string_view url, bool https_only) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return "URL has no scheme";
  // "localhost:8080" has the scheme "localhost" here and is refused as not allowed.
  const std::string scheme = lower_ascii(url.substr(0, colon));
  if (scheme == "https") return std::nullopt;
  if (scheme != "http" || https_only) return "URL scheme is not allowed";
  // Plain http carries the token and the downloads in clear: only to this machine, where the
  // stand-in server of a development build and the tests' servers run.
  if (is_loopback_host(url_host(url))) return std::nullopt;
  return "plain http is allowed only to this machine (localhost, 127.0.0.0/8, [::1])";
}

std::optional<std::string> header_refusal(const std::vector<Header>& headers) {
  for (const auto& h : headers) {
    if (!valid_header_name(h.name)) return "invalid HTTP header name";
    if (!valid_header_value(h.value)) return "invalid HTTP header value for " + h.name;
  }
  return std::nullopt;
}

}  // namespace ostrel::net
