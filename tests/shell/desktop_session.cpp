/*
 * Gives a test its own X server, session bus and window manager, runs programs in them and
 * inspects their windows from outside over a separate X connection. The constructor builds up one
 * environment map step by step, and every program is forked with that map as it stands, so the
 * display and bus addresses must be in it before anything that needs them starts. Output goes to
 * files named after each program in a temporary folder, where it is read back later. A program's
 * end is collected once and remembered, and the destructor takes the desktop down with the X
 * server last.
 */
#include "desktop_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace ostrel::test {
namespace {

// A network namespace of our own gives each test its own port 25528 and its own loopback.
void enter_private_network() {
  // Children forked later inherit the namespace, so the constructor calls this before it starts
  // anything.
  if (::unshare(CLONE_NEWNET) != 0) return;  // not permitted: share the machine's
  // The socket carries no data; it is only a handle for the interface requests below.
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return;
  ifreq ifr{};
  // The structure is zeroed and the copy stops one byte short, so the name stays terminated.
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  // A new namespace starts with its loopback down. The present flags are read first so that adding
  // IFF_UP keeps the others.
  if (::ioctl(fd, SIOCGIFFLAGS, &ifr) == 0) {
    ifr.ifr_flags |= IFF_UP;
    ::ioctl(fd, SIOCSIFFLAGS, &ifr);
  }
  ::close(fd);
}

// Starts argv with `env` as its whole environment. `report_fd`, when given, becomes fd 3.
int spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
          const fs::path& out, const fs::path& err, int report_fd = -1) {
  std::vector<std::string> env_text;
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  // execve wants null-terminated arrays of pointers. They are built before the fork, so the child
  // need not allocate memory, which could deadlock if another thread held the allocator's lock.
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The pointers are taken only once env_text is full; growing it would move the strings and leave
  // earlier pointers dangling.
  for (const auto& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The child leads a process group of its own, so that Child::kill can reach it and its
  // descendants through the negative pid. If execve fails, the child ends with code 127 without
  // running the test's exit handlers.
  if (pid == 0) {
    ::setpgid(0, 0);
    int in = ::open("/dev/null", O_RDONLY);
    // Appending means that a second program started under the same name adds to the file rather
    // than emptying it.
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (report_fd >= 0) {
      ::dup2(report_fd, 3);
    }
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// execve does not search PATH, so bare names need a full path. A program found nowhere keeps its
// bare name.
std::string which(const std::string& program) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    fs::path p = fs::path(dir) / program;
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return program;
}

// Reads what a child writes to its report pipe up to the first line end.
std::string read_report(int fd) {
  // Reading stops at end of file too, so a child that dies before reporting gives an empty text.
  // That works only if the caller has closed its own copy of the write end; otherwise this would
  // wait forever.
  std::string text;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') text.push_back(c);
  return text;
}

// A file that cannot be opened reads as empty.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Xlib's default handler ends the process, yet a window may vanish between being found and being
// asked about. With this one the failed call just reports its failure.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

Display* dpy(void* d) { return static_cast<Display*>(d); }

std::optional<std::string> text_property(Display* d, Window w, const char* name, Atom type) {
  Atom prop = XInternAtom(d, name, False);
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so 1024 allows up to 4096 bytes of text.
  if (XGetWindowProperty(d, w, prop, 0, 1024, False, type, &actual, &format, &count, &after,
                         &data) != Success ||
      !data) {
    return std::nullopt;
  }
  std::string s(reinterpret_cast<char*>(data), count);
  XFree(data);
  return s;
}

std::vector<unsigned long> long_property(Display* d, Window w, const char* name, Atom type) {
  Atom prop = XInternAtom(d, name, False);
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, prop, 0, 1024, False, type, &actual, &format, &count, &after,
                         &data) != Success ||
      !data) {
    return out;
  }
  // Xlib hands out 32-bit items as C longs, which take eight bytes each on 64-bit Linux, so
  // reading them as 32-bit integers would give wrong values.
  auto* values = reinterpret_cast<unsigned long*>(data);
  out.assign(values, values + count);
  XFree(data);
  return out;
}

// Searches depth first and returns the first window whose title matches exactly. With depth 0 only
// w itself is checked.
std::optional<Window> search(Display* d, Window w, const std::string& title, int depth) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  auto name = text_property(d, w, "_NET_WM_NAME", utf8);
  // The older property is asked only when the UTF-8 one gives nothing.
  if (!name) name = text_property(d, w, "WM_NAME", XA_STRING);
  if (name && *name == title) return w;
  if (depth == 0) return std::nullopt;
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  // A match ends the loop instead of returning, so the child list is still freed.
  for (unsigned int i = 0; i < count && !found; ++i)
    found = search(d, children[i], title, depth - 1);
  if (children) XFree(children);
  return found;
}

}  // namespace

Child::Child(std::vector<std::string> argv, const std::map<std::string, std::string>& env,
             const fs::path& out, const fs::path& err)
    : pid_(spawn(argv, env, out, err)) {}

// Dropping a Child ends its program, so a test must hold on to it for as long as the program
// should run.
Child::~Child() { kill(); }

// Never blocks: empty means still running. The stored status is consulted first because waitpid
// can collect an end only once.
std::optional<int> Child::poll() {
  if (*status_) return *status_;
  int st = 0;
  // Death by a signal is stored as -1, which no exit code can equal since those run from 0 to 255.
  if (::waitpid(pid_, &st, WNOHANG) == pid_) *status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return *status_;
}

// Empty when the limit passes first; the program is then left running.
std::optional<int> Child::wait(std::chrono::seconds limit) {
  eventually([this] { return poll().has_value(); }, limit);
  return *status_;
}

void Child::kill() {
  // Once the end has been collected the system may give the pid to another process, so it must not
  // be signalled.
  if (poll()) return;
  ::kill(-pid_, SIGTERM);
  ::kill(pid_, SIGTERM);
  // Programs get ten seconds to close down by themselves. SIGKILL cannot be caught, so the wait
  // after it has no limit. The pid is signalled besides the group because the child may not have
  // made its group yet.
  if (!wait(std::chrono::seconds(10))) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int st;
    ::waitpid(pid_, &st, 0);
    *status_ = -1;
  }
}

bool eventually(const std::function<bool()>& condition, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last check after the deadline, so the condition is tried at least once even with a limit
  // of zero.
  return condition();
}

DesktopSession::DesktopSession() {
  enter_private_network();
  home_ = temp_.path() / "home";
  fs::create_directories(home_ / ".config");
  fs::create_directories(home_ / ".local" / "share");
  fs::create_directories(home_ / ".cache");
  fs::path runtime = temp_.path() / "runtime";
  fs::create_directories(runtime);
  // The XDG rules require the runtime folder to be open to its owner alone.
  fs::permissions(runtime, fs::perms::owner_all);

  // This is all a program gets to see, so the display, bus and settings of whoever runs the tests
  // do not reach it.
  env_ = {{"HOME", home_.string()},
          {"PATH", "/usr/local/bin:/usr/bin:/bin"},
          {"XDG_CONFIG_HOME", (home_ / ".config").string()},
          {"XDG_DATA_HOME", (home_ / ".local" / "share").string()},
          {"XDG_CACHE_HOME", (home_ / ".cache").string()},
          {"XDG_RUNTIME_DIR", runtime.string()},
          {"LANG", "C.UTF-8"},
          {"NO_AT_BRIDGE", "1"}};
  if (const char* asan = std::getenv("ASAN_OPTIONS")) env_["ASAN_OPTIONS"] = asan;

  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  // Xvfb picks a free display number itself and writes it to descriptor 3 once it is ready, so
  // sessions running side by side do not collide and no sleep is needed.
  int xvfb_pid = spawn({which("Xvfb"), "-displayfd", "3", "-screen", "0", "1280x800x24",
                        "-nolisten", "tcp", "-noreset"},
                       env_, temp_.path() / "xvfb.out", temp_.path() / "xvfb.err", pipe_fds[1]);
  ::close(pipe_fds[1]);
  // A report of "99" becomes the display ":99".
  std::string display = read_report(pipe_fds[0]);
  ::close(pipe_fds[0]);
  if (display.empty()) throw std::runtime_error("Xvfb did not start");
  env_["DISPLAY"] = ":" + display;
  xvfb_pid_ = xvfb_pid;

  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  // Started after DISPLAY is set, so services the bus launches inherit it. With --nofork the pid
  // stays that of the daemon, which the destructor has to stop.
  bus_pid_ = spawn({which("dbus-daemon"), "--session", "--nofork", "--print-address=3"}, env_,
                   temp_.path() / "bus.out", temp_.path() / "bus.err", pipe_fds[1]);
  ::close(pipe_fds[1]);
  std::string bus = read_report(pipe_fds[0]);
  ::close(pipe_fds[0]);
  if (bus.empty()) throw std::runtime_error("the session bus did not start");
  env_["DBUS_SESSION_BUS_ADDRESS"] = bus;

  // The handler applies to the whole process, not just to this connection.
  XSetErrorHandler(ignore_x_errors);
  display_ = XOpenDisplay(env_["DISPLAY"].c_str());
  if (!display_) throw std::runtime_error("cannot open the test display");
  wm_ = start("openbox", {which("openbox"), "--sm-disable"});
  Display* d = dpy(display_);
  // The window manager sets this property on the root window once it is in charge; windows opened
  // before that would not be managed yet.
  eventually([&] {
    return !long_property(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty();
  });
}

DesktopSession::~DesktopSession() {
  // The window manager goes while its display still exists, and our connection closes before the
  // server does, because Xlib ends the process when a connection in use breaks.
  wm_.reset();
  if (display_) XCloseDisplay(dpy(display_));
  for (int pid : {bus_pid_, xvfb_pid_}) {
    // kill with 0 would signal the test's own process group.
    if (pid <= 0) continue;
    ::kill(pid, SIGTERM);
    int st;
    ::waitpid(pid, &st, 0);
  }
}

std::unique_ptr<Child> DesktopSession::start(const std::string& name,
                                             std::vector<std::string> argv) {
  auto child = std::make_unique<Child>(std::move(argv), env_, temp_.path() / (name + ".out"),
                                       temp_.path() / (name + ".err"));
  // The status goes along with the pid, so keep() can report an end that poll() has already
  // collected.
  started_.push_back({name, child->pid(), child->seen_status()});
  return child;
}

std::string DesktopSession::output_of(const std::string& name) const {
  return slurp(temp_.path() / (name + ".out"));
}

std::string DesktopSession::errors_of(const std::string& name) const {
  return slurp(temp_.path() / (name + ".err"));
}

CommandResult DesktopSession::run(std::vector<std::string> argv) const {
  // Output files are appended to, so every command needs a name of its own to avoid reading back
  // an earlier one's text.
  static int counter = 0;
  std::string name = "command-" + std::to_string(++counter);
  if (!argv.empty() && argv[0].find('/') == std::string::npos) argv[0] = which(argv[0]);
  Child child(std::move(argv), env_, temp_.path() / (name + ".out"),
              temp_.path() / (name + ".err"));
  CommandResult r;
  // A command that outlasts the minute gives -1, the same as one ended by a signal, and is stopped
  // when child goes out of scope.
  r.exit_code = child.wait(std::chrono::seconds(60)).value_or(-1);
  r.out = slurp(temp_.path() / (name + ".out"));
  return r;
}

std::optional<unsigned long> DesktopSession::find_window(const std::string& title) const {
  Display* d = dpy(display_);
  XSync(d, False);
  // Looks up to three levels below the root, since a window manager puts application windows
  // inside frames of its own.
  auto found = search(d, DefaultRootWindow(d), title, 3);
  if (!found) return std::nullopt;
  return *found;
}

bool DesktopSession::is_viewable(unsigned long window) const {
  Display* d = dpy(display_);
  XSync(d, False);
  XWindowAttributes a{};
  // IsViewable requires all ancestors to be mapped too, so a window inside a hidden frame does not
  // count. A window that is gone gives false.
  return XGetWindowAttributes(d, window, &a) && a.map_state == IsViewable;
}

std::pair<int, int> DesktopSession::client_size(unsigned long window) const {
  Display* d = dpy(display_);
  XSync(d, False);
  // Zeroed, so a window that no longer exists gives 0 by 0.
  XWindowAttributes a{};
  XGetWindowAttributes(d, window, &a);
  return {a.width, a.height};
}

std::pair<int, int> DesktopSession::client_position(unsigned long window) const {
  Display* d = dpy(display_);
  XSync(d, False);
  int x = 0;
  int y = 0;
  Window child = 0;
  // A window's own coordinates are relative to its parent, which may be the frame, so its top left
  // corner is translated to the root instead.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return {x, y};
}

namespace {

std::vector<std::string> atom_names(Display* d, unsigned long window, const char* property) {
  XSync(d, False);
  std::vector<std::string> names;
  for (unsigned long atom : long_property(d, window, property, XA_ATOM)) {
    char* name = XGetAtomName(d, atom);
    if (name) {
      names.emplace_back(name);
      XFree(name);
    }
  }
  return names;
}

}  // namespace

std::vector<std::string> DesktopSession::wm_state(unsigned long window) const {
  return atom_names(dpy(display_), window, "_NET_WM_STATE");
}

std::vector<std::string> DesktopSession::allowed_actions(unsigned long window) const {
  return atom_names(dpy(display_), window, "_NET_WM_ALLOWED_ACTIONS");
}

std::optional<unsigned long> DesktopSession::motif_functions(unsigned long window) const {
  Display* d = dpy(display_);
  Atom hints = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  auto values = long_property(d, window, "_MOTIF_WM_HINTS", hints);
  // The first word says which of the others are valid, and bit 0 stands for the functions: with 3
  // the second word is returned, with 2 the result is empty.
  if (values.size() < 2 || !(values[0] & 1)) return std::nullopt;
  return values[1];
}

void DesktopSession::request_close(unsigned long window) const {
  Display* d = dpy(display_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = 2;
  // Sent to the root window with these masks, the message reaches the window manager, which then
  // asks the window to close as it would for a user.
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

void DesktopSession::request_minimize(unsigned long window) const {
  Display* d = dpy(display_);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_CHANGE_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = IconicState;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  // This only makes sure the server has handled the message; the window manager acts on it later,
  // so callers have to wait for the effect.
  XSync(d, False);
}

std::optional<unsigned long> DesktopSession::active_window() const {
  Display* d = dpy(display_);
  XSync(d, False);
  auto values = long_property(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  // Window 0 is how the window manager says that no window is active.
  if (values.empty() || values[0] == 0) return std::nullopt;
  return values[0];
}

namespace {

// How a started program stands: its code once the test has seen it end, or else what the
// system says without taking the end from the test.
std::string state_of(int pid, const std::optional<int>& seen) {
  // Must come first: after the end has been collected, waitid would fail for this pid.
  if (seen) return *seen == -1 ? "ended by a signal" : "exited with " + std::to_string(*seen);
  siginfo_t info{};
  // WNOWAIT leaves the end to be collected, so a later poll() still gets the code. While the
  // program runs the call succeeds and si_pid stays 0.
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return std::string("unknown: ") + std::strerror(errno);
  }
  if (info.si_pid == 0) return "running";
  if (info.si_code == CLD_EXITED) return "exited with " + std::to_string(info.si_status);
  return "ended by signal " + std::to_string(info.si_status) + " (" + strsignal(info.si_status) +
         ")";
}

}  // namespace

void DesktopSession::keep(const fs::path& folder) const {
  fs::create_directories(folder);
  (void)run({"import", "-window", "root", (folder / "screen.png").string()});
  // Each window's place, size, name and whether it is mapped.
  auto windows = run({"xwininfo", "-root", "-tree"});
  std::ofstream(folder / "windows.txt") << windows.out;
  std::ofstream programs(folder / "programs.txt");
  for (const auto& program : started_) {
    programs << program.name << " (pid " << program.pid
             << "): " << state_of(program.pid, *program.status) << "\n";
    for (const char* stream : {".out", ".err"}) {
      // With an error code a file that cannot be copied is passed over instead of throwing, and
      // the rest are still saved.
      std::error_code ec;
      fs::copy_file(temp_.path() / (program.name + stream), folder / (program.name + stream),
                    fs::copy_options::overwrite_existing, ec);
    }
  }
}

CommandResult DesktopSession::dbus_call(const std::string& dest, const std::string& path,
                                        const std::string& method,
                                        std::vector<std::string> args) const {
  std::vector<std::string> argv = {which("gdbus"),  "call", "--session", "--dest", dest,
                                   "--object-path", path,   "--method",  method};
  // gdbus takes whatever follows the method name as its parameters, so these come last. No shell
  // is involved, so each needs only the quoting gdbus itself expects.
  argv.insert(argv.end(), args.begin(), args.end());
  return run(std::move(argv));
}

}  // namespace ostrel::test
