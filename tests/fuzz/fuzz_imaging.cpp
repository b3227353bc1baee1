// Pictures through the imaging component as the saver uses it: each input is a file
// (named .png or .webp when it starts as one, since only those names read them),
// loaded without a hint and, a JPEG, with one, fitted as the loader does, converted to
// a display depth, and saved as BMP at depths picked by the input (the writer knows
// 1, 4, 8, 16, 24 and 32 bits), which must load again at the same size and depth, with
// the same pixels from 24 bits up. Anything that goes wrong beyond a refused file aborts.
#include <QByteArray>
#include <QGuiApplication>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "formats/picture_kind.h"
#include "platform/geometry.h"
#include "qt/imaging/qt_imaging.h"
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
  Check(std::all_of(s.pixels().begin(), s.pixels().end(), [](uint32_t p) { return p >> 24 == 0xFF; }),
        "a pixel that is not opaque");
}

// Saves the picture as BMP at these depths and loads each file again.
void RoundTrip(bf::qt::QtImaging& imaging, bf::ImageInstance& img, std::initializer_list<int32_t> depths) {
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
  // PNG and WebP are read only under their own names; the other formats under any.
  const bf::PictureKind kind = bf::SniffPicture({data, size});
  const char* ending = kind == bf::PictureKind::kPng ? ".png" : kind == bf::PictureKind::kWebp ? ".webp" : "";
  const std::string path = bf::fuzz::ScratchFolder("fuzz_imaging") + "input" + ending;
  Check(bf::fuzz::WriteFile(path, data, size), "cannot write the input");
  // A picture of more than 256 x 256 that may fit the budget takes from milliseconds
  // (each buffer fresh pages from the sanitizer's allocator) up to seconds to decode in
  // full and says nothing new; the refusal of one that cannot (every decode holds at
  // least the picture in RGB32) is cheap and stays in. A JPEG's reduced decode is
  // tried up to 1024 x 1024: libjpeg walks (and for a progressive file zeroes and
  // keeps) every block of the full size whatever the scale, and the unit tests hold
  // larger ones. A decoder that makes more than its header says still shows (the
  // sanitizers' allocation limit).
  uint64_t px = 0;
  // Only a JPEG decodes otherwise with a hint; the component tells by these bytes.
  const bool jpeg = size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
  {
    QImageReader probe(QString::fromStdString(path));
    const QSize announced = probe.size();
    px = uint64_t(std::max(announced.width(), 0)) * uint64_t(std::max(announced.height(), 0));
  }
  auto takesLong = [](uint64_t pixels) {
    return pixels > (uint64_t(1) << 16) && pixels * 4 <= bf::qt::QtImaging::kDecodeBudget;
  };
  const bool fullDecodeTakesLong = takesLong(px);
  const bool tryHint = jpeg && px <= (uint64_t(1) << 20);
  if (fullDecodeTakesLong && !tryHint) return 0;
  bf::qt::QtImaging imaging;
  // Depths picked by the input, so that a run stays quick; mutations reach the others.
  // Bits spread over the whole input (FNV-1a): a picture's length and its middle byte
  // are too often multiples of eight or zero.
  uint32_t pick = 2166136261u;
  for (size_t i = 0; i < size; ++i) pick = (pick ^ data[i]) * 16777619u;
  static constexpr int32_t kPaletteDepths[] = {1, 4, 8}, kColourDepths[] = {16, 24, 32};
  // Choosing a palette (a BMP of 8 bits or fewer, the 8-bit display depth) costs more
  // than all the rest of a run and depends on the pixels only, not on the file's form,
  // so it runs in one run of eight per place.
  auto palette = [pick](int place) { return (pick >> (3 * place)) % 8 == 0; };

  auto plain = imaging.Create();
  const bool plainLoaded = !fullDecodeTakesLong && plain->Load(path);
  if (plainLoaded) {
    CheckPicture(*plain);
    const bf::Size got = plain->PixelSize();
    if (uint64_t(got.w) * uint64_t(got.h) <= 64 * 64) {
      RoundTrip(imaging, *plain, {(palette(0) ? kPaletteDepths : kColourDepths)[pick / 2 % 3]});
      Check(plain->SetBitsPerPixel(palette(1) ? 8 : 16), "a depth conversion failed");
      CheckPicture(*plain);
    }
  }

  // As the saver loads for a fitting effect: the box, then the fitted size. Any other
  // picture than a JPEG is fitted from the plain load (converted or not): a second
  // decode of it would decode the same.
  const bf::Size box{24, 16};
  std::unique_ptr<bf::ImageInstance> hinted;
  if (tryHint) {
    hinted = imaging.Create();
    hinted->SetDecodeHint(box);
    if (hinted->Load(path)) {
      // The full pixels before a resize: only where that is quick.
      const bf::Size decoded = static_cast<bf::qt::QtImage&>(*hinted).DecodedSize();
      if (uint64_t(decoded.w) * uint64_t(decoded.h) <= 256 * 256) CheckPicture(*hinted);
    } else {
      hinted.reset();
    }
  } else if (plainLoaded && !jpeg) {
    hinted = std::move(plain);
  }
  if (hinted) {
    const bf::Size got = hinted->PixelSize();
    const auto [w, h] = bf::FitInBox(box, got);
    Check(w > 0 && h > 0, "a fit gave a side of nothing");
    {
      Check(hinted->Resize(w, h), "resize to the fitted size failed");
      Check(hinted->PixelSize() == bf::Size{w, h}, "resized to another size");
      CheckPicture(*hinted);
      if (palette(2))
        RoundTrip(imaging, *hinted, {kPaletteDepths[pick / 3 % 3], kColourDepths[pick / 9 % 3]});
      else
        RoundTrip(imaging, *hinted, {kColourDepths[pick / 9 % 3]});
    }
  }
  return 0;
}
