// The virtual host's imaging component: images registered by path, decoded "for
// free" except for an optional simulated decode time that advances the virtual
// clock while firing change notifications, as the real one does on long loads.
// Saves write real bitmap files, so tests read back what the desktop would get.
#include "support/virtual_host.h"

#include "formats/bmp_writer.h"

namespace bf::test {

namespace {

uint32_t PatternPixel(int32_t x, int32_t y, uint32_t seed) {
  uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ seed * 97u;
  return 0xFF000000u | (v & 0x00FFFFFFu);
}

}  // namespace

class FakeImage : public ImageInstance {
 public:
  explicit FakeImage(FakeImaging& owner) : owner_(owner) {}

  void SetDecodeHint(Size box) override { hint_ = box; }
  bool Load(const std::string& path, std::string* error) override {
    owner_.loads.push_back(path);
    hint_ = {};
    auto it = owner_.files.find(path);
    for (int64_t t = 0; it != owner_.files.end() && t < it->second.loadMicros; t += 40000) {
      owner_.clock_.SleepMicros(std::min<int64_t>(40000, it->second.loadMicros - t));
      if (onChange) onChange();
    }
    if (it == owner_.files.end() || it->second.failLoad) {
      if (error) *error = "cannot decode " + path;
      return false;
    }
    file_ = &it->second;
    pixels_ = it->second.pixels;
    bpp_ = it->second.bpp;
    display_ = {pixels_.width() * 15, pixels_.height() * 15};
    return true;
  }
  bool HasImage() const override { return !pixels_.empty(); }
  Size PixelSize() const override { return {pixels_.width(), pixels_.height()}; }
  Size DisplaySize() const override { return display_; }
  void SetDisplaySize(Size twips) override { display_ = twips; }
  int32_t BitsPerPixel() const override { return bpp_; }
  bool SetBitsPerPixel(int32_t bpp) override {
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;  // as the real one
    bpp_ = bpp;
    return true;
  }
  bool Resize(int32_t w, int32_t h, std::string* error) override {
    owner_.resizes.push_back({w, h});
    if (!HasImage() || w <= 0 || h <= 0 || (file_ && file_->failResize)) {
      if (error) *error = "cannot resize";
      return false;
    }
    Surface out(w, h);
    out.StretchBlit({0, 0, w, h}, pixels_, pixels_.bounds());
    pixels_ = std::move(out);
    if (onChange) onChange();
    return true;
  }
  bool AutoRepaint() const override { return autoRepaint_; }
  void SetAutoRepaint(bool on) override { autoRepaint_ = on; }
  bool SaveBmp(const std::string& path, int32_t bpp) override {
    owner_.saves.push_back({path, bpp});
    if (!HasImage() || owner_.failSaves.count(path)) return false;
    const PixelView view{pixels_.Row(0), pixels_.width(), pixels_.height(),
                         size_t(pixels_.width())};
    return WriteBmpFile(path, view, bpp);
  }
  void HandOver(Surface& out) const override {
    out.Reset(pixels_.width(), pixels_.height());
    out.Blit(0, 0, pixels_, 0, 0, pixels_.width(), pixels_.height());
  }
  void HandOverAt(Surface& out, Point at) const override {
    out.Blit(at.x, at.y, pixels_, 0, 0, pixels_.width(), pixels_.height());
  }
  void Release() override {
    pixels_ = Surface();
    file_ = nullptr;
  }
  void CopyFrom(const ImageInstance& other) override {
    const auto& o = static_cast<const FakeImage&>(other);
    pixels_ = o.pixels_;
    bpp_ = o.bpp_;
    display_ = o.display_;
    file_ = o.file_;
  }
  bool DrawResized(Surface& out, Size size, std::span<const Point> at,
                   std::string* error) const override {
    owner_.drawnResized.push_back(size);
    if (!HasImage() || size.w <= 0 || size.h <= 0 || (file_ && file_->failResize)) {
      if (error) *error = "cannot resize";
      return false;
    }
    // As a copy resized and handed over at each point.
    Surface frame(size.w, size.h);
    frame.StretchBlit({0, 0, size.w, size.h}, pixels_, pixels_.bounds());
    for (const Point& p : at) out.Blit(p.x, p.y, frame, 0, 0, size.w, size.h);
    return true;
  }
  void DropFileBytes(Size largest) override { owner_.bytesDropped.push_back(largest); }
  Size hint() const { return hint_; }

 private:
  FakeImaging& owner_;
  const FakeImageFile* file_ = nullptr;
  Surface pixels_;
  int32_t bpp_ = 24;
  Size display_;
  Size hint_;
  bool autoRepaint_ = true;
};

std::unique_ptr<ImageInstance> FakeImaging::Create() { return std::make_unique<FakeImage>(*this); }

FakeImageFile& FakeImaging::Add(const std::string& path, int32_t w, int32_t h, uint32_t seed) {
  FakeImageFile& f = files[path];
  f.pixels.Reset(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) f.pixels.MutableRow(y)[x] = PatternPixel(x, y, seed);
  return f;
}

}  // namespace bf::test
