#pragma once
// Releases as the publisher makes them, for updater tests: key pairs and signature files made by
// the signing tool, and the manifest and updater settings that carry them.

#include <filesystem>
#include <string>
#include <string_view>

#include "json/value.h"

namespace ostrel::test {

// The two builds the update tests swap: what runs now, and what the release carries.
inline const std::string kOldExecutable = "#!/bin/sh\necho old build\n";
inline const std::string kPackage = "#!/bin/sh\necho new build\n";
// 8 MiB of seeded noise: a package as large as a real one, so that one copy more of it stands out
// in the process's memory. The same bytes on every call and every system.
std::string large_package();

// Standard base64, the form in which manifests and settings carry signature and key files.
std::string base64(std::string_view bytes);

// The signing tool working in `folder`, with keys that have no password.
class SigningTool {
 public:
  explicit SigningTool(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Makes the key pair `name` (files name.pub and name.key).
  void make_key(const std::string& name) const;
  // The text of the public-key file of `name`.
  std::string public_key(const std::string& name) const;
  // The signature file for `data` signed with key `name`: prehashed, or the legacy form.
  std::string sign(const std::string& data, const std::string& name, bool legacy = false,
                   const std::string& trusted_comment = "Ostrel 1.1.0") const;

 private:
  std::filesystem::path folder_;
};

// A manifest offering `version` for `target` (this platform when empty), its package at `url`
// signed by `signature`.
std::string manifest_text(const std::string& version, const std::string& url,
                          const std::string& signature, const std::string& target = "");

// Updater settings reading the manifest at `endpoint` and trusting `public_key` (the key file).
json::Value updater_settings(const std::string& endpoint, const std::string& public_key);

}  // namespace ostrel::test
