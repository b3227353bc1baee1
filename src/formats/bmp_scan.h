// A bitmap header's promise checked against the file's length, before Qt's reader,
// which shows a truncated file with a black end and reports success.
#pragma once
#include <cstdint>
#include <string>

#include "formats/byte_reader.h"

namespace bf {

struct BmpInfo {
  bool ok = false;
  int32_t bpp = 0;
  std::string error;  // why not, when not ok
};

// The pixel rows of an uncompressed bitmap, or the stated size of a compressed one,
// must all be in the file. head: the file's first bytes (64 are enough).
BmpInfo CheckBmp(Bytes head, uint64_t fileSize);

}  // namespace bf
