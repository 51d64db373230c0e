// Reads the directory of arbitrary bytes and streams every entry to its end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/zip/archive.h"
#include "tools/zip/entry_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ostrel::zip::MemorySource source(std::span(data, size));
  auto entries = ostrel::zip::read_directory(source);
  if (!entries) return 0;
  std::vector<std::uint8_t> buffer(4096);
  // Shared by the entries, as unpacking does: what one leaves behind must not reach the next.
  ostrel::zip::EntryBuffers buffers;
  for (const auto& entry : *entries) {
    // Bombs are legal ZIP data; keep each run short.
    if (entry.size > (std::uint64_t{1} << 24)) continue;
    auto reader = ostrel::zip::EntryReader::open(source, entry, buffers);
    if (!reader) continue;
    for (;;) {
      auto n = reader->read(buffer);
      if (!n || *n == 0) break;
    }
  }
  return 0;
}
