/*
 * Runs make directly unless OSTREL_RECORD_RUNS names a folder; then the first call for a recipe
 * makes and stores its outputs, and later calls copy them back.
 */
#include <cstdlib>

#include "support/recorded_runs.h"

namespace ostrel::test {

namespace fs = std::filesystem;

void by_build_machine(const std::string& recipe, const std::vector<fs::path>& outputs,
                      const std::function<void()>& make) {
  const char* record = std::getenv("OSTREL_RECORD_RUNS");
  if (record == nullptr) {
    make();
    return;
  }
  const fs::path folder = fs::path(record) / recipe_key(recipe);
  if (fs::exists(folder)) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      fs::copy_file(folder / std::to_string(i), outputs[i], fs::copy_options::overwrite_existing);
    }
    return;
  }
  make();
  // Created only after make returns, so a make that throws leaves no folder that would pass for a
  // recording.
  fs::create_directories(folder);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (fs::exists(outputs[i])) fs::copy_file(outputs[i], folder / std::to_string(i));
  }
}

}  // namespace ostrel::test
