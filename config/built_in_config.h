#pragma once
// The configuration the application is built with: identity, window, policy, build locations,
// package icons and the updater's settings. Every value is a constant of the build.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/window_record.h"
#include "json/value.h"

namespace ostrel::config {

struct AbsoluteUrl {
  std::string scheme;     // lower case, e.g. "http"
  std::string authority;  // host and optional port, e.g. "localhost:1420"
  std::string path;       // "/" when the text has none
  std::string text;       // the whole address as given
};

// "scheme://authority/path" with a non-empty authority.
Result<AbsoluteUrl> parse_absolute_url(std::string_view text);

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;  // empty: none
  std::string build;        // empty: none

  std::string to_string() const;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct BuiltInConfig {
  std::string app_name;
  std::string executable_name;
  std::string app_version;
  std::string app_id;
  std::vector<WindowRecord> window_list;
  std::string content_security_policy;
  AbsoluteUrl dev_server_url;
  std::filesystem::path ui_dist_folder;  // relative to the configuration's folder
  std::vector<std::filesystem::path> package_icons;
  // Facility name -> its settings; only "updater" here.
  std::map<std::string, json::Value, std::less<>> facility_config;
};

// What the framework reports as the application's identity.
struct PackageDetails {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The updater's settings: {"endpoints": [manifest URL], "pubkey": ..., "windows":
// {"installMode": "passive"}}.
json::Value updater_settings();

Result<BuiltInConfig> built_in_config();
Result<PackageDetails> package_details();

}  // namespace ostrel::config
