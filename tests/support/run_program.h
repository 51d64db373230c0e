#pragma once
// Running a program of the build as a separate process and waiting for it.

#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::test {

struct Ran {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

// Runs `program` with `args` in this process's environment, standard input empty and both output
// streams into `output_file`, and waits for it.
Ran run_program(const std::string& program, const std::vector<std::string>& args,
                const std::filesystem::path& output_file);

// This test program's own executable.
std::filesystem::path this_program();

}  // namespace ostrel::test
