// Reading fixed-size fields out of untrusted bytes. Every read is checked against the
// end: the scanners ask Has() before they rely on a field, and a read past the end
// gives 0 and marks the reader failed, so a forgotten check shows as a refused file,
// never as a read outside the buffer.
//
// A file that is not held in memory (a TIFF may be hundreds of megabytes, and only its
// directory matters before decoding) is read through a ByteSource instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bf {

using Bytes = std::span<const uint8_t>;

enum class ByteOrder { kLittle, kBig };

class ByteReader {
 public:
  explicit ByteReader(Bytes bytes, ByteOrder order = ByteOrder::kLittle) : bytes_(bytes), order_(order) {}

  size_t size() const { return bytes_.size(); }
  Bytes bytes() const { return bytes_; }
  ByteOrder order() const { return order_; }
  // n bytes from at are all there.
  bool Has(size_t at, size_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
  // False once any read went past the end.
  bool ok() const { return ok_; }

  uint8_t U8(size_t at) const;
  uint32_t U16(size_t at) const;  // in the reader's byte order
  uint32_t U32(size_t at) const;
  uint32_t Le16(size_t at) const;
  uint32_t Le32(size_t at) const;
  uint32_t Be16(size_t at) const;
  uint32_t Be32(size_t at) const;
  uint32_t Be24(size_t at) const;
  uint32_t Le24(size_t at) const;
  // The bytes equal `magic` at at.
  bool Matches(size_t at, Bytes magic) const;
  bool Matches(size_t at, const char* magic) const;
  // The first position at or after from that holds byte b; size() when none does.
  size_t Find(uint8_t b, size_t from) const;

 private:
  bool Check(size_t at, size_t n) const;

  Bytes bytes_;
  ByteOrder order_;
  mutable bool ok_ = true;
};

// Random access to a file's bytes without holding them all.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Up to n bytes from offset: fewer at the end, none from beyond it (or on an error).
  virtual std::vector<uint8_t> Read(uint64_t offset, size_t n) = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(Bytes bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  std::vector<uint8_t> Read(uint64_t offset, size_t n) override;

 private:
  Bytes bytes_;
};

}  // namespace bf
