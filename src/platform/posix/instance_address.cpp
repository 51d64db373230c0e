/*
 * Chooses the paths of the single-instance socket and its lock, and turns a socket path into an
 * address. The runtime folder is tried first; when it does not qualify, a private folder under the
 * application's data is made and checked, and a failure there is returned to the caller.
 */
#include "platform/posix/instance_address.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/app_data.h"
#include "platform/os_error.h"

namespace fs = std::filesystem;

namespace ostrel::platform {
namespace {

// $XDG_RUNTIME_DIR, when it is a folder of this user's that nobody else may write to.
std::optional<fs::path> runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return std::nullopt;
  struct stat st {};
  // Write permission for group or others disqualifies the folder, but read permission does not:
  // 0755 passes, while 0775 & 022 leaves 020 and fails.
  if (::stat(runtime, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 022) != 0) {
    return std::nullopt;
  }
  return fs::path(runtime);
}

Result<fs::path> private_data_folder(const std::string& app_id) {
  auto data = local_app_data_folder(app_id);
  if (!data) return Err(data.error());
  std::error_code ec;
  fs::create_directories(*data, ec);
  if (ec) return Err(data->string() + ": " + ec.message());
  const fs::path folder = *data / "instance";
  // An existing folder is accepted for now; its owner and mode are checked below, since mkdir
  // leaves them as they were.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Err(folder.string() + ": " + os_error_text(errno));
  }
  // Looked at through the folder itself, never through a link in its place.
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  // fstat looks at the folder already opened, so a swap of the name cannot change the answer. Any
  // permission for group or others is refused here, reading included.
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0) {
    return Err(folder.string() + " is not a private folder of this user");
  }
  return folder;
}

}  // namespace

Result<InstancePlace> instance_place(const std::string& app_id) {
  if (auto runtime = runtime_folder()) {
    const std::string socket = (*runtime / (app_id + ".sock")).string();
    return InstancePlace{socket, socket + ".lock"};
  }
  auto folder = private_data_folder(app_id);
  if (!folder) return Err(folder.error());
  return InstancePlace{(*folder / "instance.sock").string(), (*folder / "instance.lock").string()};
}

Result<SocketAddress> SocketAddress::of(const std::string& path) {
  SocketAddress address;
  address.addr_.sun_family = AF_UNIX;
  std::string reach = path;
  // The closing NUL needs a place as well: with Linux's 108-byte sun_path, 107 characters fit and
  // 108 take the way through the folder.
  if (path.size() >= sizeof address.addr_.sun_path) {
    const fs::path file(path);
    address.folder_ =
        UniqueFd(::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!address.folder_.ok()) {
      return Err(file.parent_path().string() + ": " + os_error_text(errno));
    }
    // The number means this folder only while the descriptor is open, so the address must live
    // until bind or connect has used it.
    reach =
        "/proc/self/fd/" + std::to_string(address.folder_.get()) + "/" + file.filename().string();
  }
  // Can still happen after the shortening, when the file name alone is too long.
  if (reach.size() >= sizeof address.addr_.sun_path) return Err("socket path too long: " + path);
  std::memcpy(address.addr_.sun_path, reach.c_str(), reach.size() + 1);
  return address;
}

}  // namespace ostrel::platform
