/*
 * Replaces the C library's readdir for the whole program and makes it fail for one chosen folder.
 * A BrokenListing arms the hook through shared atomics holding the folder's identity and the
 * counts, and its destructor disarms it.
 */
#include "support/broken_listing.h"

#ifdef OSTREL_BROKEN_LISTING

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace {

std::atomic<ino_t> broken_inode{0};
std::atomic<dev_t> broken_device{0};
std::atomic<int> good_left{0};
std::atomic<int> failures_left{0};
std::atomic<int> delivered_count{0};

}  // namespace

extern "C" dirent* readdir(DIR* dir) {
  using Readdir = dirent* (*)(DIR*);
  static const auto real = reinterpret_cast<Readdir>(dlsym(RTLD_NEXT, "readdir"));
  struct stat st {};
  if (broken_inode == 0 || fstat(dirfd(dir), &st) != 0 || st.st_ino != broken_inode ||
      st.st_dev != broken_device) {
    return real(dir);
  }
  // With good 2 and failures 1, two named entries come through, the next call gives EIO, and later
  // calls go on with the real listing. "." and ".." use up nothing.
  if (good_left == 0 && failures_left > 0) {
    --failures_left;
    errno = EIO;
    return nullptr;
  }
  dirent* entry = real(dir);
  if (entry && std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..") {
    ++delivered_count;
    if (good_left > 0) --good_left;
  }
  return entry;
}

namespace ostrel::test {

BrokenListing::BrokenListing(const std::filesystem::path& folder, int good, int failures) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) throw std::runtime_error("no folder " + folder.string());
  good_left = good;
  failures_left = failures;
  delivered_count = 0;
  broken_device = st.st_dev;
  // The inode goes last: while it is 0 the hook ignores the counts and the device.
  broken_inode = st.st_ino;
}

BrokenListing::~BrokenListing() { broken_inode = 0; }

int BrokenListing::delivered() const { return delivered_count; }

}  // namespace ostrel::test

#endif
