/*
 * Maps a whole regular file read-only into memory and keeps its address and size until unmap. The
 * descriptor is closed when open returns, which leaves the mapping intact.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/posix/unique_fd.h"

namespace ostrel::platform {

Result<MappedFile> MappedFile::open(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.ok()) return Err(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Err(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return Err(os_error_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  const auto size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of 0, so an empty file becomes a null pointer, which unmap skips.
  if (size == 0) return MappedFile(nullptr, 0);  // nothing to map
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
  if (data == MAP_FAILED) return Err(os_error_text(errno));
  return MappedFile(static_cast<const char*>(data), size);
}

void MappedFile::unmap() {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
  // Clearing the pointer makes a repeated call do nothing.
  data_ = nullptr;
  size_ = 0;
}

}  // namespace ostrel::platform
