#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/os_error.h"
#include "platform/posix/unique_fd.h"
#include "updater/updater.h"

namespace ostrel::updater {
namespace {

using platform::UniqueFd;

std::string os_failure(const std::string& what) {
  return what + ": " + platform::os_error_text(errno);
}

// Copies `from` into the open file `to`, a piece at a time.
Result<void> copy_into(platform::InputFile& from, int to) {
  std::vector<std::uint8_t> buffer(1 << 20);
  for (std::uint64_t offset = 0; offset < from.size();) {
    Result<std::size_t> got = from.read_at(offset, buffer);
    if (!got) return Err("cannot read the downloaded update: " + got.error());
    if (*got == 0) break;
    for (std::size_t done = 0; done < *got;) {
      const ssize_t n = ::write(to, buffer.data() + done, *got - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Err(os_failure("cannot write the update"));
      }
      done += static_cast<std::size_t>(n);
    }
    offset += *got;
  }
  return {};
}

}  // namespace

std::filesystem::path package_file_name() { return "Ostrel"; }

// The new executable is written beside the old one and renamed over it, so the target is at every
// moment either the whole old file or the whole new one.
Result<AfterInstall> install_package(const std::filesystem::path& package,
                                     const std::filesystem::path& target, const std::string&) {
  if (target.empty()) return Err("cannot find the running executable");
  Result<platform::InputFile> input = platform::InputFile::open(package);
  if (!input) return Err("cannot read the downloaded update: " + input.error());
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  UniqueFd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) return Err(os_failure("cannot write beside " + target.string()));
  auto fail = [&](const std::string& what) -> Result<AfterInstall> {
    std::string text = os_failure(what);
    ::unlink(temp.c_str());
    return Err(std::move(text));
  };
  if (Result<void> copied = copy_into(*input, fd.get()); !copied) {
    ::unlink(temp.c_str());
    return Err(copied.error());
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
