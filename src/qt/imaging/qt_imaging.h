// The imaging component on Qt's image readers (JPEG through libjpeg-turbo, TIFF and
// WebP through the image-formats plugin) and the plain BMP encoder of formats/bmp_writer.
// The host includes this; the parts are the decode steps (decode.h), the worker and
// its wait (worker.h) and the instance (qt_image.h).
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
// Load and Resize decode and resample on a worker thread while the calling thread waits
// in slices of at most 40 ms, calling onChange between them; all callbacks and all state
// changes happen on the calling thread. A load or resize for which no thread can be
// started (for the worker, or for Qt within it) fails, as does one that runs out of
// memory. A decode hint lets a large JPEG decode at the fitted size (or a reduced DCT
// scale) as long as it stays at or above that size; the file's pixel size is reported
// until a Resize.
//
// Some work runs on the calling thread, without waiting and without onChange, since
// their callers do not expect events to be processed inside them and HandOver has no
// way to fail: SetBitsPerPixel converts the pixels held; and HandOver, HandOverAt and
// SaveBmp, given a reduced decode that no Resize has replaced, decode the kept file
// bytes in full first (once: the full pixels are kept). The callers that give a hint
// resize before they hand over or save, so that full decode is the exception.
// DrawResized averages a frame down into the surface on the calling thread too (the
// worker could outlive a wait given up, and the surface is the caller's), and waits on
// a worker for a full decode or a Qt enlargement as Resize does.
//
// onChange may process events, and so reach this instance again: while a Load or Resize
// waits, further Loads, Resizes and conversions fail and CopyFrom does nothing (reads see
// the bitmap as it was), and destroying the instance from onChange is safe.
#pragma once
#include <memory>

#include "formats/decode_budget.h"
#include "platform/imaging.h"
#include "qt/imaging/qt_image.h"
#include "qt/imaging/worker.h"

namespace bf::qt {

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

}  // namespace bf::qt
