#pragma once
// A file's bytes mapped read-only into the address space: pages come from the file as they are
// read and belong to the file system's cache, so even a large file costs the process no memory
// of its own.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace ostrel::platform {

class MappedFile {
 public:
  static Result<MappedFile> open(const std::filesystem::path& path);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Valid while this object lives.
  std::string_view bytes() const { return {data_, size_}; }

 private:
  MappedFile(const char* data, std::size_t size) : data_(data), size_(size) {}
  void unmap();

  const char* data_ = nullptr;  // none for an empty file
  std::size_t size_ = 0;
};

}  // namespace ostrel::platform
