/*
 * Changes environment variables and puts the earlier values back when the object goes; an empty
 * optional means unset.
 */
#include "support/scoped_env.h"

#include <cstdlib>

namespace ostrel::test {
namespace {

void put(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

void ScopedEnv::set(const std::string& name, std::optional<std::string> value) {
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  put(name, value);
}

void ScopedEnv::set_temp_folder(const std::string& folder) { set("TMPDIR", folder); }

ScopedEnv::~ScopedEnv() {
  // Newest first: with A set from x to 1 and then to 2, this puts back 1 and then x.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
}

}  // namespace ostrel::test
