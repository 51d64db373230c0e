#include "platform/private_folder.h"

#include <windows.h>

#include <random>
#include <string>

#include "platform/file_ops.h"
#include "platform/folder_entries.h"
#include "platform/os_error.h"
#include "platform/windows/long_path.h"

namespace ostrel::platform {
namespace {

constexpr int kAttempts = 16;
constexpr std::size_t kRandomLength = 12;

std::wstring random_part() {
  static constexpr wchar_t kDigits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::wstring out(kRandomLength, L'0');
  for (auto& c : out) c = kDigits[rng() % (std::size(kDigits) - 1)];
  return out;
}

// A handle of the folder itself (never of where a link leads). Without FILE_SHARE_DELETE it keeps
// anyone from opening the folder for deletion while it is held; with `for_deletion` it is such an
// opening, which fails while someone holds the folder.
HANDLE open_folder(const std::filesystem::path& path, bool for_deletion) {
  return CreateFileW(long_path(path).c_str(), for_deletion ? DELETE : FILE_LIST_DIRECTORY,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | (for_deletion ? FILE_SHARE_DELETE : 0),
                     nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A real folder, not a link or junction to one.
bool is_plain_folder(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(h, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

Result<PrivateFolder> PrivateFolder::create(const std::filesystem::path& parent,
                                            std::string_view prefix) {
  const std::wstring start = std::filesystem::path(std::string(prefix)).native();
  DWORD code = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::filesystem::path path = parent / (start + random_part());
    // Fails on anything that is there already, a link or junction included.
    if (!CreateDirectoryW(long_path(path).c_str(), nullptr)) {
      code = GetLastError();
      if (code == ERROR_ALREADY_EXISTS) continue;
      return Err(os_error_text(static_cast<int>(code)));
    }
    HANDLE h = open_folder(path, /*for_deletion=*/false);
    if (h == INVALID_HANDLE_VALUE) {
      // A cleaner holds it or has removed it already.
      code = GetLastError();
      continue;
    }
    if (!is_plain_folder(h)) {
      CloseHandle(h);
      continue;
    }
    return PrivateFolder(path, reinterpret_cast<std::intptr_t>(h));
  }
  return Err(os_error_text(static_cast<int>(code)));
}

void PrivateFolder::release() {
  // The folder cannot be deleted while its own handle refuses to share deletion.
  if (lock_ != -1) CloseHandle(reinterpret_cast<HANDLE>(lock_));
  lock_ = -1;
  if (!path_.empty()) (void)remove_tree(path_);
  path_.clear();
}

void PrivateFolder::keep() {
  if (lock_ != -1) CloseHandle(reinterpret_cast<HANDLE>(lock_));
  lock_ = -1;
  path_.clear();
}

bool remove_abandoned_private_folders(const std::filesystem::path& parent,
                                      std::string_view prefix) {
  const std::wstring start = std::filesystem::path(std::string(prefix)).native();
  auto entries = folder_entries(parent);
  if (!entries) return true;  // no folder, nothing to remove
  bool all_gone = true;
  for (const FolderEntry& entry : *entries) {
    if (entry.type != FolderEntry::Type::Folder || !entry.name.native().starts_with(start)) {
      continue;
    }
    const std::filesystem::path path = parent / entry.name;
    // Fails while the folder's owner holds it. Not held while the folder is emptied: the listing
    // would not share with it. An owner that took the folder meanwhile keeps it, as its handle
    // refuses the folder's deletion.
    HANDLE h = open_folder(path, /*for_deletion=*/true);
    if (h == INVALID_HANDLE_VALUE) continue;
    const bool plain = is_plain_folder(h);
    CloseHandle(h);
    // A setup program that still runs from the folder keeps its file, and so the folder.
    if (plain && !remove_tree(path)) all_gone = false;
  }
  return all_gone;
}

}  // namespace ostrel::platform
