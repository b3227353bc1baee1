// The imaging component on Qt's image readers (JPEG through libjpeg-turbo, TIFF and
// WebP through the image-formats plugin) and the plain BMP encoder of formats/bmp_writer.
//
// One bitmap per instance, always held as opaque RGB32; the depth it reports is the
// file's own (or the last conversion's), and a conversion changes the pixels to what
// that depth can show. BMP, JPEG, GIF and TIFF are accepted by content under any name,
// PNG and WebP under their own names only; each file is checked for completeness first
// (the scanners of formats/), because the decoders happily return half a picture from a
// truncated file. Pixels that a file does not give (an RLE bitmap that
// ends early or jumps, a GIF frame smaller than its screen) are black, never whatever
// the memory held before.
//
// Decoding runs on a worker thread while the calling thread waits in slices of at most
// 40 ms, calling onChange between them; all callbacks and all state changes happen on
// the calling thread. A load or resize for which no thread can be started (for the
// worker, or for Qt within it) fails, as does one that runs out of memory. A decode hint lets a large JPEG decode at 1/2, 1/4 or 1/8 scale
// (libjpeg's fast paths) as long as it stays at or above the fitted size; the file's
// pixel size is reported until a Resize, and anything that needs the real pixels before
// that decodes the kept file bytes in full first.
//
// onChange may process events, and so reach this instance again: while a Load or Resize
// waits, further Loads, Resizes and conversions fail and CopyFrom does nothing (reads see
// the bitmap as it was), and destroying the instance from onChange is safe.
#pragma once
#include <QByteArray>
#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "formats/decode_budget.h"
#include "platform/imaging.h"

namespace bf::qt {

// Starts a job on a thread of its own; false when no thread can be had. Tests put a
// stand-in here.
using ThreadStarter = std::function<bool(std::function<void()>)>;

// How many threads Qt could not start since the first imaging instance was made. Work
// handed to such a thread never runs, and Qt's application object waits for it when it
// is destroyed: a process that saw one must end without destroying it.
int QtThreadStartFailures();

class QtImaging : public Imaging {
 public:
  // twipsPerPixel: the screen's ratios, so a fresh bitmap's display size shows it 1:1.
  // startThread: where decodes and resizes run (empty: a thread of their own each).
  explicit QtImaging(Size twipsPerPixel = {15, 15}, ThreadStarter startThread = {});
  std::unique_ptr<ImageInstance> Create() override;

  // The most one decode may hold, which keeps a hostile or absurd file from exhausting
  // memory (formats/decode_budget.h).
  static constexpr uint64_t kDecodeBudget = budget::kBytesPerDecode;

 private:
  Size twipsPerPixel_;
  ThreadStarter startThread_;
};

class QtImage : public ImageInstance {
 public:
  explicit QtImage(Size twipsPerPixel = {15, 15}, ThreadStarter startThread = {});
  ~QtImage() override;

  void SetDecodeHint(Size box) override { hint_ = box; }
  bool Load(const std::string& path, std::string* error = nullptr) override;
  bool HasImage() const override { return !bmp_.pixels.isNull(); }
  Size PixelSize() const override { return bmp_.size; }
  Size DisplaySize() const override { return display_; }
  void SetDisplaySize(Size twips) override { display_ = twips; }
  int32_t BitsPerPixel() const override { return bmp_.bpp; }
  bool SetBitsPerPixel(int32_t bpp) override;
  bool Resize(int32_t w, int32_t h, std::string* error = nullptr) override;
  bool AutoRepaint() const override { return autoRepaint_; }
  void SetAutoRepaint(bool on) override { autoRepaint_ = on; }
  bool SaveBmp(const std::string& path, int32_t bpp) override;
  void HandOver(Surface& out) const override;
  void HandOverAt(Surface& out, Point at) const override;
  void Release() override;
  void CopyFrom(const ImageInstance& other) override;

  // The size of the pixels actually held: below PixelSize() after a load that the hint
  // let decode at a reduced scale, until a Resize or a full decode.
  Size DecodedSize() const { return {bmp_.pixels.width(), bmp_.pixels.height()}; }
  // Why the last failing operation failed.
  const std::string& LastError() const { return lastError_; }

  struct Bitmap {
    QImage pixels;       // Format_RGB32
    Size size;           // reported pixel size
    int32_t bpp = 0;     // reported depth
    bool converted = false;  // bpp came from SetBitsPerPixel: re-applied after a full decode
    QByteArray encoded;  // the file's bytes while pixels are a reduced decode
  };

 private:
  bool Fail(const std::string& why, std::string* error);
  // Runs job on a worker while the instance is busy, the caller's events going on;
  // false, with the reason in *error, when it could not run or the instance was closed.
  template <class T, class Job>
  bool RunOffThread(Job job, T* result, const char* doing, std::string* error);
  // Swaps a reduced decode for the full one (no-op otherwise).
  void EnsureFull() const;

  mutable Bitmap bmp_;
  Size twipsPerPixel_;
  ThreadStarter startThread_;
  Size display_;
  Size hint_;
  bool autoRepaint_ = true;
  bool busy_ = false;  // a Load or Resize is waiting for its worker
  std::string lastError_;
  // Expires with the instance, so a wait loop notices when onChange destroyed it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace bf::qt
