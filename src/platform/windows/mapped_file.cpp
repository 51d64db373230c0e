/*
 * Opens an existing file for reading and maps all of it into memory as one read-only view. The
 * work goes from file handle to size to mapping to view, and the first step that fails ends it
 * with the system's error text.
 */
#include "platform/mapped_file.h"

#include <windows.h>


#include "platform/os_error.h"
#include "platform/windows/long_path.h"
#include "platform/windows/unique_handle.h"

namespace ostrel::platform {
namespace {
Err<std::string> last_error() { return Err(os_error_text(static_cast<int>(GetLastError()))); }
}  // namespace

Result<MappedFile> MappedFile::open(const std::filesystem::path& path) {
  // Sharing leaves out writing, so the open fails while someone has the file open for writing.
  UniqueHandle file(CreateFileW(long_path(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return last_error();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return last_error();
  if (size.QuadPart == 0) return MappedFile(nullptr, 0);  // an empty file cannot be mapped
  // Maximum size 0, 0 means the file's current size.
  UniqueHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  if (!mapping) return last_error();
  // The view keeps the mapping and the file open by itself.
  void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
  if (view == nullptr) return last_error();
  return MappedFile(static_cast<const char*>(view), static_cast<std::size_t>(size.QuadPart));
}

// A second call does nothing, as the pointer is cleared.
void MappedFile::unmap() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace ostrel::platform
