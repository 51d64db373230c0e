// The single-instance endpoint on POSIX: a socket file left behind, and the private folder used
// where there is no runtime folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "platform/single_instance.h"
#include "single_instance_fixture.h"
#include "support/scoped_env.h"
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

// Where the runtime folder is missing or others may write to it, the endpoint lives in a private
// folder in the data folder. Some cases need another user's folder, which only root can make.
class EndpointPlaceTest : public SingleInstanceTest {
 protected:
  EndpointPlaceTest() {
    env_.set("HOME", home_.string());
    env_.set("XDG_DATA_HOME", std::nullopt);
    env_.set("XDG_RUNTIME_DIR", std::nullopt);
    env_.set_temp_folder(shared_tmp_.string());
    fs::create_directories(home_);
    fs::create_directories(shared_tmp_);
    fs::permissions(shared_tmp_, fs::perms::all | fs::perms::sticky_bit);
  }

  static bool as_root() { return ::geteuid() == 0; }
  // Makes `path` another user's, as if that user had made it first.
  static void give_away(const fs::path& path) {
    ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0) << path;
  }

  // Claims the endpoint, which must be at `socket` and nowhere else, and has a second start hand
  // over to it. The listener, still listening.
  std::unique_ptr<InstanceListener> expect_one_instance(const fs::path& socket,
                                                        const fs::path& elsewhere = {}) {
    auto listener = listen();
    if (!listener) {
      ADD_FAILURE() << "the first start does not listen";
      return nullptr;
    }
    EXPECT_TRUE(
        listener->serve([](ostrel::Result<Handover>, HandoverPeer peer) { peer.acknowledge(); })
            .ok());
    EXPECT_TRUE(fs::is_socket(socket)) << socket;
    if (!elsewhere.empty()) {
      EXPECT_FALSE(fs::exists(elsewhere)) << elsewhere;
    }
    EXPECT_EQ(start(a_start({"again"})).get(), 1u) << "the second start did not hand over";
    return listener;
  }

  fs::path data_place() const { return home_ / ".local/share/test.app/instance"; }

  static constexpr uid_t kNobody = 65534;
  fs::path home_ = temp_ / "home";
  fs::path shared_tmp_ = temp_ / "tmp";
  ostrel::test::ScopedEnv env_;
};

// Another user who made the folder that used to hold the endpoint in the shared temporary folder
// no longer turns the single instance off.
TEST_F(EndpointPlaceTest, AFolderAnotherUserMadeInTheTempFolderChangesNothing) {
  if (!as_root()) GTEST_SKIP() << "making another user's folder needs root";
  const fs::path squatted = shared_tmp_ / ("test.app-" + std::to_string(::getuid()));
  fs::create_directory(squatted);
  fs::permissions(squatted, fs::perms::owner_all);
  give_away(squatted);

  expect_one_instance(data_place() / "instance.sock");
  EXPECT_EQ(fs::status(data_place()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(squatted));
}

TEST_F(EndpointPlaceTest, TheRuntimeFolderIsUsedOnlyWhenNoOtherUserMayWriteToIt) {
  const fs::path runtime = temp_ / "runtime";
  struct Case {
    const char* name;
    fs::perms perms;
    bool another_users;
    bool used;
  };
  const Case cases[] = {
      {"private", fs::perms::owner_all, false, true},
      {"readable by all",
       fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
           fs::perms::others_read | fs::perms::others_exec,
       false, true},
      {"writable by all", fs::perms::all | fs::perms::sticky_bit, false, false},
      {"writable by the group", fs::perms::owner_all | fs::perms::group_all, false, false},
      {"another user's", fs::perms::owner_all, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.another_users && !as_root()) continue;
    fs::remove_all(runtime);
    fs::remove_all(home_ / ".local");
    fs::create_directory(runtime);
    fs::permissions(runtime, c.perms);
    if (c.another_users) give_away(runtime);
    env_.set("XDG_RUNTIME_DIR", runtime.string());
    const fs::path in_runtime = runtime / "test.app.sock";
    const fs::path in_data = data_place() / "instance.sock";
    if (c.used) {
      expect_one_instance(in_runtime, in_data);
    } else {
      expect_one_instance(in_data, in_runtime);
    }
  }
}

// An address holds at most 107 bytes of path; a longer one is reached through the folder.
TEST_F(EndpointPlaceTest, AHomeWithALongPathStillHoldsTheEndpoint) {
  home_ = temp_ / std::string(60, 'h') / std::string(60, 'o');
  env_.set("HOME", home_.string());
  fs::create_directories(home_);
  ASSERT_GT((data_place() / "instance.sock").string().size(), 108u);
  auto listener = expect_one_instance(data_place() / "instance.sock");
  ASSERT_TRUE(listener);
  EXPECT_TRUE(instance_running("test.app"));
  // Reached, but this process does not end on it.
  auto quit = quit_running_instance("test.app", 100ms);
  ASSERT_FALSE(quit.ok());
  EXPECT_NE(quit.error().find("did not end"), std::string::npos) << quit.error();
}

// A start hands its arguments to no other user's program, however that came to listen there.
TEST_F(EndpointPlaceTest, AnotherUsersListenerIsNotHandedTheStart) {
  if (!as_root()) GTEST_SKIP() << "listening as another user needs root";
  const fs::path runtime = temp_ / "runtime";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  env_.set("XDG_RUNTIME_DIR", runtime.string());
  const fs::path socket = runtime / "test.app.sock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // Bound here, then listening as that user until it is killed.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0 || ::listen(fd, 4) != 0) {
      ::_exit(1);
    }
    (void)::write(ready[1], "1", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  auto claim = claim_single_instance("test.app", a_start());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ASSERT_FALSE(claim.ok()) << "claimed with index " << claim->index();
  EXPECT_NE(claim.error().find("another user's"), std::string::npos) << claim.error();
  EXPECT_FALSE(instance_running("test.app"));
}

// A private folder that is not ours, or not private, is refused: no endpoint, and no claim
// either, since starting without one could run a second copy.
TEST_F(EndpointPlaceTest, AnEndpointFolderThatIsNotPrivatelyOursIsRefused) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& folder);
    bool needs_root;
  };
  const Case cases[] = {
      {"another user's",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::owner_all);
         give_away(folder);
       },
       true},
      {"open to others",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::all);
       },
       false},
      {"a link to a private folder",
       [](const fs::path& folder) {
         fs::create_directory(folder.string() + "-real");
         fs::permissions(folder.string() + "-real", fs::perms::owner_all);
         fs::create_directory_symlink(folder.string() + "-real", folder);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !as_root()) continue;
    fs::remove_all(home_ / ".local");
    fs::create_directories(data_place().parent_path());
    c.make(data_place());
    auto claim = claim_single_instance("test.app", a_start());
    ASSERT_FALSE(claim.ok());
    EXPECT_NE(claim.error().find("is not a private folder of this user"), std::string::npos)
        << claim.error();
    EXPECT_FALSE(fs::exists(data_place() / "instance.sock"));
  }
}

}  // namespace
