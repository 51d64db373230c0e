// Runs the built application and talks to its service on the product port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/ws_client.h"
#include "ws/ws_server.h"

namespace ostrel::ws {
namespace {

// The application as a child process whose standard output and error are read line by line.
class App {
 public:
  explicit App(const char* path) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(out[0]);
      close(err[0]);
      execl(path, path, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~App() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  // The next line on standard output or error (which one it came from in `from_stderr`), or
  // nothing when none comes within the patience.
  std::optional<std::string> line(bool* from_stderr = nullptr) {
    while (true) {
      for (auto* pending : {&out_pending_, &err_pending_}) {
        if (auto nl = pending->find('\n'); nl != std::string::npos) {
          if (from_stderr) *from_stderr = pending == &err_pending_;
          std::string l = pending->substr(0, nl);
          pending->erase(0, nl + 1);
          return l;
        }
      }
      pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      if (poll(fds, 2, 30000) <= 0) return std::nullopt;
      for (int k = 0; k < 2; ++k) {
        if (!(fds[k].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        const ssize_t n = read(fds[k].fd, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        (k == 0 ? out_pending_ : err_pending_).append(buf, static_cast<std::size_t>(n));
      }
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string out_pending_;
  std::string err_pending_;
};

TEST(App, ServesOnTheProductPortAndReportsFailures) {
  const char* binary = std::getenv("OSTREL_BINARY");
  ASSERT_NE(binary, nullptr) << "OSTREL_BINARY is not set";
  if (test::RawClient::connect(kServicePort)) GTEST_SKIP() << "port 25528 is in use";

  App app(binary);
  bool from_stderr = false;
  auto first = app.line(&from_stderr);
  ASSERT_TRUE(first) << "no output";
  if (from_stderr && first->rfind("Failed to bind WebSocket server: ", 0) == 0) {
    GTEST_SKIP() << "port 25528 cannot be bound now: " << *first;
  }
  EXPECT_FALSE(from_stderr);
  EXPECT_EQ(*first, "WebSocket server running on ws://127.0.0.1:25528");

  auto client = test::WsClient::connect(kServicePort);
  ASSERT_TRUE(client) << client.error();
  auto reply = client->request(R"(["getBounds","TESSL",{"points":[[1,2]],"requestId":null}])");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(
      *reply,
      R"({"bounds":{"bottom":2.0,"left":1.0,"right":1.0,"top":2.0},"prefix":"TESSL","requestId":null,"type":"getBounds"})");

  // A plain HTTP request: no answer, one line on standard error.
  auto plain = test::RawClient::connect(kServicePort);
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_TRUE(plain->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto answer = plain->read_until_closed();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "");
  auto failure = app.line(&from_stderr);
  ASSERT_TRUE(failure);
  EXPECT_TRUE(from_stderr);
  EXPECT_EQ(failure->rfind("WebSocket handshake failed: ", 0), 0u) << *failure;

  // A second instance cannot bind, says so and keeps running; the first one still serves.
  App second(binary);
  auto bind_failure = second.line(&from_stderr);
  ASSERT_TRUE(bind_failure);
  EXPECT_TRUE(from_stderr);
  EXPECT_EQ(bind_failure->rfind("Failed to bind WebSocket server: ", 0), 0u) << *bind_failure;
  auto again = client->request("ping?");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, "ping?");
}

}  // namespace
}  // namespace ostrel::ws
