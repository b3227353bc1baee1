// One bitmap of the imaging component (qt_imaging.h says what it does, and which calls
// decode where).
#pragma once
#include <memory>
#include <string>

#include "platform/imaging.h"
#include "qt/imaging/decode.h"
#include "qt/imaging/worker.h"

namespace bf::qt {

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
  bool DrawResized(Surface& out, Size size, std::span<const Point> at,
                   std::string* error = nullptr) const override;
  void DropFileBytes(Size largest) override;

  // The size of the pixels actually held: below PixelSize() after a load that the hint
  // let decode at a reduced scale, until a Resize or a full decode.
  Size DecodedSize() const { return {bmp_.pixels.width(), bmp_.pixels.height()}; }
  // Why the last failing operation failed.
  const std::string& LastError() const { return lastError_; }

 private:
  bool Fail(const std::string& why, std::string* error) const;
  // Whether w x h needs the full pixels of a reduced decode.
  bool NeedsFullDecode(int32_t w, int32_t h) const;
  // Runs work (returning a T) on a worker while the instance is busy, the caller's
  // events going on; false, with the reason in *error, when it could not run or the
  // instance was closed.
  template <class T, class Work>
  bool RunOffThread(Work work, T* result, const char* doing, std::string* error) const;

  // mutable: HandOver and HandOverAt are const (CopyFrom reads another instance through
  // a const reference), and the first of them to need the full pixels of a reduced
  // decode completes it here and keeps it, as SaveBmp does.
  mutable Bitmap bmp_;
  Size twipsPerPixel_;
  ThreadStarter startThread_;
  Size display_;
  Size hint_;
  bool autoRepaint_ = true;
  // A Load, Resize or DrawResized is waiting for its worker (mutable: DrawResized leaves
  // the picture as it is).
  mutable bool busy_ = false;
  mutable std::string lastError_;
  // Expires with the instance, so a wait loop notices when onChange destroyed it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace bf::qt
