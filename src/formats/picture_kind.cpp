#include "formats/picture_kind.h"

namespace bf {

namespace {

template <size_t N>
bool StartsWith(const ByteReader& r, const uint8_t (&magic)[N]) {
  return r.Matches(0, Bytes(magic, N));
}

constexpr uint8_t kJpegSoi[] = {0xFF, 0xD8, 0xFF};  // SOI and the next marker's lead byte
constexpr uint8_t kBmpMagic[] = {'B', 'M'};
constexpr uint8_t kGif87[] = {'G', 'I', 'F', '8', '7', 'a'};
constexpr uint8_t kGif89[] = {'G', 'I', 'F', '8', '9', 'a'};
constexpr uint8_t kTiffLittle[] = {'I', 'I', 42, 0};
constexpr uint8_t kTiffBig[] = {'M', 'M', 0, 42};
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

PictureKind SniffPicture(Bytes head) {
  const ByteReader r(head);
  if (StartsWith(r, kJpegSoi)) return PictureKind::kJpeg;
  if (StartsWith(r, kBmpMagic)) return PictureKind::kBmp;
  if (StartsWith(r, kGif87) || StartsWith(r, kGif89)) return PictureKind::kGif;
  if (StartsWith(r, kTiffLittle) || StartsWith(r, kTiffBig)) return PictureKind::kTiff;
  if (StartsWith(r, kPngSignature)) return PictureKind::kPng;
  if (r.Matches(0, "RIFF") && r.Matches(8, "WEBP")) return PictureKind::kWebp;
  return PictureKind::kUnknown;
}

const char* PictureFormatName(PictureKind kind) {
  switch (kind) {
    case PictureKind::kBmp: return "bmp";
    case PictureKind::kJpeg: return "jpeg";
    case PictureKind::kGif: return "gif";
    case PictureKind::kTiff: return "tiff";
    case PictureKind::kPng: return "png";
    case PictureKind::kWebp: return "webp";
    default: return "";
  }
}

}  // namespace bf
