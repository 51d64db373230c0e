/*
 * Runs a program with its output connected to a pipe and hands that output back line by line. The
 * constructor forks and keeps the read end; line() buffers what arrives, and wait() or the
 * destructor collects the ended child. A program that cannot be executed shows up only later, as
 * no lines and exit status 127.
 */
#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace ostrel::bench {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) return;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and output buffers copied from the parent.
    _exit(127);
  }
  // While the parent held this end open, line() would never see the end of the output.
  close(out[1]);
  out_ = out[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

std::optional<std::string> ChildProcess::line() {
  while (true) {
    if (auto nl = pending_.find('\n'); nl != std::string::npos) {
      std::string l = pending_.substr(0, nl);
      // After reading "a\nb", "a" is returned and "b" waits for its newline.
      pending_.erase(0, nl + 1);
      return l;
    }
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

int ChildProcess::wait() {
  int status = 0;
  if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
  // Keeps the destructor from signalling a process id that may since have been reused.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> node_script(const std::string& name) {
  const std::filesystem::path dir = OSTREL_NODE_BENCH_DIR;
  if (!std::filesystem::exists(dir / "node_modules" / "ws")) {
    std::fprintf(stderr, "Node reference skipped: run `npm ci` in %s\n", dir.c_str());
    return std::nullopt;
  }
  if (std::system("node --version >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "Node reference skipped: node is not on PATH\n");
    return std::nullopt;
  }
  return (dir / name).string();
}

}  // namespace ostrel::bench
