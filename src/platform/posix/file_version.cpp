/*
 * Gets a file's product version as text by handing the PE parser a callback that reads byte ranges
 * on demand. A file that cannot be opened and one without a version both give nullopt.
 */
#include "platform/file_version.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pe_version.h"
#include "platform/posix/unique_fd.h"

namespace ostrel::platform {

std::optional<std::string> file_product_version(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return std::nullopt;
  // Only the headers and the version resource are read, never the whole file.
  const ImageBytes bytes = [&fd](std::uint64_t offset, std::size_t size, std::string& out) {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n =
          ::pread(fd.get(), out.data() + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // End of file is a failure too: the callback delivers the full range or returns false, so a
      // range past the end never passes for data.
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  };
  auto units = pe_product_version(bytes);
  if (!units) return std::nullopt;
  return utf16_text_lossy(*units);
}

}  // namespace ostrel::platform
