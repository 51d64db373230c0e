/*
 * Keeps a folder from being deleted by holding its first regular file open for as long as the
 * HeldFolder lives. A folder without a regular file directly in it throws.
 */
#include "support/held_folder.h"

#include <windows.h>

#include <stdexcept>

namespace ostrel::test {

// One of the folder's files open without FILE_SHARE_DELETE: neither it nor the folder can go.
struct HeldFolder::Hold {
  HANDLE file = INVALID_HANDLE_VALUE;
  ~Hold() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

HeldFolder::HeldFolder(const std::filesystem::path& folder) : hold_(std::make_unique<Hold>()) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    hold_->file = CreateFileW(entry.path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hold_->file == INVALID_HANDLE_VALUE) throw std::runtime_error("could not hold a file open");
    return;
  }
  throw std::runtime_error("no file to hold open in " + folder.string());
}

// Defined here because unique_ptr needs the complete Hold to delete it, which closes the handle.
HeldFolder::~HeldFolder() = default;

}  // namespace ostrel::test
