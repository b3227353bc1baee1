/*
 * Reads fixed-size integers out of a byte span, giving 0 for one that would run past the end.
 * These reads go through Check, whose failure mark stays set, so a caller can read several fields
 * and ask ok() once. Matches and Find only probe and leave the mark alone.
 */
#include "formats/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace bf {

bool ByteReader::Check(size_t at, size_t n) const {
  if (Has(at, n)) return true;
  ok_ = false;
  return false;
}

uint8_t ByteReader::U8(size_t at) const { return Check(at, 1) ? bytes_[at] : 0; }

uint32_t ByteReader::Le16(size_t at) const {
  return Check(at, 2) ? uint32_t(bytes_[at]) | uint32_t(bytes_[at + 1]) << 8 : 0;
}

// The full width is checked first, so a field with just two of its bytes present gives 0, not a
// partial value.
uint32_t ByteReader::Le24(size_t at) const {
  return Check(at, 3) ? Le16(at) | uint32_t(bytes_[at + 2]) << 16 : 0;
}

uint32_t ByteReader::Le32(size_t at) const { return Check(at, 4) ? Le16(at) | Le16(at + 2) << 16 : 0; }

uint32_t ByteReader::Be16(size_t at) const {
  return Check(at, 2) ? uint32_t(bytes_[at]) << 8 | uint32_t(bytes_[at + 1]) : 0;
}

uint32_t ByteReader::Be24(size_t at) const {
  return Check(at, 3) ? uint32_t(bytes_[at]) << 16 | Be16(at + 1) : 0;
}

uint32_t ByteReader::Be32(size_t at) const { return Check(at, 4) ? Be16(at) << 16 | Be16(at + 2) : 0; }

uint32_t ByteReader::U16(size_t at) const { return order_ == ByteOrder::kBig ? Be16(at) : Le16(at); }

uint32_t ByteReader::U32(size_t at) const { return order_ == ByteOrder::kBig ? Be32(at) : Le32(at); }

bool ByteReader::Matches(size_t at, Bytes magic) const {
  return Has(at, magic.size()) && std::equal(magic.begin(), magic.end(), bytes_.begin() + ptrdiff_t(at));
}

bool ByteReader::Matches(size_t at, const char* magic) const {
  return Matches(at, Bytes(reinterpret_cast<const uint8_t*>(magic), std::strlen(magic)));
}

size_t ByteReader::Find(uint8_t b, size_t from) const {
  // Without this test bytes_.size() - from could wrap around to a huge length.
  if (from >= bytes_.size()) return bytes_.size();
  const void* hit = std::memchr(bytes_.data() + from, b, bytes_.size() - from);
  return hit ? size_t(static_cast<const uint8_t*>(hit) - bytes_.data()) : bytes_.size();
}

std::vector<uint8_t> MemorySource::Read(uint64_t offset, size_t n) {
  // Compared in 64 bits before the narrowing to size_t. With 10 bytes held, offset 8 and n = 4
  // give 2 bytes.
  if (offset >= bytes_.size()) return {};
  const size_t from = size_t(offset);
  const size_t count = std::min(n, bytes_.size() - from);
  return std::vector<uint8_t>(bytes_.begin() + ptrdiff_t(from), bytes_.begin() + ptrdiff_t(from + count));
}

}  // namespace bf
