/*
 * Turns a fixture's name into its path in the build's .aex folder, and throws at once when that
 * file is missing.
 */
#include "support/aex_fixture.h"

#include <stdexcept>
#include <string>

namespace ostrel::test {

std::filesystem::path aex_fixture(std::string_view name) {
  auto path = std::filesystem::path(OSTREL_AEX_DIR) / (std::string(name) + ".aex");
  if (!std::filesystem::is_regular_file(path)) {
    throw std::runtime_error("no .aex fixture " + path.string() + " (built with the tests)");
  }
  return path;
}

}  // namespace ostrel::test
