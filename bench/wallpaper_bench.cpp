// How long the X root window path of the wallpaper keeps the program waiting: a
// picture of the screen's size (and a quarter of it), centred and tiled, then
// clearing. Needs an X server in DISPLAY without a desktop environment; prints
// milliseconds per request. Leaves the root black.
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/bmp_writer.h"
#include "qt/desktop/qt_wallpaper.h"

namespace {

double Ms(const std::function<void()>& fn, int runs) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() /
         runs;
}

}  // namespace

int main(int argc, char** argv) {
  qunsetenv("XDG_CURRENT_DESKTOP");
  QGuiApplication app(argc, argv);
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    std::fprintf(stderr, "wallpaper_bench: needs an X server\n");
    return 77;
  }
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const std::string dir = std::filesystem::temp_directory_path().string() + "/bf_wallpaper_bench";
  std::filesystem::create_directories(dir);
  bf::qt::QtWallpaper w;
  std::printf("screen %dx%d\n", screen.width(), screen.height());
  for (const QSize size : {screen, screen / 2}) {
    std::vector<uint32_t> px(size_t(size.width()) * size_t(size.height()));
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    const std::string bmp = dir + "/tovan_w.bmp";
    bf::WriteBmpFile(bmp, {px.data(), size.width(), size.height(), size_t(size.width())}, 24);
    const int runs = 5;
    std::printf("picture %dx%d: centred %.1f ms, tiled %.1f ms\n", size.width(), size.height(),
                Ms([&] { w.Set(bmp, false); }, runs), Ms([&] { w.Set(bmp, true); }, runs));
  }
  std::printf("clearing %.1f ms\n", Ms([&] { w.Clear(); }, 5));
  std::filesystem::remove_all(dir);
  return 0;
}
