// The JPEG marker walk (ITU T.81, Annex B): whether a file runs whole from SOI to EOI,
// and the frame's figures. Qt's reader returns a grey end from a truncated file and
// reports success, so completeness is decided here before decoding.
#pragma once
#include <cstdint>

#include "formats/byte_reader.h"
#include "formats/picture_kind.h"

namespace bf {

namespace jpeg {

// The byte after 0xFF that names a marker (T.81 table B.1).
enum Marker : uint8_t {
  kStuffed = 0x00,  // 0xFF 0x00 inside entropy-coded data: a data byte 0xFF
  kTem = 0x01,
  kSof0 = 0xC0,   // frame headers run 0xC0..0xCF, except the three below
  kDht = 0xC4,
  kSof2 = 0xC2,   // progressive frames: 0xC2, 0xC6, 0xCA, 0xCE
  kSof6 = 0xC6,
  kJpg = 0xC8,
  kSof10 = 0xCA,
  kDac = 0xCC,
  kSof14 = 0xCE,
  kSof15 = 0xCF,
  kRst0 = 0xD0,
  kRst7 = 0xD7,
  kSoi = 0xD8,
  kEoi = 0xD9,
  kSos = 0xDA,
  kFill = 0xFF,  // a fill byte before a marker
};

constexpr uint8_t kMarkerLead = 0xFF;

// A frame header (SOFn), from the segment's length field.
constexpr size_t kFrameHeight = 3;      // 16 bits
constexpr size_t kFrameWidth = 5;       // 16 bits
constexpr size_t kFrameComponents = 7;  // 8 bits
constexpr size_t kFrameComponentList = 8;  // then per component: id, sampling H<<4|V, table
constexpr size_t kFrameFixedBytes = 8;
constexpr size_t kComponentBytes = 3;
constexpr size_t kComponentSampling = 1;

bool IsFrameHeader(uint8_t m);
bool IsProgressive(uint8_t m);
// A marker without a length field (restarts, TEM).
bool StandsAlone(uint8_t m);

}  // namespace jpeg

struct JpegInfo {
  bool complete = false;  // SOI to EOI, with a frame header on the way
  int components = 0;
  PictureSize size;
  bool progressive = false;
  // What libjpeg keeps in memory for a progressive file: every coefficient of every
  // component at full resolution, whatever the output scale.
  uint64_t coefficientBytes = 0;
};

// Walks the markers from SOI to EOI, through the entropy-coded data of every scan.
// A file that ends before EOI is truncated.
JpegInfo ScanJpeg(Bytes bytes);

}  // namespace bf
