/*
 * Keeps a folder unlistable while the object lives, through a BrokenListing that allows no entries
 * before its failures.
 */
#include "support/held_folder.h"

#ifdef OSTREL_HELD_FOLDER

#include <limits>

namespace ostrel::test {

struct HeldFolder::Hold {
  BrokenListing listing;
};

HeldFolder::HeldFolder(const std::filesystem::path& folder)
    : hold_(new Hold{BrokenListing(folder, 0, std::numeric_limits<int>::max())}) {}

HeldFolder::~HeldFolder() = default;

}  // namespace ostrel::test

#endif
