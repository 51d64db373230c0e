#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/os_error.h"
#include "platform/posix/unique_fd.h"
#include "updater/updater.h"

namespace ostrel::updater {
namespace {

using platform::UniqueFd;

std::string os_failure(const std::string& what) {
  return what + ": " + platform::os_error_text(errno);
}

}  // namespace

// The new executable is written beside the old one and renamed over it, so the target is at every
// moment either the whole old file or the whole new one.
Result<AfterInstall> install_package(const std::string& package,
                                     const std::filesystem::path& target, const std::string&) {
  if (target.empty()) return Err("cannot find the running executable");
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  UniqueFd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) return Err(os_failure("cannot write beside " + target.string()));
  auto fail = [&](const std::string& what) -> Result<AfterInstall> {
    std::string text = os_failure(what);
    ::unlink(temp.c_str());
    return Err(std::move(text));
  };
  for (std::size_t done = 0; done < package.size();) {
    ssize_t n = ::write(fd.get(), package.data() + done, package.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write the update");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd.get(), 0755) != 0) return fail("cannot make the update executable");
  if (::fsync(fd.get()) != 0) return fail("cannot flush the update");
  if (::close(fd.release()) != 0) return fail("cannot flush the update");
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("cannot replace " + target.string());
  // The rename itself must survive a power cut.
  std::string folder = target.parent_path().empty() ? "." : target.parent_path().string();
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return AfterInstall::Restart;
}

// Installs here replace the executable in place and leave nothing behind.
void remove_left_setup_programs(std::chrono::milliseconds) {}

}  // namespace ostrel::updater
