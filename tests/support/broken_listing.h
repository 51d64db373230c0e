#pragma once
// Makes the system's listing of one folder break off with an I/O error, as on a failing disk or a
// dropped network share. It stands in for readdir, which glibc on Linux lets a program do;
// OSTREL_BROKEN_LISTING is defined where it works. One such folder at a time.

#include <filesystem>

#if defined(__linux__) && defined(__GLIBC__)
#define OSTREL_BROKEN_LISTING 1

namespace ostrel::test {

class BrokenListing {
 public:
  // After `good` entries of `folder` ("." and ".." not counted), the next `failures` reads fail
  // with EIO; the reads after those go on with the listing.
  BrokenListing(const std::filesystem::path& folder, int good, int failures);
  ~BrokenListing();
  BrokenListing(const BrokenListing&) = delete;
  BrokenListing& operator=(const BrokenListing&) = delete;

  // Entries of the folder delivered so far.
  int delivered() const;
};

}  // namespace ostrel::test

#endif
