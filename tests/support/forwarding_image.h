// An imaging instance that hands every call on to another one and keeps the last
// decode box it was told: tests put it where the saver expects its instance to see
// what the loader asks of the imaging.
#pragma once
#include <string>

#include "platform/imaging.h"

namespace bf::test {

struct ForwardingImage : ImageInstance {
  ImageInstance* inner = nullptr;  // where every call goes; set before the first
  Size hint{-1, -1};               // the last SetDecodeHint's box; -1 x -1: none yet

  void SetDecodeHint(Size b) override {
    hint = b;
    inner->SetDecodeHint(b);
  }
  bool Load(const std::string& p, std::string* e) override { return inner->Load(p, e); }
  bool HasImage() const override { return inner->HasImage(); }
  Size PixelSize() const override { return inner->PixelSize(); }
  Size DisplaySize() const override { return inner->DisplaySize(); }
  void SetDisplaySize(Size s) override { inner->SetDisplaySize(s); }
  int32_t BitsPerPixel() const override { return inner->BitsPerPixel(); }
  bool SetBitsPerPixel(int32_t b) override { return inner->SetBitsPerPixel(b); }
  bool Resize(int32_t w, int32_t h, std::string* e) override { return inner->Resize(w, h, e); }
  bool AutoRepaint() const override { return inner->AutoRepaint(); }
  void SetAutoRepaint(bool on) override { inner->SetAutoRepaint(on); }
  bool SaveBmp(const std::string& p, int32_t b) override { return inner->SaveBmp(p, b); }
  void HandOver(Surface& s) const override { inner->HandOver(s); }
  void HandOverAt(Surface& s, Point at) const override { inner->HandOverAt(s, at); }
  void Release() override { inner->Release(); }
  void CopyFrom(const ImageInstance& o) override { inner->CopyFrom(o); }
  bool DrawResized(Surface& s, Size size, std::span<const Point> at, std::string* e) const override {
    return inner->DrawResized(s, size, at, e);
  }
  void DropFileBytes(Size largest) override { inner->DropFileBytes(largest); }
};

}  // namespace bf::test
