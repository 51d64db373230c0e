/*
 * Turns the constants of the build into structured configuration and checks the ones that have a
 * grammar. Two small parsers, for absolute URLs and for semantic versions, report malformed text
 * as an error that quotes it. The configuration and the package details are built independently of
 * each other, anew on each call, and pass a parser's error on to the caller.
 */
#include "config/built_in_config.h"

#include <charconv>

#include "config/build_settings.h"
#include "config/content_security_policy.h"

namespace ostrel::config {
namespace {

bool is_scheme_char(char c, bool first) {
  bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Accepts plain decimal digits only: "0" and "12" pass, while "", "01", "+1" and "1a" fail. A
// number too large for 64 bits is refused through `ec`. `whole` serves the error message alone.
Result<std::uint64_t> parse_numeric_identifier(std::string_view s, std::string_view whole) {
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size() ||
      (s.size() > 1 && s.front() == '0')) {
    return Err("invalid version number in \"" + std::string(whole) + "\"");
  }
  return n;
}

}  // namespace

Result<AbsoluteUrl> parse_absolute_url(std::string_view text) {
  std::size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0) {
    return Err("not an absolute URL: \"" + std::string(text) + "\"");
  }
  AbsoluteUrl url;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(text[i], i == 0)) {
      return Err("invalid URL scheme in \"" + std::string(text) + "\"");
    }
    url.scheme += static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i] + 32 : text[i]);
  }
  std::string_view rest = text.substr(colon + 3);
  std::size_t slash = rest.find_first_of("/?#");
  url.authority = std::string(rest.substr(0, slash));
  if (url.authority.empty() || url.authority.find_first_of(" \t\r\n") != std::string::npos) {
    return Err("URL without a host: \"" + std::string(text) + "\"");
  }
  // An address that goes straight from the host to "?" or "#" has no path and gets "/". Otherwise
  // the path stops before the query or fragment; without either, the count is larger than what is
  // left and substr clamps it.
  url.path = slash == std::string_view::npos || rest[slash] != '/'
                 ? "/"
                 : std::string(rest.substr(slash, rest.find_first_of("?#", slash) - slash));
  url.text = std::string(text);
  return url;
}

std::string SemanticVersion::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) s += "-" + pre_release;
  if (!build.empty()) s += "+" + build;
  return s;
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  std::string_view core = text;
  // The build part is cut off first because it may itself contain "-": "1.2.3+a-b" has build "a-b"
  // and no pre-release. "1.2.3-rc.1+5" splits into build "5", pre-release "rc.1" and core "1.2.3".
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (v.build.empty()) return Err("empty build metadata in \"" + std::string(text) + "\"");
  }
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (v.pre_release.empty()) return Err("empty pre-release in \"" + std::string(text) + "\"");
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) {
      return Err("expected major.minor.patch in \"" + std::string(text) + "\"");
    }
    Result<std::uint64_t> n = parse_numeric_identifier(core.substr(0, dot), text);
    if (!n) return Err(n.error());
    *parts[i] = *n;
    core = dot == std::string_view::npos ? std::string_view{} : core.substr(dot + 1);
  }
  return v;
}

json::Value updater_settings() {
  json::Object windows;
  windows["installMode"] = "passive";
  json::Object updater;
  updater["endpoints"] = json::Array{json::Value(OSTREL_UPDATE_ENDPOINT)};
  updater["pubkey"] = OSTREL_UPDATER_PUBKEY;
  updater["windows"] = std::move(windows);
  return updater;
}

Result<BuiltInConfig> built_in_config() {
  BuiltInConfig c;
  c.app_name = OSTREL_APP_NAME;
  c.executable_name = OSTREL_EXECUTABLE_NAME;
  // Kept as text and not parsed here; a malformed version makes package_details() fail, not this
  // function.
  c.app_version = OSTREL_APP_VERSION;
  c.app_id = OSTREL_APP_ID;
  c.window_list = {main_window_record()};
  c.content_security_policy = std::string(content_security_policy);
  Result<AbsoluteUrl> dev = parse_absolute_url("http://localhost:1420/");
  if (!dev) return Err(dev.error());
  c.dev_server_url = std::move(*dev);
  c.ui_dist_folder = "../dist";
  c.package_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                     "icons/icon.icns", "icons/icon.ico"};
  c.facility_config.emplace("updater", updater_settings());
  return c;
}

Result<PackageDetails> package_details() {
  Result<SemanticVersion> version = parse_semantic_version(OSTREL_APP_VERSION);
  if (!version) return Err(version.error());
  return PackageDetails{OSTREL_APP_NAME, std::move(*version), "Ostrel", "Ostrel app", "Ostrel"};
}

}  // namespace ostrel::config
