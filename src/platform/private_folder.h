#pragma once
// Folders of this process's own in a shared place such as the temporary folder: made under a
// fresh name that nothing else can have taken or planted, entered by their user alone, and marked
// in use for as long as their owner lives, so that what a killed run left can be told apart from
// what a running one still needs.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace ostrel::platform {

class PrivateFolder {
 public:
  // A new folder in `parent` named `prefix` and random characters. An entry that is there
  // already, a link included, is never used or followed: another name is tried. On POSIX the
  // folder is 0700 and this user's; on Windows the user's temporary folder already keeps other
  // users out, and the folder inherits its access rules.
  static Result<PrivateFolder> create(const std::filesystem::path& parent, std::string_view prefix);

  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  // Removes the folder with everything in it, unless it was kept.
  ~PrivateFolder();

  const std::filesystem::path& path() const { return path_; }

  // Leaves the folder and its content on disk, no longer in use: for a program that runs from
  // it after this process has ended. The next cleanup of `parent` removes it.
  void keep();

 private:
  PrivateFolder(std::filesystem::path path, std::intptr_t lock)
      : path_(std::move(path)), lock_(lock) {}
  void release();

  std::filesystem::path path_;
  // POSIX: a descriptor of the folder holding a lock on it; Windows: a handle of the folder
  // that refuses to share deletion. -1: none.
  std::intptr_t lock_ = -1;
};

// Removes, with their content, the folders named `prefix`... in `parent` that no PrivateFolder
// holds any longer: left by a run that was killed, or kept for a program that has ended. Folders
// in use stay, and so does anything that is not a folder of this user's own (a link, a file,
// another user's folder). False when an abandoned folder could not go (a program still runs from
// it); it goes at a later cleanup.
bool remove_abandoned_private_folders(const std::filesystem::path& parent, std::string_view prefix);

}  // namespace ostrel::platform
