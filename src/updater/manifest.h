#pragma once
// The release manifest served at the update endpoint:
// {"version": "1.2.0", "notes": "...", "pub_date": "2026-01-01T00:00:00Z",
//  "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64 of the .sig file>"}}}

#include <string>
#include <string_view>

#include "base/result.h"
#include "config/built_in_config.h"

namespace ostrel::updater {

struct Release {
  config::SemanticVersion version;
  std::string notes;     // empty when the manifest has none
  std::string pub_date;  // empty when the manifest has none
  std::string url;
  std::string signature;  // the signature file's text, already decoded
};

// "<os>-<arch>" of this build, e.g. "linux-x86_64".
std::string_view this_target();

// The release offered for `target`; the error tells what is wrong with the text.
Result<Release> parse_manifest(std::string_view text, std::string_view target);

// Ordering by semantic-version precedence (build metadata ignored).
int compare_versions(const config::SemanticVersion& a, const config::SemanticVersion& b);

}  // namespace ostrel::updater
