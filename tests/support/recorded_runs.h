#pragma once
// Fixtures made by programs of the build machine (python, Info-ZIP, 7-Zip, minisign), for the
// Windows tests too, which cannot start those programs: a run of the POSIX tests with
// OSTREL_RECORD_RUNS set keeps what each run made under a key of its recipe (the cross build makes
// that run, see cmake/HostTools.cmake), and the Windows tests take the same recipe's files from
// there.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ostrel::test {

// Makes `outputs` with `make`, which runs the build machine's programs, or on Windows copies the
// files recorded for `recipe`. The recipe names everything the outputs depend on. While
// recording, a recipe runs once and later calls get its first outputs, so that keys made at
// random stay the same for everything signed with them.
void by_build_machine(const std::string& recipe, const std::vector<std::filesystem::path>& outputs,
                      const std::function<void()>& make);

// The folder name under which the outputs of `recipe` are recorded.
std::string recipe_key(const std::string& recipe);

}  // namespace ostrel::test
