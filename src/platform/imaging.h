// The imaging component: one instance holds one bitmap at a time (LImage, LImage2,
// FView). Every failing operation returns false with a reason; the callers decide
// between a message, a silent end and ending the run.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/geometry.h"
#include "platform/surface.h"

namespace bf {

class ImageInstance {
 public:
  virtual ~ImageInstance() = default;

  // A hint for the next Load: the bitmap will be fitted into this box (in pixels),
  // so a decoder may decode at a reduced scale as long as both sides stay at or
  // above the fitted size. Pixel size still reports the file's (upright) size until
  // a Resize. {0, 0}: no hint. Cleared by Load.
  virtual void SetDecodeHint(Size box) = 0;
  // Loads a BMP, JPG, GIF or TIF file; photos come upright (EXIF orientation).
  // While it decodes, onChange fires at least every 50 ms on the calling thread.
  virtual bool Load(const std::string& path, std::string* error = nullptr) = 0;
  virtual bool HasImage() const = 0;
  virtual Size PixelSize() const = 0;
  // Displayed size in twips.
  virtual Size DisplaySize() const = 0;
  virtual void SetDisplaySize(Size twips) = 0;
  virtual int32_t BitsPerPixel() const = 0;
  // Converts: 8 (palette, dithered), 16, 24 or 32; other values fail.
  virtual bool SetBitsPerPixel(int32_t bpp) = 0;
  // Resamples to exactly w x h with a high-quality filter.
  virtual bool Resize(int32_t w, int32_t h, std::string* error = nullptr) = 0;
  virtual bool AutoRepaint() const = 0;
  virtual void SetAutoRepaint(bool on) = 0;
  // Writes a Windows BMP of 1, 4, 8, 16, 24 or 32 bits per pixel, replacing an older
  // file atomically.
  virtual bool SaveBmp(const std::string& path, int32_t bpp) = 0;
  // The bitmap as a picture that a surface takes as its own (resized to fit it).
  virtual void HandOver(Surface& out) const = 0;
  // The bitmap copied into out with its top-left corner at `at`, clipped to out, which
  // keeps its size: a frame straight into its place in a strip.
  virtual void HandOverAt(Surface& out, Point at) const = 0;
  // Lets the bitmap go once a surface holds it, so the picture is not held twice:
  // HasImage is false until the next Load.
  virtual void Release() = 0;
  // This instance takes a copy of other's bitmap.
  virtual void CopyFrom(const ImageInstance& other) = 0;
  // The bitmap resampled to size from the pixels Resize would start from (smaller: each
  // pixel the mean of the area it covers, which a smooth Resize comes within rounding
  // of), copied into out at each point of at (clipped, as HandOverAt), the instance left
  // as it is: frames drawn from one picture as they are shown, without a second instance,
  // a strip of them or a frame-sized copy.
  virtual bool DrawResized(Surface& out, Size size, std::span<const Point> at,
                           std::string* error = nullptr) const;
  // No size above largest will be asked of the bitmap: a reduced decode that covers it
  // lets the file's bytes go and becomes the bitmap (PixelSize its size; a larger Resize
  // then scales it up).
  virtual void DropFileBytes(Size largest) { (void)largest; }

  std::function<void()> onChange;
};

// Instances without a resampler of their own stretch a copy (the nearest pixel).
inline bool ImageInstance::DrawResized(Surface& out, Size size, std::span<const Point> at,
                                       std::string* error) const {
  Surface whole;
  HandOver(whole);
  if (whole.empty() || size.w <= 0 || size.h <= 0) {
    if (error) *error = "no image to draw";
    return false;
  }
  Surface frame(size.w, size.h);
  frame.StretchBlit(frame.bounds(), whole, whole.bounds());
  for (const Point& p : at) out.Blit(p.x, p.y, frame, 0, 0, size.w, size.h);
  return true;
}

class Imaging {
 public:
  virtual ~Imaging() = default;
  virtual std::unique_ptr<ImageInstance> Create() = 0;
};

}  // namespace bf
