/*
 * Fills a recipe's outputs from files recorded under its key; the function passed as the last
 * argument is not called.
 */
#include <gtest/gtest.h>

#include "support/recorded_runs.h"

namespace ostrel::test {

namespace fs = std::filesystem;

void by_build_machine(const std::string& recipe, const std::vector<fs::path>& outputs,
                      const std::function<void()>&) {
  const fs::path folder = fs::path(OSTREL_RECORDED_RUNS) / recipe_key(recipe);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    std::error_code ec;
    // Recordings are named by position, so outputs[1] comes from the file "1": reordering
    // `outputs` mixes them up.
    fs::copy_file(folder / std::to_string(i), outputs[i], fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << "nothing recorded in " << folder.string()
                     << " for: " << recipe.substr(0, 200);
  }
}

}  // namespace ostrel::test
