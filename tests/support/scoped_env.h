#pragma once
// Sets environment variables for one test and puts the old values back at scope end.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // An empty optional unsets the variable.
  void set(const std::string& name, std::optional<std::string> value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace ostrel::test
