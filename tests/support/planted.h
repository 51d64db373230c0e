#pragma once
// Entries that another local user puts where the program works, such as a shared temporary
// folder: links to the user's files, files anyone may write, folders.

#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::test {

struct Planted {
  enum class Kind { Link, File, Folder };
  Kind kind = Kind::File;
  std::filesystem::path path;
  std::string content;   // a file's bytes, or where a link leads
  unsigned mode = 0666;  // POSIX permission bits of a file or folder, whatever the umask
};

// Makes `entries`, in order, as another user (nobody) where this process may switch users (root
// on POSIX), in a child process of that user. Elsewhere this user makes them, with the same
// modes. Links are left out where the system makes none (Wine). Returns who made them: true for
// another user.
bool plant(const std::vector<Planted>& entries);

}  // namespace ostrel::test
