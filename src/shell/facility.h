#pragma once
// A facility adds commands the page may call as "plugin:<name>|<command>", a script for the page,
// and native services the application reaches through the handle.

#include <optional>
#include <string>

namespace ostrel::shell {

class AppHandle;
struct Invocation;

class Facility {
 public:
  virtual ~Facility() = default;

  virtual std::string name() const = 0;
  // Script added to every page at document start, after the bridge.
  virtual std::string page_script() const { return {}; }
  // Runs once while the application is built, before its windows exist; an exit code ends the
  // process with that code before setup runs.
  virtual std::optional<int> on_build(const AppHandle&) { return std::nullopt; }
  // Before the process starts its successor.
  virtual void before_restart() {}
  // First thing when an exit is asked for, on whichever thread asks.
  virtual void on_exit_requested() {}
  // Takes a page call on the main thread; false when the facility has no such command. The
  // invocation's `command` is the bare command name.
  virtual bool invoke(Invocation&) { return false; }
};

}  // namespace ostrel::shell
