#pragma once
// Plain file reading at offsets and sequential writing, with failures as OS error texts.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.h"

namespace ostrel::platform {

// A file opened for reading at any offset.
class InputFile {
 public:
  static Result<InputFile> open(const std::filesystem::path& path);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  std::uint64_t size() const { return size_; }
  // Reads up to out.size() bytes at offset; fewer only at the end of the file.
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out);

 private:
  InputFile(std::intptr_t handle, std::uint64_t size) : handle_(handle), size_(size) {}
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;
};

// A file created (or truncated) for writing.
class OutputFile {
 public:
  static Result<OutputFile> create(const std::filesystem::path& path);
  // A new file that only its user may read or write (POSIX: 0600). Fails when anything is at
  // `path` already, a link included: nothing is ever written through a link or into a file that
  // someone else made.
  static Result<OutputFile> create_new(const std::filesystem::path& path);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  Result<void> write(std::span<const std::uint8_t> data);
  Result<void> close();

 private:
  explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = -1;
};

}  // namespace ostrel::platform
