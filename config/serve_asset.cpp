/*
 * Answers a page request from the embedded assets. The raw path is percent-decoded, repaired to
 * valid UTF-8 and normalised into a key, which is then tried in several forms until one can be
 * read. The form that succeeds decides the content type and, for HTML, which page's hashes are
 * merged into the policy. No state is kept between requests.
 */
#include "config/serve_asset.h"

#include <array>
#include <utility>

namespace ostrel::config {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text; "%2F" gives 2 * 16 + 15 = 47, a "/". An incomplete or
    // non-hex escape such as "%4" or "%G1" is copied as it stands. Decoded output is not scanned
    // again, so "%2541" becomes "%41".
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]);
      int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Replaces every maximal invalid UTF-8 subsequence with U+FFFD.
std::string utf8_lossy(std::string_view s) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < s.size()) {
    unsigned char b = byte(i);
    std::size_t need = 0;
    // Bounds for the first continuation byte only. The narrower ranges set below rule out overlong
    // forms (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out += replacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool valid = true;
    for (std::size_t k = 0; k < need; ++k, ++j) {
      unsigned char min = k == 0 ? lo : 0x80;
      unsigned char max = k == 0 ? hi : 0xBF;
      if (j >= s.size() || byte(j) < min || byte(j) > max) {
        valid = false;
        break;
      }
    }
    if (valid) {
      out.append(s.substr(i, need + 1));
    } else {
      out += replacement;
    }
    // After a failure `j` is at the byte that did not fit, and that byte is examined again as a
    // possible start. E2 82 41 therefore gives one U+FFFD followed by "A", without losing the
    // letter.
    i = j;
  }
  return out;
}

bool ends_with_html(std::string_view key) { return key.ends_with(".html"); }

}  // namespace

// "/a//./b/" becomes "/a/b". Components are split after decoding, so an escaped slash separates
// them too, and ".." is kept as an ordinary component. "/" gives "/index.html", but "//" still has
// a slash after trimming and gives "/".
std::string request_key(std::string_view request_path) {
  std::string_view trimmed = request_path;
  if (trimmed.ends_with('/')) {
    trimmed.remove_suffix(1);
  }
  std::string decoded = utf8_lossy(percent_decode(trimmed));
  if (decoded.empty()) {
    return "/index.html";
  }
  std::string_view rest = decoded;
  if (rest.starts_with('/')) {
    rest.remove_prefix(1);
  }
  std::string key;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  return key.empty() ? "/" : key;
}

std::string extend_policy(std::string_view policy, std::span<const PolicyHash> hashes) {
  std::string out;
  std::string_view rest = policy;
  bool first = true;
  while (!rest.empty()) {
    std::size_t semi = rest.find(';');
    std::string_view directive = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
    while (!directive.empty() && directive.front() == ' ') directive.remove_prefix(1);
    while (!directive.empty() && directive.back() == ' ') directive.remove_suffix(1);
    if (directive.empty()) {
      continue;
    }
    // The whole name is compared, so "script-src-elem" does not count as "script-src". A hash
    // whose directive is absent from the policy is left out.
    std::string_view name = directive.substr(0, directive.find(' '));
    std::optional<PolicyHashKind> kind;
    if (name == "script-src") kind = PolicyHashKind::script;
    if (name == "style-src") kind = PolicyHashKind::style;

    std::string text(directive);
    if (kind) {
      bool added = false;
      for (const PolicyHash& h : hashes) {
        if (h.kind != *kind) continue;
        // Checked once, before the first hash goes in. "script-src data:" with one hash becomes
        // "script-src data: 'self'" plus the hash, while a directive that gets no hashes keeps its
        // sources unchanged.
        if (!added && text.find(" 'self'") == std::string::npos) {
          text += " 'self'";
        }
        added = true;
        text += ' ';
        text += h.text;
      }
    }
    if (!first) {
      out += "; ";
    }
    out += text;
    first = false;
  }
  return out;
}

std::string_view content_type_of(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},
  }};
  // The dot is part of each suffix, so ".mjs" is not taken for ".js". Matching is case-sensitive:
  // "/A.PNG" gets the fallback type.
  for (const auto& [ext, type] : types) {
    if (path.ends_with(ext)) {
      return type;
    }
  }
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const Assets& assets, std::string_view policy,
                                       std::string_view request_path) {
  std::string key = request_key(request_path);
  // The order is the precedence: "/settings" tries itself, "/settings.html",
  // "/settings/index.html" and finally the main page. An unknown path such as "/x.png" is thus
  // answered with the main page.
  const std::array<std::string, 4> candidates{key, key + ".html", key + "/index.html",
                                              "/index.html"};
  for (const std::string& candidate : candidates) {
    std::optional<std::vector<std::uint8_t>> bytes = assets.read_asset(candidate);
    // A stream that fails to decompress looks the same as an unknown path, so the next candidate
    // is tried.
    if (!bytes) {
      continue;
    }
    // The type comes from the candidate and not from the request, so a fallback to the main page
    // is labelled "text/html".
    ServedAsset served{candidate, std::move(*bytes), content_type_of(candidate), std::nullopt};
    if (ends_with_html(candidate) && !policy.empty()) {
      std::vector<PolicyHash> hashes = assets.page_policy_hashes(candidate);
      served.content_security_policy = extend_policy(policy, hashes);
    }
    return served;
  }
  return std::nullopt;
}

}  // namespace ostrel::config
