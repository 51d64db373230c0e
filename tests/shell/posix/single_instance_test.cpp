// The single-instance endpoint on POSIX: a socket file left behind, and the private folder used
// where there is no runtime folder.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "platform/single_instance.h"
#include "single_instance_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace ostrel::platform;
using namespace std::chrono_literals;

namespace {

using ostrel::test::SingleInstanceTest;

TEST_F(SingleInstanceTest, AnEndpointLeftBehindIsTakenOver) {
  // A socket file nobody listens on, as after a crash.
  fs::path stale = temp_ / "test.app.sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);

  EXPECT_FALSE(instance_running("test.app"));
  EXPECT_TRUE(listen());
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderAPrivateTempFolderIsUsed) {
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", temp_.path().c_str(), 1);
  auto claim = claim_single_instance("test.app", {{"prog"}, "/"});
  ::unsetenv("TMPDIR");
  ASSERT_TRUE(claim.ok()) << claim.error();
  fs::path folder = temp_ / ("test.app-" + std::to_string(::getuid()));
  EXPECT_TRUE(fs::exists(folder / "instance.sock"));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
