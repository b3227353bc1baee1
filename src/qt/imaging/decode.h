// The decode steps: a picture file (or the bytes kept from a reduced decode) to opaque
// RGB32 pixels, and the changes a depth makes to them. Plain functions of their inputs,
// touching no instance, so that they run on the worker; the few callers that run them on
// the calling thread are named in qt_imaging.h.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <string>

#include "platform/geometry.h"

namespace bf::qt {

// One instance's picture.
struct Bitmap {
  QImage pixels;           // Format_RGB32
  Size size;               // reported pixel size
  int32_t bpp = 0;         // reported depth
  bool converted = false;  // bpp came from SetBitsPerPixel: re-applied after a full decode
  QByteArray encoded;      // the file's bytes while pixels are a reduced decode
};

struct Decoded {
  bool ok = false;
  std::string error;  // why not, when !ok
  Bitmap bmp;
};

// The file at path, or (path empty) the bytes of an earlier reduced decode. A hint (the
// box the picture will be fitted into, {0, 0} for none) lets a JPEG decode smaller, at
// or above its fitted size; bmp.encoded then keeps the file's bytes for a full decode.
// Throws only what allocation throws.
Decoded Decode(const QString& path, QByteArray encoded, Size hint);

// What a depth (8: 256 colours, dithered; 16: 5-6-5) can show, applied to RGB32 pixels
// in place; other depths leave them as they are. A null image when memory runs out
// (or std::bad_alloc, for the colour reduction's tables).
void ApplyDepth(QImage& img, int32_t bpp);

// Swaps a reduced decode for the full one, a conversion made meanwhile made again; where
// the full decode has no room, the reduced pixels scaled up to the full size, and where
// even that has none, the reduced pixels stay. A full decode is left as it is.
void CompleteDecode(Bitmap& bmp);

// Once per process, before the first decode: Qt's own allocation limit set no lower
// than the decode budget.
void PrepareDecoders();

}  // namespace bf::qt
