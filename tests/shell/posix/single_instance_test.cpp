// The single-instance endpoint: the first claim listens, later claims hand over and end.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "platform/single_instance.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace ostrel::platform;

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", temp_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
  ostrel::test::TempDir temp_;
};

TEST_F(SingleInstanceTest, ASecondClaimHandsItsArgumentsAndFolderToTheFirst) {
  auto first = claim_single_instance("test.app", {{"prog"}, "/one"});
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(first->index(), 0u);
  auto& listener = std::get<0>(*first);

  std::thread second([] {
    auto claim =
        claim_single_instance("test.app", {{"prog", "--autostart", "", "é x"}, "/two dir"});
    ASSERT_TRUE(claim.ok()) << claim.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*claim));
  });
  auto handover = listener->accept_handover();
  second.join();
  ASSERT_TRUE(handover.ok()) << handover.error();
  EXPECT_EQ(handover->cwd, "/two dir");
  EXPECT_EQ(handover->args, (std::vector<std::string>{"prog", "--autostart", "", "é x"}));
}

TEST_F(SingleInstanceTest, AQuitRequestReachesTheRunningInstanceWhichMustThenEnd) {
  auto none = quit_running_instance("test.app", std::chrono::seconds(5));
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(*none) << "nothing runs, nothing to quit";

  auto first = claim_single_instance("test.app", {{"prog"}, "/one"});
  ASSERT_TRUE(first.ok()) << first.error();
  auto& listener = std::get<0>(*first);
  std::optional<ostrel::Result<bool>> quit;
  // The running instance is this very process, which stays: the requester gives up after the
  // limit and says so.
  std::thread requester(
      [&quit] { quit = quit_running_instance("test.app", std::chrono::milliseconds(300)); });
  auto request = listener->accept_handover();
  requester.join();
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_TRUE(request->quit);
  ASSERT_TRUE(quit.has_value());
  ASSERT_FALSE(quit->ok());
  EXPECT_EQ(quit->error(), "the running instance did not end within 300 ms");
}

TEST_F(SingleInstanceTest, AnEndpointLeftBehindIsTakenOver) {
  // A socket file nobody listens on, as after a crash.
  fs::path stale = temp_ / "test.app.sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);

  auto claim = claim_single_instance("test.app", {{"prog"}, "/"});
  ASSERT_TRUE(claim.ok()) << claim.error();
  EXPECT_EQ(claim->index(), 0u);
}

TEST_F(SingleInstanceTest, ClosingTheListenerFreesTheEndpoint) {
  auto first = claim_single_instance("test.app", {{"prog"}, "/"});
  ASSERT_TRUE(first.ok());
  std::get<0>(*first)->close();
  auto again = claim_single_instance("test.app", {{"prog"}, "/"});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->index(), 0u);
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
