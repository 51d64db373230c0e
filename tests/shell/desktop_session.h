#pragma once
// A private desktop for one test: its own network namespace (when permitted), an X server, a
// window manager and a session bus, with HOME and the XDG folders in a temporary folder.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace ostrel::test {

// A child process; killed when dropped unless it has ended.
class Child {
 public:
  Child(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
        const std::filesystem::path& out, const std::filesystem::path& err);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pid() const { return pid_; }
  // The exit code once ended (-1 for a signal), nothing while it runs.
  std::optional<int> poll();
  // Waits up to `limit` for the end.
  std::optional<int> wait(std::chrono::seconds limit);
  void kill();
  // The exit code as this object has seen it, for a report on the child after the test let go
  // of it.
  std::shared_ptr<const std::optional<int>> seen_status() const { return status_; }

 private:
  int pid_ = -1;
  std::shared_ptr<std::optional<int>> status_ = std::make_shared<std::optional<int>>();
};

// Polls `condition` until it holds or `limit` has passed; whether it held.
bool eventually(const std::function<bool()>& condition,
                std::chrono::seconds limit = std::chrono::seconds(60));

struct CommandResult {
  int exit_code = -1;
  std::string out;
};

class DesktopSession {
 public:
  DesktopSession();
  ~DesktopSession();

  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path config_home() const { return home_ / ".config"; }
  std::filesystem::path data_home() const { return home_ / ".local" / "share"; }
  const std::filesystem::path& root() const { return temp_.path(); }
  const std::map<std::string, std::string>& env() const { return env_; }
  // Adds a variable to the environment of programs started from now on.
  void set_env(const std::string& name, const std::string& value) { env_[name] = value; }
  // Leaves a variable out of the environment of programs started from now on.
  void unset_env(const std::string& name) { env_.erase(name); }

  // Starts a program in the session; its output goes to files named after `name`.
  std::unique_ptr<Child> start(const std::string& name, std::vector<std::string> argv);
  std::string output_of(const std::string& name) const;
  std::string errors_of(const std::string& name) const;
  // Runs a command to its end in the session and captures its standard output.
  CommandResult run(std::vector<std::string> argv) const;

  // The top-level client window whose title is exactly `title`, as the window manager lists it.
  std::optional<unsigned long> find_window(const std::string& title) const;
  bool is_viewable(unsigned long window) const;
  // Size of the client area (the window without the frame).
  std::pair<int, int> client_size(unsigned long window) const;
  // Where the client area's top left corner lies on the screen.
  std::pair<int, int> client_position(unsigned long window) const;
  // The window's _NET_WM_STATE atoms by name.
  std::vector<std::string> wm_state(unsigned long window) const;
  // What the window manager offers for the window (_NET_WM_ALLOWED_ACTIONS), atoms by name.
  std::vector<std::string> allowed_actions(unsigned long window) const;
  // The functions allowed through the window manager hints (_MOTIF_WM_HINTS), or nothing.
  std::optional<unsigned long> motif_functions(unsigned long window) const;
  // Asks the window manager to close the window, as its close button does.
  void request_close(unsigned long window) const;
  // Asks the window manager to minimise the window, as a keyboard shortcut or menu may.
  void request_minimize(unsigned long window) const;
  // The window that has the input focus, as the window manager reports it.
  std::optional<unsigned long> active_window() const;

  // A D-Bus method call on the session bus (gdbus syntax for the arguments).
  CommandResult dbus_call(const std::string& dest, const std::string& path,
                          const std::string& method, std::vector<std::string> args = {}) const;

  // Keeps in `folder` (made here) what the session shows now: the screen, its windows, and each
  // program started in it with its state (running, or how it ended) and its output.
  void keep(const std::filesystem::path& folder) const;

 private:
  struct Started {
    std::string name;
    int pid = -1;
    std::shared_ptr<const std::optional<int>> status;
  };

  TempDir temp_;
  std::filesystem::path home_;
  std::map<std::string, std::string> env_;
  int xvfb_pid_ = -1;
  int bus_pid_ = -1;
  std::unique_ptr<Child> wm_;
  void* display_ = nullptr;
  std::vector<Started> started_;
};

}  // namespace ostrel::test
