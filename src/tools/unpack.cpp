#include "tools/unpack.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/entry_kind.h"
#include "platform/file_copy.h"
#include "platform/file_io.h"
#include "platform/file_names.h"
#include "platform/file_ops.h"
#include "platform/folder_entries.h"
#include "platform/processors.h"
#include "platform/text_case.h"
#include "tools/staged_folder.h"
#include "tools/zip/archive.h"
#include "tools/zip/entry_reader.h"

namespace ostrel::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

class FileSource final : public zip::Source {
 public:
  explicit FileSource(platform::InputFile file) : file_(std::move(file)) {}
  std::uint64_t size() const override { return file_.size(); }
  Result<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    return file_.read_at(offset, out);
  }

 private:
  platform::InputFile file_;
};

fs::path from_utf8(std::string_view s) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Joins the destination with an entry name, treating "/" and "\" alike and resolving ".."
// lexically. Refused: a name that is rooted, carries a drive, or climbs above the destination, and
// one with a part the system cannot give a file or folder (on Windows "COM1" would be the serial
// port and "NUL" would swallow the data).
Result<fs::path> entry_target(const fs::path& destination, std::string_view name) {
  const auto refused = [&](std::string_view why) {
    return Err("Refusing to unpack \"" + std::string(name) + "\": " + std::string(why));
  };
  constexpr std::string_view kOutside = "its path leads outside the destination folder";
  if (name.find('\0') != std::string_view::npos) return refused(kOutside);
  if (!name.empty() && is_separator(name.front())) return refused(kOutside);
  if (name.size() >= 2 && name[1] == ':') return refused(kOutside);
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t end = at;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view part = name.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return refused(kOutside);
      parts.pop_back();
      continue;
    }
    if (auto fault = platform::file_name_fault(part)) return refused(*fault);
    parts.push_back(part);
  }
  fs::path target = destination;
  for (const auto part : parts) target /= from_utf8(part);
  return target;
}

Result<void> write_entry(zip::EntryReader& reader, const fs::path& target,
                         std::vector<std::uint8_t>& buffer) {
  if (auto made = platform::create_folders(target.parent_path()); !made) return made;
  auto file = platform::OutputFile::create(target);
  if (!file) return Err(std::move(file).error());
  for (;;) {
    auto n = reader.read(buffer);
    if (!n) return Err(std::move(n).error());
    if (*n == 0) break;
    if (auto w = file->write(std::span(buffer.data(), *n)); !w) return w;
  }
  return file->close();
}

// Links are not followed: a link to a folder is copied like a file. What the listing leaves
// unknown is asked of the file system without following it.
bool is_folder(const platform::FolderEntry& entry, const fs::path& path) {
  using Type = platform::FolderEntry::Type;
  if (entry.type != Type::Unknown) return entry.type == Type::Folder;
  const auto kind = platform::entry_kind(path);
  return kind && *kind == platform::EntryKind::Folder;
}

// Entries are independent, and decoding them is most of an unpack's time: a package with many
// entries is unpacked by a few threads, each with its own buffers, taking entries in their order.
class EntryQueue {
 public:
  explicit EntryQueue(std::size_t count) : count_(count) {}

  // The next entry to unpack; none once all are handed out or one before it has failed, so that
  // every entry before the first failure is unpacked.
  std::optional<std::size_t> next() {
    const std::size_t index = next_.fetch_add(1);
    if (index >= count_ || index > first_failed_.load()) return std::nullopt;
    return index;
  }

  void fail(std::size_t index, std::string error) {
    std::lock_guard lock(mutex_);
    if (index < first_failed_.load()) {
      first_failed_ = index;
      error_ = std::move(error);
    }
  }

  Result<void> outcome() {
    std::lock_guard lock(mutex_);
    if (first_failed_.load() == kNone) return {};
    return Err(error_);
  }

 private:
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  const std::size_t count_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> first_failed_{kNone};
  std::mutex mutex_;
  std::string error_;
};

// Unpacks one entry: the folder it names, or its file with every byte checked.
Result<void> unpack_entry(zip::Source& source, const zip::Entry& entry, const fs::path& destination,
                          zip::EntryBuffers& entry_buffers, std::vector<std::uint8_t>& buffer) {
  auto reader = zip::EntryReader::open(source, entry, entry_buffers);
  if (!reader) return Err(std::move(reader).error());
  const auto target = entry_target(destination, entry.name);
  if (!target) return Err(target.error());
  if (entry.is_folder()) return platform::create_folders(*target);
  return write_entry(*reader, *target, buffer);
}

// One thread for a few entries. More only when no two entries name the same file or folder (in
// any letter case, as Windows sees names): the later of two such entries must be written last.
unsigned unpack_threads(const std::vector<zip::Entry>& entries, const fs::path& destination) {
  constexpr std::size_t kEntriesPerThread = 16;
  constexpr std::size_t kMaxThreads = 4;
  const std::size_t cores = platform::usable_processors();
  const std::size_t threads = std::min({cores, kMaxThreads, entries.size() / kEntriesPerThread});
  if (threads <= 1) return 1;
  std::unordered_set<std::string> seen;
  for (const auto& entry : entries) {
    const auto target = entry_target(destination, entry.name);
    if (!target) continue;  // refused when its turn comes
    const auto name = target->generic_u8string();
    const std::string key = platform::lowercase_text(
        std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
    if (!seen.insert(key).second) return 1;
  }
  return static_cast<unsigned>(threads);
}

}  // namespace

Result<void> extract_zip(const fs::path& archive, const fs::path& destination) {
  auto file = platform::InputFile::open(archive);
  if (!file) return Err(std::move(file).error());
  FileSource source(std::move(*file));
  auto entries = zip::read_directory(source);
  if (!entries) return Err(std::move(entries).error());

  EntryQueue queue(entries->size());
  const auto unpack = [&] {
    std::vector<std::uint8_t> buffer(kBufferSize);
    zip::EntryBuffers entry_buffers;
    while (const auto index = queue.next()) {
      try {
        auto r = unpack_entry(source, (*entries)[*index], destination, entry_buffers, buffer);
        if (!r) queue.fail(*index, std::move(r).error());
      } catch (const std::exception& e) {
        queue.fail(*index, e.what());
      }
    }
  };
  std::vector<std::thread> helpers;
  const unsigned threads = unpack_threads(*entries, destination);
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(unpack);
    } catch (const std::system_error&) {
      break;  // the threads there are do the work
    }
  }
  unpack();
  for (auto& helper : helpers) helper.join();
  return queue.outcome();
}

Result<void> unpack_in_place_of(const fs::path& archive, const fs::path& target) {
  return replace_folder(target,
                        [&](const fs::path& staging) { return extract_zip(archive, staging); });
}

Result<fs::path> find_plugin_bundle(const fs::path& folder) {
  // A listing that breaks off is its own failure, not a package without a bundle.
  auto entries = platform::folder_entries(folder, platform::ListingFailure::Stop);
  if (!entries) return Err(std::move(entries).error());
  const fs::path::string_type extension = fs::path("plugin").native();
  for (const auto& entry : *entries) {
    // Compared as the system stores names: no conversion that could fail on an odd name.
    const fs::path::string_type& name = entry.name.native();
    const auto dot = name.rfind('.');
    if (dot == fs::path::string_type::npos || dot == 0) continue;
    if (name.compare(dot + 1, fs::path::string_type::npos, extension) == 0) {
      return folder / entry.name;
    }
  }
  return Err(std::string("No .plugin folder found in zip"));
}

Result<void> copy_folder(const fs::path& source, const fs::path& destination) {
  if (auto made = platform::create_folders(destination); !made) return made;
  auto entries = platform::folder_entries(source, platform::ListingFailure::Stop);
  if (!entries) return Err(std::move(entries).error());
  for (const auto& entry : *entries) {
    const fs::path from = source / entry.name;
    const fs::path target = destination / entry.name;
    if (is_folder(entry, from)) {
      if (auto r = copy_folder(from, target); !r) return r;
    } else if (auto r = platform::copy_file(from, target); !r) {
      return r;
    }
  }
  return {};
}

}  // namespace ostrel::tools
