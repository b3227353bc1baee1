// Peak memory of hostile pictures (a few bytes announcing a huge picture) through the
// imaging component as the saver loads them for a 1920x1080 screen: the decode hint,
// the load, the fit (Resize) and the hand-over. Each file is loaded in a child process
// of its own, so its peak resident size (ru_maxrss from wait4) is its own; the parent
// never touches Qt. Prints a line per file: size, announced pixels, outcome, peak.
// Asserts nothing.
//
//   hostile_rss_bench [--box WxH] FILE...   (default: the hostile fixtures)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "qt/imaging/qt_imaging.h"
#include "platform/surface.h"

namespace {

namespace fs = std::filesystem;

const char* const kFixtures[] = {"gif_8000.gif",        "rle8_9000.bmp",      "rle8_nodata.bmp",
                                 "g4_10000.tif",        "tiff_rgb_10000.tif", "tiff_gray_12000.tif",
                                 "tiff_tiled_8000.tif", "tiff_rgb_5000.tif",  "jpeg_16384.jpg"};

long SelfRssKb() {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// The child: one load as the saver's loader does it; prints the outcome.
int LoadOne(int argc, char** argv, const char* path, bf::Size box) {
  QCoreApplication app(argc, argv);
  bf::qt::QtImaging imaging;
  QImageReader probe(QString::fromLocal8Bit(path));
  const QSize announced = probe.size();
  const long before = SelfRssKb();
  QElapsedTimer t;
  t.start();
  auto img = imaging.Create();
  img->SetDecodeHint(box);
  std::string error, outcome;
  if (img->Load(path, &error)) {
    const bf::Size px = img->PixelSize();
    const auto [w, h] = bf::FitInBox(box, px);
    if (img->Resize(w, h, &error)) {
      bf::Surface s;
      img->HandOver(s);
      outcome = "shown at " + std::to_string(s.width()) + "x" + std::to_string(s.height());
    } else {
      outcome = "refused at the fit: " + error;
    }
  } else {
    outcome = "refused: " + error;
  }
  std::printf("%-20s %8lld %11s %7lld %8.1f %8.1f  %s\n", fs::path(path).filename().c_str(),
              static_cast<long long>(fs::file_size(path)),
              (std::to_string(announced.width()) + "x" + std::to_string(announced.height())).c_str(),
              static_cast<long long>(t.elapsed()), before / 1024.0, SelfRssKb() / 1024.0, outcome.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bf::Size box{1920, 1080};
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--one" && i + 3 < argc)
      return LoadOne(1, argv, argv[i + 1], {std::atoi(argv[i + 2]), std::atoi(argv[i + 3])});
    if (a == "--box" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &box.w, &box.h) != 2) return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.empty())
    for (const char* f : kFixtures)  // beside this source, which CMake names by its full path
      files.push_back((fs::path(__FILE__).parent_path().parent_path() / "tests/fixtures/images" / f).string());
  std::printf("box %dx%d; peak = ru_maxrss of a child that only loads this file\n", box.w, box.h);
  std::printf("%-20s %8s %11s %7s %8s %8s  %s\n", "file", "bytes", "announced", "ms", "idle MB", "peak MB",
              "outcome");
  std::fflush(stdout);
  for (const std::string& f : files) {
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string w = std::to_string(box.w), h = std::to_string(box.h);
      execl("/proc/self/exe", argv[0], "--one", f.c_str(), w.c_str(), h.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      std::printf("%-20s child failed (status %d, peak %.1f MB)\n", fs::path(f).filename().c_str(), status,
                  ru.ru_maxrss / 1024.0);
    std::fflush(stdout);
  }
  return 0;
}
