// Pictures through the imaging component as the saver uses it: each input is a file,
// loaded without a hint and with one (then fitted, as the loader does), converted to
// the display depths, and saved as BMP (the fitted picture at every depth the writer
// knows, the loaded one at a depth picked by the input), which must load again at the
// same size and depth. Anything that goes wrong beyond a refused file aborts.
#include <QByteArray>
#include <QGuiApplication>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/geometry.h"
#include "platform/qt/qt_imaging.h"
#include "platform/surface.h"
#include "fuzz/fuzz_support.h"

namespace {

using bf::fuzz::Check;

// Quiet: a damaged file makes the decoders warn on every run.
void DropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// What every loaded picture promises: its pixels at its size (or the reduced decode's
// until a resize) and opaque.
void CheckPicture(const bf::ImageInstance& img) {
  Check(img.HasImage(), "a successful load without an image");
  const bf::Size px = img.PixelSize();
  Check(px.w > 0 && px.h > 0, "an image without pixels");
  bf::Surface s;
  img.HandOver(s);
  Check(s.width() > 0 && s.height() > 0 && s.width() <= px.w && s.height() <= px.h,
        "handed over a picture of another size");
  for (int32_t y = 0; y < s.height(); ++y)
    for (int32_t x = 0; x < s.width(); ++x) Check(s.Pixel(x, y) >> 24 == 0xFF, "a pixel that is not opaque");
}

// Saves the picture as BMP at these depths and loads each file again.
void RoundTrip(bf::QtImaging& imaging, bf::ImageInstance& img, std::initializer_list<int32_t> depths) {
  const std::string out = bf::fuzz::ScratchFolder("fuzz_imaging") + "round_trip.bmp";
  bf::Surface before;
  img.HandOver(before);
  for (int32_t bpp : depths) {
    Check(img.SaveBmp(out, bpp), "SaveBmp failed on a loaded image");
    auto again = imaging.Create();
    std::string error;
    if (!again->Load(out, &error)) {
      std::fprintf(stderr, "fuzz_imaging: own BMP at %d bits does not load: %s\n", bpp, error.c_str());
      std::abort();
    }
    Check(again->PixelSize() == bf::Size{before.width(), before.height()}, "own BMP loads at another size");
    Check(again->BitsPerPixel() == bpp, "own BMP loads at another depth");
    if (bpp >= 24) {
      bf::Surface after;
      again->HandOver(after);
      Check(after.SamePixels(before), "own 24/32-bit BMP loads other pixels");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qInstallMessageHandler(DropMessage);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = bf::fuzz::ScratchFolder("fuzz_imaging") + "input";
  Check(bf::fuzz::WriteFile(path, data, size), "cannot write the input");
  // Large pictures that fit the budget take a second each to decode and say nothing
  // new; the refusal of larger ones is cheap and stays in. A decoder that makes more
  // than its header says still shows (the sanitizers' allocation limit).
  {
    const QSize announced = QImageReader(QString::fromStdString(path)).size();
    const uint64_t px = uint64_t(std::max(announced.width(), 0)) * uint64_t(std::max(announced.height(), 0));
    if (px > (uint64_t(1) << 20) && px <= bf::QtImaging::kMaxFilePixels) return 0;
  }
  bf::QtImaging imaging;

  auto plain = imaging.Create();
  if (plain->Load(path)) {
    CheckPicture(*plain);
    const bf::Size px = plain->PixelSize();
    if (uint64_t(px.w) * uint64_t(px.h) <= 256 * 256) {
      // One depth per input, so that a run stays quick; mutations reach the others.
      static constexpr int32_t kDepths[] = {1, 4, 8, 16, 24, 32};
      RoundTrip(imaging, *plain, {kDepths[(size + (size ? data[size / 2] : 0)) % 6]});
      for (int32_t bpp : {8, 16}) {
        Check(plain->SetBitsPerPixel(bpp), "a depth conversion failed");
        CheckPicture(*plain);
      }
    }
  }

  // As the saver loads for a fitting effect: the box, then the fitted size.
  const bf::Size box{24, 16};
  auto hinted = imaging.Create();
  hinted->SetDecodeHint(box);
  if (hinted->Load(path)) {
    CheckPicture(*hinted);
    const bf::Size px = hinted->PixelSize();
    int32_t bw = box.w, bh = box.h, iw = px.w, ih = px.h, w = 0, h = 0;
    bf::FitInBox(bw, bh, iw, ih, w, h);
    if (w > 0 && h > 0) {
      Check(hinted->Resize(w, h), "resize to the fitted size failed");
      Check(hinted->PixelSize() == bf::Size{w, h}, "resized to another size");
      CheckPicture(*hinted);
      RoundTrip(imaging, *hinted, {1, 4, 8, 16, 24, 32});
    }
  }
  return 0;
}
