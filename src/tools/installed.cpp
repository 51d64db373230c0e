#include "tools/installed.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/utf8.h"
#include "config/build_settings.h"
#include "platform/file_version.h"
#include "platform/text_case.h"
#include "platform/whole_file.h"
#include "tools/elevated.h"
#include "tools/install.h"
#include "tools/locations.h"
#include "tools/lookup.h"
#include "tools/staged_folder.h"
#include "tools/support_hint.h"

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIdKey = "ExtensionBundleId=\"";
constexpr std::string_view kVersionKey = "ExtensionBundleVersion=\"";

// Lines end at "\n", which takes a "\r" directly before it along; a last line without "\n" stays
// as it is.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The first line that holds the attribute's name and "=".
std::optional<std::string_view> first_line_with(const std::vector<std::string_view>& lines,
                                                std::string_view key) {
  const auto name = key.substr(0, key.size() - 1);
  for (const auto line : lines) {
    if (line.find(name) != std::string_view::npos) return line;
  }
  return std::nullopt;
}

// The value after the first `key` (name, "=" and quotation mark) in `line`: up to the next
// quotation mark, the next `key` or the line's end.
std::optional<std::string_view> quoted_value(std::string_view line, std::string_view key) {
  const auto at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  auto value = line.substr(at + key.size());
  value = value.substr(0, std::min(value.find(key), value.find('"')));
  return value;
}

// What a killed installation or uninstallation left of the tool's folders is put right before
// anyone looks at them, by the holder of the tool's lock.
void settle_tool_folders(std::string_view name) {
  if (const auto folder = cep_extension_folder(name)) settle_folder(*folder);
  for (const char* extension : {".plugin", ".aex"}) {
    if (const auto path = require_plugin_folder(std::string(name) + extension)) {
      settle_folder(*path);
    }
  }
}

std::optional<std::string> aex_version(std::string_view name) {
  const auto path = require_plugin_folder(std::string(name) + ".aex");
  if (!path) return std::nullopt;
  std::error_code ec;
  if (!fs::exists(*path, ec)) return std::nullopt;
  return platform::file_product_version(*path);
}

}  // namespace

std::string expected_bundle_id(std::string_view name) {
  std::string id = OSTREL_CEP_BUNDLE_ID_PREFIX + platform::lowercase_text(name);
  for (auto& c : id) {
    if (c == ' ') c = '-';
  }
  return id;
}

std::optional<std::string> manifest_version(std::string_view text, std::string_view bundle_id) {
  const auto lines = lines_of(text);
  const auto id_line = first_line_with(lines, kIdKey);
  if (!id_line) return std::nullopt;
  const auto id = quoted_value(*id_line, kIdKey);
  if (!id || *id != bundle_id) return std::nullopt;
  const auto version_line = first_line_with(lines, kVersionKey);
  if (!version_line) return std::nullopt;
  const auto version = quoted_value(*version_line, kVersionKey);
  if (!version) return std::nullopt;
  return std::string(*version);
}

std::optional<std::string> check_tool_installed(const account::Context& context,
                                                std::string_view prefix) {
  const auto name = cached_tool_name(context, prefix);
  if (!name) return std::nullopt;
  // An installation of the tool that runs now settles its folders itself, and they are not
  // touched under it; the check does not wait for it.
  if (const auto held = installation_locks().try_acquire({tool_lock_key(*name)})) {
    settle_tool_folders(*name);
  }
  const auto folder = cep_extension_folder(*name);
  if (!folder) return aex_version(*name);
  std::error_code ec;
  // Whatever stands at the folder's path, a file included, leaves the manifest as the only answer.
  if (!fs::exists(*folder, ec)) return aex_version(*name);
  const auto text = platform::read_whole_file(*folder / "CSXS" / "manifest.xml");
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return manifest_version(*text, expected_bundle_id(*name));
}

Result<void, std::string> uninstall_tool(const account::Context& context, std::string_view prefix) {
  const auto name = cached_tool_name(context, prefix);
  if (!name) return Err("Unknown extension prefix: " + std::string(prefix));
  // An installation of the tool that runs now finishes first, so that what the uninstallation
  // reports is what it found and did: the two never work on the tool's places at the same time.
  const auto held = installation_locks().acquire({tool_lock_key(*name)});
  // An interrupted update comes back first, so that it is removed like any installation, and
  // whatever else the update left goes with it.
  settle_tool_folders(*name);
  auto folder = cep_extension_folder(*name);
  if (!folder) return Err(std::move(folder).error());
  std::error_code ec;
  if (fs::exists(*folder, ec)) return remove_folder(*folder);

  auto aex = require_plugin_folder(*name + ".aex");
  if (!aex) return Err(std::move(aex).error());
  const auto status = fs::status(*aex, ec);
  if (ec || !fs::exists(status)) {
    return Err("No installation found for: " + std::string(prefix));
  }
  // A folder of that name needs no administrator rights to go.
  if (fs::is_directory(status)) return remove_folder(*aex);
  auto removed = run_elevated(kRemoveAexSwitch, {*aex});
  if (!removed) return Err("Could not remove the plug-in: " + std::move(removed).error());
  return {};
}

Result<void, std::string> uninstall_tool_command(const account::Context& context,
                                                 std::string_view prefix) {
  auto done = uninstall_tool(context, prefix);
  if (done) return done;
  const std::string line = "uninstall_tool failed: " + done.error() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return Err(with_support_hint(done.error()));
}

}  // namespace ostrel::tools
