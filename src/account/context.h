#pragma once
// What a server call needs from the running application. Start-up binds it to the application
// handle (its data folder and stored identity) and the built-in server address; tests bind it to
// a temporary folder and a local server. The calls run the same code either way.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace ostrel::account {

struct Context {
  // The server's origin as built in; trailing "/" are dropped where addresses are formed.
  std::string api_base_url;
  // The data folder, created on demand, or its error text.
  std::function<Result<std::filesystem::path>()> data_folder;
  // The stored identity's token in clear, or why it cannot be read.
  std::function<Result<std::string>()> stored_token;
  // How long a download may receive nothing before it fails; nothing: the HTTP client's default.
  std::optional<std::chrono::milliseconds> idle_timeout;
};

}  // namespace ostrel::account
