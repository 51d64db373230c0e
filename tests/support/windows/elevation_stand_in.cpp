#include "support/elevation_stand_in.h"

#include <windows.h>

#include "support/temp_dir.h"

namespace ostrel::test {

namespace fs = std::filesystem;

namespace {

std::string variable(const char* name) {
  const DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return {};
  std::string value(size, '\0');
  // The first call's size counts the closing null and the second's result does not, so this resize
  // drops it.
  value.resize(GetEnvironmentVariableA(name, value.data(), size));
  return value;
}

}  // namespace

// The stand-in PowerShell (support/stand_in/powershell.cpp) takes its orders from the
// environment, which the program passes on to it.
ElevationStandIn::ElevationStandIn(const fs::path& folder, ScopedEnv& env)
    : folder_(folder), env_(env) {
  fs::create_directories(folder_);
  // PATH counts only folders with a drive.
  env_.set("PATH", fs::absolute(OSTREL_STAND_IN_DIR).string() + ";" + variable("PATH"));
  env_.set("OSTREL_STAND_IN_ASKED", (folder_ / "asked").string());
  env_.set("OSTREL_STAND_IN_WORKING_FOLDER", (folder_ / "working-folder").string());
  fail(1, "no behaviour set");
}

void ElevationStandIn::run(const std::string& program,
                           const std::vector<std::pair<std::string, std::string>>& extra) {
  std::string lines;
  for (const auto& [name, value] : extra) lines += name + "=" + value + "\n";
  env_.set("OSTREL_STAND_IN_EXIT", std::nullopt);
  env_.set("OSTREL_STAND_IN_LOG", std::nullopt);
  env_.set("OSTREL_STAND_IN_RUN", program);
  env_.set("OSTREL_STAND_IN_ENV", lines.empty() ? std::nullopt : std::optional(lines));
}

void ElevationStandIn::run_when_released(const std::string& program, const fs::path& release,
                                         const fs::path& log) {
  run(program);
  env_.set("OSTREL_STAND_IN_LOG", log.string());
  env_.set("OSTREL_STAND_IN_RELEASE", release.string());
}

void ElevationStandIn::fail(int exit_code, const std::string& standard_error) {
  env_.set("OSTREL_STAND_IN_EXIT", std::to_string(exit_code));
  env_.set("OSTREL_STAND_IN_ERROR", standard_error);
}

void ElevationStandIn::decline() {
  fail(1,
       "Start-Process : This command cannot be run due to the error: The operation was canceled by "
       "the user.");
}

bool ElevationStandIn::asked() const { return fs::exists(folder_ / "asked"); }

std::string ElevationStandIn::asked_program() const { return read_file(folder_ / "asked"); }

std::string ElevationStandIn::working_folder() const {
  return read_file(folder_ / "working-folder");
}

// Forgets only the noted request; the chosen behaviour stays in force.
void ElevationStandIn::reset() { fs::remove(folder_ / "asked"); }

std::string real_binary() { return fs::absolute(variable("OSTREL_BINARY")).string(); }

}  // namespace ostrel::test
