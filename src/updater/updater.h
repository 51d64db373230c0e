#pragma once
// Self-update: look for a newer release at the configured endpoint, fetch its package and keep it
// only once its signature verifies against the built-in public key, then install it.
// Everything travels over HTTPS with full certificate and host-name checks.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/built_in_config.h"
#include "json/value.h"
#include "updater/manifest.h"

namespace ostrel::updater {

struct Settings {
  std::vector<std::string> endpoints;  // manifest addresses, tried in order
  std::string public_key_file;         // text of the public-key file
  std::string install_mode = "passive";
};

// From the facility settings {"endpoints": [...], "pubkey": "<base64>", "windows": {...}}.
Result<Settings> settings_from(const json::Value& facility_settings);

// What `check` answers: a release newer than the running one.
struct Update {
  std::string version;
  std::string current_version;
  std::string date;
  std::string notes;
  Release release;
};

using PackageId = std::uint64_t;

class Updater {
 public:
  Updater(Settings settings, config::SemanticVersion current);

  // The newer release, or nothing when the running version is the same or newer.
  Result<std::optional<Update>> check() const;

  // Fetches the package and verifies it; only a verified package is kept, under the id returned.
  Result<PackageId> download(const Update& update);

  // Installs a kept package and forgets it. `target` is the executable to replace (ignored on
  // Windows, where the package is an installer).
  Result<void> install(PackageId id, const std::filesystem::path& target);

 private:
  Settings settings_;
  config::SemanticVersion current_;
  std::mutex mutex_;
  std::map<PackageId, std::string> verified_;
  PackageId next_id_ = 1;
};

// Puts `package` in place of `target` (POSIX) or runs it as an installer (Windows).
Result<void> install_package(const std::string& package, const std::filesystem::path& target,
                             const std::string& install_mode);

}  // namespace ostrel::updater
