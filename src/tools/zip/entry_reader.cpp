/*
 * Opens one archive entry and streams its decompressed bytes. open checks the entry and its local
 * header before it picks a decoder, then points a bounded input at the entry's data. Each read
 * takes bytes from the decoder, or straight from the input for a stored entry, and folds them into
 * a running CRC. The checksum is compared only by the read after the last byte, so callers must go
 * on until they get 0. Readers share the buffer and decoders in EntryBuffers, so one must be
 * finished before the next is opened.
 */
#include "tools/zip/entry_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string>

#include "tools/zip/bytes.h"

namespace ostrel::zip {

namespace {
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kLocalSize = 30;

Err<std::string> invalid(const char* reason) { return Err(std::string(kInvalidPrefix) + reason); }
}  // namespace

EntryBuffers::EntryBuffers()
    : input_(std::make_unique_for_overwrite<std::uint8_t[]>(CompressedInput::kBufferSize)) {}

EntryBuffers::~EntryBuffers() = default;

Decoder* EntryBuffers::decoder(std::uint16_t method, std::uint64_t size,
                               std::unique_ptr<Decoder>& owned) {
  for (auto& [kept_method, kept] : decoders_) {
    if (kept_method == method && kept->restart(size)) return kept.get();
  }
  auto made = make_decoder(method, size);
  // Restarting a new decoder also shows whether it can be kept. If not, the caller's owned must
  // outlive the returned pointer.
  if (!made->restart(size)) {
    owned = std::move(made);
    return owned.get();
  }
  // The pointer is to the decoder itself, so it stays valid when the vector grows.
  return decoders_.emplace_back(method, std::move(made)).second.get();
}

EntryReader::EntryReader(const Entry& entry, std::unique_ptr<CompressedInput> input,
                         Decoder* decoder, std::unique_ptr<Decoder> owned_decoder)
    : size_(entry.size),
      expected_crc_(entry.crc32),
      input_(std::move(input)),
      decoder_(decoder),
      owned_decoder_(std::move(owned_decoder)) {}

Result<EntryReader> EntryReader::open(Source& source, const Entry& entry, EntryBuffers& buffers) {
  if (entry.encrypted())
    return Err(std::string(kUnsupportedPrefix) + "Password required to decrypt file");
  if (!method_supported(entry.method))
    return Err(std::string(kUnsupportedPrefix) + "Compression method not supported");

  std::array<std::uint8_t, kLocalSize> head{};
  // The offset is compared first so that the subtraction cannot wrap below zero.
  if (entry.local_header_offset > source.size() ||
      source.size() - entry.local_header_offset < kLocalSize)
    return invalid("local file header lies outside the archive");
  auto n = source.read_at(entry.local_header_offset, head);
  if (!n) return Err(std::string(kIoError));
  if (*n != head.size()) return invalid("local file header lies outside the archive");
  if (le32(head, 0) != kLocalSignature) return invalid("bad local file header signature");
  // Name and extra field lengths come from the local header: offset 100, name 8 and extra 4 put
  // the data at 142.
  const std::uint64_t data_at =
      entry.local_header_offset + kLocalSize + le16(head, 26) + le16(head, 28);
  if (data_at > source.size() || entry.compressed_size > source.size() - data_at)
    return invalid("entry data lies outside the archive");
  // Stored bytes are copied one for one, so unequal sizes could not both be met.
  if (entry.method == 0 && entry.compressed_size != entry.size)
    return invalid("stored entry sizes differ");

  std::unique_ptr<Decoder> owned;
  Decoder* decoder = entry.method == 0 ? nullptr : buffers.decoder(entry.method, entry.size, owned);
  return EntryReader(entry,
                     std::make_unique<CompressedInput>(
                         source, data_at, entry.compressed_size,
                         std::span(buffers.input_.get(), CompressedInput::kBufferSize)),
                     decoder, std::move(owned));
}

Result<std::size_t> EntryReader::read(std::span<std::uint8_t> out) {
  const std::uint64_t left = size_ - produced_;
  if (left == 0) {
    // An empty entry comes here on its first read, with crc_ still 0, the CRC-32 of no data.
    if (!checked_) {
      if (crc_ != expected_crc_) return Err(std::string("Invalid checksum"));
      checked_ = true;
    }
    return std::size_t{0};
  }
  // The minimum is taken in 64 bits before narrowing, and it keeps a decoder from writing past the
  // entry's size.
  out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left)));
  std::size_t n = 0;
  if (decoder_) {
    auto r = decoder_->decode(*input_, out);
    if (!r) return Err(std::move(r).error());
    n = *r;
    if (n == 0) return Err(std::string("compressed data ends before the entry's size"));
  } else {
    auto avail = input_->fill();
    if (!avail) return Err(std::move(avail).error());
    n = std::min(avail->size(), out.size());
    if (n == 0) return Err(std::string(kIoError));
    std::copy_n(avail->data(), n, out.data());
    input_->consume(n);
  }
  crc_ = static_cast<std::uint32_t>(crc32_z(crc_, out.data(), n));
  produced_ += n;
  return n;
}

}  // namespace ostrel::zip
