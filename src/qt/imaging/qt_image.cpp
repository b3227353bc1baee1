#include "qt/imaging/qt_image.h"

#include <QFile>
#include <cstring>
#include <exception>

#include "formats/bmp_writer.h"
#include "formats/decode_budget.h"
#include "qt/imaging/area_scale.h"

namespace bf::qt {

namespace {

PixelView ViewOf(const QImage& img) {
  return {reinterpret_cast<const uint32_t*>(img.constBits()), img.width(), img.height(),
          size_t(img.bytesPerLine() / 4)};
}

// img copied into out with its top-left corner at `at`, clipped to out.
void CopyInto(const QImage& img, Surface& out, Point at) {
  const Rect r = Rect{at.x, at.y, img.width(), img.height()}.Intersect(out.bounds());
  if (r.Empty()) return;
  for (int y = r.y; y < r.Bottom(); ++y)
    std::memcpy(out.MutableRow(y) + r.x, img.constScanLine(y - at.y) + size_t(r.x - at.x) * 4,
                size_t(r.w) * 4);
  out.Touch(r);
}

}  // namespace

QtImage::QtImage(Size twipsPerPixel, ThreadStarter startThread)
    : twipsPerPixel_(twipsPerPixel), startThread_(startThread ? std::move(startThread) : StartOwnThread) {
  PrepareDecoders();
}

QtImage::~QtImage() = default;

bool QtImage::Fail(const std::string& why, std::string* error) const {
  lastError_ = why;
  if (error) *error = why;
  return false;
}

template <class T, class Work>
bool QtImage::RunOffThread(Work work, T* result, const char* doing, std::string* error) const {
  // What the job makes is shared with it, since it may outlive a wait that gave it up.
  std::shared_ptr<T> made;
  std::function<void()> job;
  try {
    made = std::make_shared<T>();
    job = [made, work = std::move(work)] { *made = work(); };
  } catch (const std::exception&) {  // no memory for the job's state
    return Fail(std::string("cannot start a thread for ") + doing, error);
  }
  busy_ = true;
  switch (RunAndWait(startThread_, std::move(job), onChange, alive_)) {
    case Waited::kClosed:  // the instance is gone: nothing of it may be touched
      if (error) *error = std::string("image closed while ") + doing;
      return false;
    case Waited::kNoThread:
      busy_ = false;
      return Fail(std::string("cannot start a thread for ") + doing, error);
    case Waited::kDone: break;
  }
  busy_ = false;
  *result = std::move(*made);
  return true;
}

bool QtImage::Load(const std::string& path, std::string* error) {
  const Size hint = hint_;
  hint_ = {};
  if (busy_) return Fail("busy with another load or resize", error);
  const QString qpath = QFile::decodeName(QByteArray::fromStdString(path));
  auto job = [qpath, hint]() -> Decoded {
    try {
      return Decode(qpath, {}, hint);
    } catch (const std::exception& e) {
      Decoded d;
      d.error = std::string("cannot decode: ") + e.what();
      return d;
    }
  };
  Decoded result;
  if (!RunOffThread(std::move(job), &result, "loading", error)) return false;
  if (!result.ok) return Fail(result.error, error);
  bmp_ = std::move(result.bmp);
  display_ = {bmp_.size.w * twipsPerPixel_.w, bmp_.size.h * twipsPerPixel_.h};
  lastError_.clear();
  return true;
}

bool QtImage::SetBitsPerPixel(int32_t bpp) {
  if (busy_) return Fail("busy with another load or resize", nullptr);
  if (!HasImage()) return Fail("no image", nullptr);
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return Fail("unsupported depth", nullptr);
  try {
    ApplyDepth(bmp_.pixels, bpp);
  } catch (const std::exception&) {  // the colour reduction's tables
    return Fail("out of memory", nullptr);
  }
  if (bmp_.pixels.isNull()) return Fail("out of memory", nullptr);
  bmp_.bpp = bpp;
  bmp_.converted = true;
  return true;
}

namespace {

// Whether DrawResized averages src down to w x h (no larger either way) straight into
// the surface; Qt's smooth scale enlarges, into a frame of its own.
bool AveragesDown(const QImage& src, int32_t w, int32_t h) {
  return w <= src.width() && h <= src.height() && src.format() == QImage::Format_RGB32;
}

// The full decode of encoded, depth re-applied; src when there is none or no room for it.
// Runs on a worker.
QImage FullPixels(QImage src, const QByteArray& encoded, int32_t bpp) {
  if (encoded.isEmpty()) return src;
  Decoded full = Decode(QString(), encoded, {});
  if (!full.ok) return src;
  if (bpp) ApplyDepth(full.bmp.pixels, bpp);
  return std::move(full.bmp.pixels);
}

// The pixels as Resize makes them: from a reduced decode that covers w x h (or one a pixel
// smaller: a fit worked out in twips rounds so), else from the full decode of encoded,
// depth re-applied; scaled by Qt, whose pool shares the work out. Runs on a worker; a
// null image when memory runs out.
QImage ScaledPixels(QImage src, const QByteArray& encoded, int32_t bpp, int32_t w, int32_t h) {
  try {
    src = FullPixels(std::move(src), encoded, bpp);
    if (src.size() == QSize(w, h)) return src;
    return src.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
  } catch (const std::exception&) {
    return QImage();
  }
}

}  // namespace

bool QtImage::NeedsFullDecode(int32_t w, int32_t h) const {
  return !bmp_.encoded.isEmpty() && (w > bmp_.pixels.width() + 1 || h > bmp_.pixels.height() + 1);
}

bool QtImage::Resize(int32_t w, int32_t h, std::string* error) {
  if (busy_) return Fail("busy with another load or resize", error);
  if (!HasImage()) return Fail("no image to resize", error);
  if (w <= 0 || h <= 0) return Fail("invalid size", error);
  if (uint64_t(w) * uint64_t(h) * 8 > budget::kBytesPerDecode) return Fail("size too large", error);

  const QByteArray encoded = NeedsFullDecode(w, h) ? bmp_.encoded : QByteArray();
  // The resized pixels replace both the decode and the file's bytes: the bytes go now,
  // so they are not held while the scaling needs room.
  if (encoded.isEmpty()) bmp_.encoded.clear();
  const QImage src = bmp_.pixels;
  const int32_t bpp = bmp_.converted ? bmp_.bpp : 0;
  auto job = [src, encoded, bpp, w, h]() -> QImage { return ScaledPixels(src, encoded, bpp, w, h); };
  QImage scaled;
  const std::weak_ptr<int> alive = alive_;
  const bool ran = RunOffThread(std::move(job), &scaled, "resizing", error);
  if (alive.expired()) return false;  // closed while it waited
  if (!ran || scaled.isNull() || scaled.size() != QSize(w, h)) {
    // Without its bytes the bitmap is the decode as it stands.
    if (bmp_.encoded.isEmpty()) bmp_.size = {bmp_.pixels.width(), bmp_.pixels.height()};
    return ran ? Fail("out of memory while resizing", error) : false;
  }
  bmp_.pixels = std::move(scaled);
  bmp_.size = {w, h};
  bmp_.encoded.clear();
  lastError_.clear();
  if (onChange) {
    std::function<void()> cb = onChange;
    cb();
  }
  return true;
}

bool QtImage::DrawResized(Surface& out, Size size, std::span<const Point> at,
                          std::string* error) const {
  auto fail = [&](const std::string& why) { return Fail(why, error); };
  if (busy_) return fail("busy with another load or resize");
  if (!HasImage()) return fail("no image to draw");
  const int32_t w = size.w, h = size.h;
  if (w <= 0 || h <= 0) return fail("invalid size");
  if (uint64_t(w) * uint64_t(h) * 8 > budget::kBytesPerDecode) return fail("size too large");
  QImage src = bmp_.pixels;
  const int32_t bpp = bmp_.converted ? bmp_.bpp : 0;
  if (NeedsFullDecode(w, h)) {
    const QByteArray encoded = bmp_.encoded;
    auto job = [src, encoded, bpp]() -> QImage {
      try {
        return FullPixels(src, encoded, bpp);
      } catch (const std::exception&) {
        return QImage();
      }
    };
    QImage full;
    if (!RunOffThread(std::move(job), &full, "resizing", error)) return false;
    if (full.isNull()) return fail("out of memory while resizing");
    src = std::move(full);
  }
  if (AveragesDown(src, w, h)) {
    // Straight into out, each point a copy: no frame of its own beside the picture.
    try {
      AreaScaleInto(src, {w, h}, out, at);
    } catch (const std::exception&) {  // the scaler's rows of sums
      return fail("out of memory while resizing");
    }
    return true;
  }
  auto job = [src, bpp, w, h]() -> QImage { return ScaledPixels(src, QByteArray(), bpp, w, h); };
  QImage frame;
  if (!RunOffThread(std::move(job), &frame, "resizing", error)) return false;
  if (frame.isNull() || frame.size() != QSize(w, h)) return fail("out of memory while resizing");
  for (const Point& p : at) CopyInto(frame, out, p);
  return true;
}

void QtImage::DropFileBytes(Size largest) {
  if (busy_ || bmp_.encoded.isEmpty() || NeedsFullDecode(largest.w, largest.h)) return;
  bmp_.encoded.clear();
  bmp_.size = {bmp_.pixels.width(), bmp_.pixels.height()};
}

bool QtImage::SaveBmp(const std::string& path, int32_t bpp) {
  if (!HasImage()) return Fail("no image to save", nullptr);
  if (!IsBmpDepth(bpp)) return Fail("BMP depth must be 1, 4, 8, 16, 24 or 32", nullptr);
  CompleteDecode(bmp_);
  std::string why;
  if (!WriteBmpFile(path, ViewOf(bmp_.pixels), bpp, &why)) return Fail(why, nullptr);
  return true;
}

void QtImage::HandOver(Surface& out) const {
  if (!HasImage()) {
    out.Reset(0, 0);
    return;
  }
  CompleteDecode(bmp_);
  const QImage& img = bmp_.pixels;
  std::vector<uint32_t> px;
  px.reserve(size_t(img.width()) * size_t(img.height()));
  for (int y = 0; y < img.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    px.insert(px.end(), row, row + img.width());
  }
  out.Adopt(img.width(), img.height(), std::move(px));
}

void QtImage::HandOverAt(Surface& out, Point at) const {
  if (!HasImage()) return;
  CompleteDecode(bmp_);
  CopyInto(bmp_.pixels, out, at);
}

void QtImage::Release() {
  if (busy_) return;
  bmp_ = Bitmap{};
}

void QtImage::CopyFrom(const ImageInstance& other) {
  if (&other == this || busy_) return;
  if (const auto* o = dynamic_cast<const QtImage*>(&other)) {
    bmp_ = o->bmp_;
    display_ = o->display_;
    return;
  }
  // Another kind of instance: take its picture as it hands it over.
  Surface s;
  other.HandOver(s);
  Bitmap b;
  if (!s.empty()) {
    b.pixels = QImage(s.width(), s.height(), QImage::Format_RGB32);
    for (int y = 0; y < s.height(); ++y)
      std::memcpy(b.pixels.scanLine(y), s.Row(y), size_t(s.width()) * 4);
    b.size = {s.width(), s.height()};
    b.bpp = other.BitsPerPixel();
  }
  bmp_ = std::move(b);
  display_ = other.DisplaySize();
}

}  // namespace bf::qt
