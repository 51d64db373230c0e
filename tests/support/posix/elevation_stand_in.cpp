/*
 * Puts a shell script named pkexec in a folder at the front of PATH, so that a lookup of pkexec
 * there finds the script. Each behaviour method overwrites that script, so the last one called
 * decides what happens. The script first writes the requested program to the file "asked", which
 * the query methods look at and reset removes.
 */
#include "support/elevation_stand_in.h"

#include <cstdlib>

#include "support/temp_dir.h"

namespace ostrel::test {

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& s) {
  std::string out = "'";
  // a'b becomes 'a'\''b': the quoting closes, an escaped quote follows, and the quoting opens
  // again.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

ElevationStandIn::ElevationStandIn(const fs::path& folder, ScopedEnv& env)
    : folder_(folder), env_(env) {
  fs::create_directories(folder_ / "bin");
  const char* path = std::getenv("PATH");
  env_.set("PATH", (folder_ / "bin").string() + (path ? ":" + std::string(path) : ""));
  fail(1, "no behaviour set");
}

// pkexec's first argument is the program to run; the rest are its arguments.
static void write_script(const fs::path& folder, const std::string& body) {
  const auto script = folder / "bin" / "pkexec";
  // After the shift, "$@" in the body holds just the program's arguments.
  write_file(script, "#!/bin/sh\nprintf '%s' \"$1\" > " + quoted((folder / "asked").string()) +
                         "\nshift\n" + body + "\n");
  fs::permissions(script, fs::perms::owner_all);
}

void ElevationStandIn::run(const std::string& program,
                           const std::vector<std::pair<std::string, std::string>>& extra) {
  std::string assignments;
  for (const auto& [name, value] : extra) assignments += name + "=" + quoted(value) + " ";
  // exec replaces the shell, so the caller sees the program's own exit code.
  write_script(folder_, "exec env " + assignments + quoted(program) + " \"$@\"");
}

void ElevationStandIn::run_when_released(const std::string& program, const fs::path& release,
                                         const fs::path& log) {
  const std::string l = quoted(log.string());
  // The log gets "enter" before the wait and "leave" after it, so overlapping runs can show as two
  // enters in a row.
  write_script(folder_, "echo enter >> " + l + "\nwhile [ ! -e " + quoted(release.string()) +
                            " ]; do sleep 0.01; done\necho leave >> " + l + "\nexec " +
                            quoted(program) + " \"$@\"");
}

void ElevationStandIn::fail(int exit_code, const std::string& standard_error) {
  write_script(folder_,
               "printf '%s' " + quoted(standard_error) + " >&2\nexit " + std::to_string(exit_code));
}

void ElevationStandIn::script(const std::string& body) { write_script(folder_, body); }

void ElevationStandIn::decline() {
  // 126 is what pkexec exits with when the user dismisses its dialog.
  fail(126, "Error executing command as another user: Request dismissed");
}

bool ElevationStandIn::asked() const { return fs::exists(folder_ / "asked"); }

std::string ElevationStandIn::asked_program() const { return read_file(folder_ / "asked"); }

void ElevationStandIn::reset() { fs::remove(folder_ / "asked"); }

std::string real_binary() {
  const char* b = std::getenv("OSTREL_BINARY");
  return b ? b : "";
}

}  // namespace ostrel::test
