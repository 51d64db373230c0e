// What a private folder does alike on every system; making, releasing and keeping it are the
// systems' own.
#include "platform/private_folder.h"

#include <utility>

namespace ostrel::platform {

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path_(std::move(other.path_)), lock_(std::exchange(other.lock_, -1)) {
  other.path_.clear();
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  if (this != &other) {
    release();
    path_ = std::move(other.path_);
    other.path_.clear();
    lock_ = std::exchange(other.lock_, -1);
  }
  return *this;
}

PrivateFolder::~PrivateFolder() { release(); }

}  // namespace ostrel::platform
