#pragma once
// Self-update: look for a newer release at the configured endpoint, fetch its package and keep it
// only once its signature verifies against the built-in public key, then install it.
// Everything travels over HTTPS with full certificate and host-name checks.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/built_in_config.h"
#include "json/value.h"
#include "platform/private_folder.h"
#include "updater/manifest.h"

namespace ostrel::updater {

struct Settings {
  std::vector<std::string> endpoints;  // manifest addresses, tried in order
  std::string public_key_file;         // text of the public-key file
  std::string install_mode = "passive";
  // A transfer that receives nothing this long fails; nothing: the HTTP client's default.
  std::optional<std::chrono::milliseconds> idle_timeout;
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

// What the program does once an install has succeeded.
enum class AfterInstall {
  Restart,  // the executable was replaced in place: a restart runs the new one
  Exit,     // a setup program runs; it replaces the program once this process has ended
};

class Updater {
 public:
  Updater(Settings settings, config::SemanticVersion current);

  // The newer release, or nothing when the running version is the same or newer.
  Result<std::optional<Update>> check() const;

  // Fetches the package into a file of a private download folder and verifies it there. Only a
  // verified package is kept, under the id returned, and only the newest one: it replaces the
  // package kept before. Nothing of it stays in memory.
  Result<PackageId> download(const Update& update);

  // Installs the kept package if `id` names it, and forgets it. `target` is the executable to
  // replace (ignored on Windows, where the package is a setup program).
  Result<AfterInstall> install(PackageId id, const std::filesystem::path& target);

 private:
  struct Kept {
    PackageId id;
    platform::PrivateFolder folder;
    std::filesystem::path file;
  };
  Settings settings_;
  config::SemanticVersion current_;
  std::mutex mutex_;
  std::optional<Kept> kept_;
  PackageId next_id_ = 1;
};

// The name the downloaded package gets in its folder: the executable on POSIX, a setup program
// on Windows.
std::filesystem::path package_file_name();

// Puts the verified `package` file in place of `target` (POSIX) or starts it as a setup program
// (Windows), which runs from where it is: AfterInstall::Exit says that its folder must stay.
Result<AfterInstall> install_package(const std::filesystem::path& package,
                                     const std::filesystem::path& target,
                                     const std::string& install_mode);

// Removes what earlier updates of ours left and no running one uses: on Windows the setup programs
// that earlier versions' installs left straight in the temp folder (this version's stay in their
// download folder, see platform/download_folder.h), trying those still running again for up to
// `patience`, as the one that started this process may not have ended yet; on POSIX the new
// executables that killed updates left half or wholly written beside `program`. Blocks meanwhile.
void remove_update_leftovers(const std::filesystem::path& program,
                             std::chrono::milliseconds patience);

// The running executable, resolved now (empty where unknown, and on Windows, whose updates need
// it not): once an update has replaced the file, the system's link names a deleted one.
std::filesystem::path running_executable();

}  // namespace ostrel::updater
