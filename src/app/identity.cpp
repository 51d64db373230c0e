/*
 * Keeps the signed-in user's identity as one JSON file in the data folder. Saving protects the
 * token and replaces the file; reading checks and parses the text, then turns the token back into
 * clear. Each step hands its error text up unchanged or with its position, and the first failure
 * ends the call.
 */
#include "app/identity.h"

#include <filesystem>
#include <system_error>

#include "app/data_folder.h"
#include "base/utf8.h"
#include "platform/file_ops.h"
#include "platform/token_protection.h"
#include "platform/whole_file.h"

namespace ostrel::app {
namespace fs = std::filesystem;

namespace {

// Whether the path names something whose attributes can be read.
bool present(const fs::path& p) {
  // The error_code overload keeps a missing or unreadable path from throwing. Both count as
  // absent, as does a link whose target is gone, since status follows links.
  std::error_code ec;
  const auto st = fs::status(p, ec);
  return !ec && fs::exists(st);
}

}  // namespace

Result<UserIdentity> read_identity_file(const AppHandle& app) {
  auto folder = data_folder(app);
  if (!folder) return Err(std::move(folder).error());
  const auto path = *folder / kIdentityFileName;
  // Tested first so that the page gets this fixed text instead of the file system's own wording.
  if (!present(path)) return Err("duvuv.json not found");
  auto text = platform::read_whole_file(path);
  if (!text) return Err(std::move(text).error());
  if (!is_valid_utf8(*text)) return Err("stream did not contain valid UTF-8");
  auto identity = json::from_text<UserIdentity>(*text);
  if (!identity) return Err(identity.error().to_string());
  // A token that is not in the protected form (or not ours) is taken as it stands.
  if (auto clear = platform::unprotect_token(identity->token); clear && is_valid_utf8(*clear)) {
    identity->token = std::move(*clear);
  }
  return std::move(identity).value();
}

Result<UserIdentity> read_user_identity_command(const AppHandle& app) {
  return read_identity_file(app);
}

Result<void> save_user_identity_command(const AppHandle& app,
                                        const SaveUserIdentityRequest& request) {
  auto folder = data_folder(app);
  if (!folder) return Err(std::move(folder).error());
  // Done before the file is touched: if protection fails, the identity saved earlier stays as it
  // was.
  auto token = platform::protect_token(request.token);
  if (!token) return Err(std::move(token).error());
  const UserIdentity stored{request.userId, request.email, std::move(token).value()};
  return platform::replace_file(*folder / kIdentityFileName,
                                json::to_json(stored, json::Style::Pretty));
}

Result<void> delete_user_identity_command(const AppHandle& app) {
  auto folder = data_folder(app);
  if (!folder) return Err(std::move(folder).error());
  // The identity goes first, and a failed removal ends the loop, so void.json is kept if
  // duvuv.json could not be removed. Missing files are skipped, so a repeated call succeeds.
  for (const char* name : {kIdentityFileName, kToolCacheFileName}) {
    const auto path = *folder / name;
    if (!present(path)) continue;
    if (auto removed = platform::remove_file(path); !removed) return removed;
  }
  return {};
}

}  // namespace ostrel::app
