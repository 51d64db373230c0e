#pragma once
// Keeps a folder from being removed while it lives, as a host program holding one of its files
// open does on Windows. On Linux, where an open file doesn't stop a removal, the folder's listing
// fails instead (see broken_listing.h). OSTREL_HELD_FOLDER is defined where it works.

#include <filesystem>
#include <memory>

#include "support/broken_listing.h"

#if defined(_WIN32) || defined(OSTREL_BROKEN_LISTING)
#define OSTREL_HELD_FOLDER 1

namespace ostrel::test {

class HeldFolder {
 public:
  // `folder` must hold at least one file.
  explicit HeldFolder(const std::filesystem::path& folder);
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

 private:
  struct Hold;
  std::unique_ptr<Hold> hold_;
};

}  // namespace ostrel::test

#endif
