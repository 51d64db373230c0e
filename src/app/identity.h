#pragma once
// The stored identity duvuv.json in the data folder: user id, e-mail and the bearer token, the
// token protected at rest. Nothing is kept in memory; every reader reads the file anew.

#include <string>

#include "app/app_handle.h"
#include "app/requests.h"
#include "base/result.h"
#include "json/record.h"

namespace ostrel::app {

struct UserIdentity {
  std::string user_id, email, token;
  friend bool operator==(const UserIdentity&, const UserIdentity&) = default;
};
constexpr auto json_record(json::Tag<UserIdentity>) {
  using R = UserIdentity;
  return json::record<R>("UserIdentity", json::field("user_id", &R::user_id),
                         json::field("email", &R::email), json::field("token", &R::token));
}

inline constexpr const char* kIdentityFileName = "duvuv.json";
inline constexpr const char* kToolCacheFileName = "void.json";

// The identity with the token in clear, or an error text ("duvuv.json not found", the file
// system's text, "stream did not contain valid UTF-8", or the reader's message with position).
Result<UserIdentity> read_identity_file(const AppHandle& app);

// The page's three identity commands.
Result<UserIdentity> read_user_identity_command(const AppHandle& app);
Result<void> save_user_identity_command(const AppHandle& app,
                                        const SaveUserIdentityRequest& request);
// Removes duvuv.json, then void.json, whichever exist.
Result<void> delete_user_identity_command(const AppHandle& app);

}  // namespace ostrel::app
