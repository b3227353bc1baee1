// A JPEG decoded to the size it is shown at, against the floor: libjpeg-turbo's own
// `djpeg` of the same file at each M/8 scale whose picture covers that size, the fastest
// of them. Every run is a child process of its own, the runs alternated (ours, the
// earlier build's if given, then each djpeg scale, repeated), medians of CPU time.
//
// "decode": the CPU the decode took inside its process (Load with the decode hint: the
// file read, checked and decoded to its fitted size), after a first decode of an 8 x 8
// JPEG, so that Qt's start-up and its JPEG plugin's loading are left out, as in a
// running slideshow. "shown": that and what the slideshow does next (Resize to the fit,
// HandOver into a Surface). "djpeg": its process CPU less that of djpeg on an 8 x 8
// JPEG (its own start-up). The bound is the decode's.
//
//   decode_floor_bench [--dir DIR] [--reps N] [--before BINARY]
//   decode_floor_bench --child-parts FILE W H    where one decode's time goes
//
// DIR holds the photos `imaging_bench --make-photos DIR` makes (made here when missing,
// by imaging_bench beside this binary); BINARY is another build of this bench (say of
// an older commit) whose decode is measured too, in turn with this one's.
//
// One line per photo and box:
//   decode floor: PHOTO BOX fit WxH | decode MS ms (shown MS, process MS) |
//   djpeg M/8 MS ms (every covering scale: M/8=MS ...) | decode/djpeg R (bound 1.20:
//   ok|OVER) | shown/djpeg R
// and with --before, at the end: | before MS ms (shown MS), before/djpeg R
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/geometry.h"
#include "platform/surface.h"
#include "qt/imaging/jpeg_fitted.h"
#include "qt/imaging/qt_imaging.h"

namespace {

namespace fs = std::filesystem;

const bf::Size kBoxes[] = {{1920, 1080}, {3840, 2160}};
const char* const kPhotos[] = {"photo_24mp.jpg", "photo_50mp.jpg", "progressive_50mp.jpg"};

double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The stored size from the header, without decoding.
bool JpegSize(const std::string& path, bf::Size& size) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_stdio_src(&c, f);
  const bool ok = jpeg_read_header(&c, TRUE) == JPEG_HEADER_OK;
  size = {int(c.image_width), int(c.image_height)};
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  return ok;
}

// ---- children ------------------------------------------------------------------------

// A picture change: the decoders are loaded already (an 8 x 8 JPEG decoded first),
// as in a running slideshow.
int Ours(const char* path, const char* warm, bf::Size box) {
  bf::qt::QtImaging imaging;
  auto img = imaging.Create();
  std::string error;
  if (!img->Load(warm, &error)) return 1;
  const double start = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
  img->SetDecodeHint(box);
  if (!img->Load(path, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const double loaded = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
  const bf::Size fit = bf::FitInBox(box, img->PixelSize());
  if (fit != img->PixelSize() && !img->Resize(fit.w, fit.h, &error)) return 1;
  bf::Surface s;
  img->HandOver(s);
  if (s.width() != fit.w || s.height() != fit.h) return 1;
  std::printf("cpu=%.2f shown=%.2f\n", loaded - start, CpuMs(CLOCK_PROCESS_CPUTIME_ID) - start);
  return 0;
}

// Where the decode's time goes, in one process, each step the fastest of five: libjpeg
// alone at a scale into one row (djpeg's work less its output), and the fitted decode.
int Parts(const char* path, bf::Size box) {
  QFile f(QString::fromLocal8Bit(path));
  if (!f.open(QIODevice::ReadOnly)) return 1;
  const QByteArray bytes = f.readAll();
  bf::Size size;
  if (!JpegSize(path, size)) return 1;
  const bf::Size fit = bf::FitInBox(box, size);
  auto best = [](auto&& work) {
    double least = 1e9;
    for (int i = 0; i < 5; ++i) {
      const double start = CpuMs(CLOCK_THREAD_CPUTIME_ID);
      work();
      least = std::min(least, CpuMs(CLOCK_THREAD_CPUTIME_ID) - start);
    }
    return least;
  };
  std::printf("%s into %dx%d (fit %dx%d):", path, box.w, box.h, fit.w, fit.h);
  for (int m : {1, 2, 4, 8}) {
    const double ms = best([&] {
      jpeg_decompress_struct c{};
      jpeg_error_mgr err{};
      c.err = jpeg_std_error(&err);
      jpeg_create_decompress(&c);
      jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
      jpeg_read_header(&c, TRUE);
      c.scale_num = unsigned(m);
      c.scale_denom = 8;
      c.out_color_space = JCS_EXT_BGRX;
      jpeg_start_decompress(&c);
      std::vector<unsigned char> row(size_t(c.output_width) * 4);
      for (JSAMPROW r = row.data(); c.output_scanline < c.output_height;) jpeg_read_scanlines(&c, &r, 1);
      jpeg_finish_decompress(&c);
      jpeg_destroy_decompress(&c);
    });
    std::printf(" libjpeg %d/8 %.1f ms;", m, ms);
  }
  std::string error;
  const double fitted = best([&] {
    if (bf::qt::DecodeJpegFitted(bytes, QSize(fit.w, fit.h), &error).isNull()) std::fprintf(stderr, "%s\n", error.c_str());
  });
  std::printf(" fitted decode %.1f ms\n", fitted);
  return 0;
}

// ---- parent --------------------------------------------------------------------------

struct Run {
  bool ok = false;
  double cpuMs = 0, innerMs = -1, shownMs = -1;
};

Run Spawn(const std::vector<std::string>& args) {
  Run r;
  int out[2];
  if (pipe(out) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (!std::getenv("BENCH_VERBOSE")) freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  r.cpuMs = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (size_t at = text.find("cpu="); at != std::string::npos) r.innerMs = std::atof(text.c_str() + at + 4);
  if (size_t at = text.find("shown="); at != std::string::npos) r.shownMs = std::atof(text.c_str() + at + 6);
  return r;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// An 8 x 8 JPEG, for djpeg's own start-up.
bool WriteTinyJpeg(const std::string& path) {
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(0xFF808080u);
  return img.save(QString::fromStdString(path), "JPEG");
}

int Parent(int argc, char** argv, const std::string& self) {
  std::string dir, before;
  int reps = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--reps")) reps = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--before")) before = argv[i + 1];
  }
  const bool ownDir = dir.empty();
  if (ownDir) {
    char tmpl[] = "/tmp/decode_floor_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
  }
  const std::string maker = (fs::path(self).parent_path() / "imaging_bench").string();
  if (!std::all_of(std::begin(kPhotos), std::end(kPhotos), [&](const char* p) { return fs::exists(dir + "/" + p); }) &&
      !Spawn({maker, "--make-photos", dir}).ok) {
    std::printf("cannot make the photos in %s (with %s)\n", dir.c_str(), maker.c_str());
    return 1;
  }
  const std::string tiny = dir + "/tiny_8x8.jpg";
  if (!fs::exists(tiny) && !Spawn({self, "--child-tiny", tiny}).ok) return 1;

  std::printf("JPEG decoded to its fitted size: ours against the fastest djpeg -scale M/8 -ppm covering it;\n");
  std::printf("%d alternated runs each, median CPU ms (user+sys). decode: Load's CPU inside its process after\n", reps);
  std::printf("an 8x8 JPEG's (start-up left out); shown: and Resize + HandOver; djpeg: its process less djpeg of\n");
  std::printf("an 8x8 JPEG.\n\n");
  std::vector<double> floorRuns;
  for (int i = 0; i < reps; ++i) floorRuns.push_back(Spawn({"djpeg", "-ppm", "-outfile", "/dev/null", tiny}).cpuMs);
  const double djpegFloor = Median(floorRuns);
  std::printf("djpeg start-up (8x8 JPEG): %.2f ms\n\n", djpegFloor);

  for (const char* name : kPhotos) {
    const std::string file = dir + "/" + name;
    bf::Size size;
    if (!JpegSize(file, size)) {
      std::printf("cannot read %s\n", file.c_str());
      continue;
    }
    Spawn({"djpeg", "-ppm", "-outfile", "/dev/null", file});  // warm the page cache
    for (bf::Size box : kBoxes) {
      const bf::Size fit = bf::FitInBox(box, size);
      std::vector<int> scales;
      for (int m = 1; m <= 8; ++m)
        if ((size.w * m + 7) / 8 >= fit.w && (size.h * m + 7) / 8 >= fit.h) scales.push_back(m);
      std::vector<double> oursRuns, oursShown, oursProcess, beforeRuns, beforeShown;
      std::vector<std::vector<double>> djpegRuns(scales.size());
      bool ok = true;
      for (int i = 0; i < reps; ++i) {
        const std::vector<std::string> child = {"--child-ours", file, std::to_string(box.w), std::to_string(box.h), tiny};
        std::vector<std::string> args = {self};
        args.insert(args.end(), child.begin(), child.end());
        const Run r = Spawn(args);
        ok = ok && r.ok;
        oursRuns.push_back(r.innerMs);
        oursShown.push_back(r.shownMs);
        oursProcess.push_back(r.cpuMs);
        if (!before.empty()) {
          args[0] = before;
          const Run b = Spawn(args);
          ok = ok && b.ok;
          beforeRuns.push_back(b.innerMs);
          beforeShown.push_back(b.shownMs);
        }
        for (size_t k = 0; k < scales.size(); ++k) {
          const Run d = Spawn({"djpeg", "-scale", std::to_string(scales[k]) + "/8", "-ppm", "-outfile", "/dev/null", file});
          ok = ok && d.ok;
          djpegRuns[k].push_back(d.cpuMs - djpegFloor);
        }
      }
      size_t best = 0;
      std::string all;
      for (size_t k = 0; k < scales.size(); ++k) {
        if (Median(djpegRuns[k]) < Median(djpegRuns[best])) best = k;
        char cell[32];
        std::snprintf(cell, sizeof cell, " %d/8=%.0f", scales[k], Median(djpegRuns[k]));
        all += cell;
      }
      const double mine = Median(oursRuns), shown = Median(oursShown), floor = Median(djpegRuns[best]);
      std::string then;
      if (!before.empty()) {
        char cell[96];
        std::snprintf(cell, sizeof cell, " | before %.0f ms (shown %.0f), before/djpeg %.2f", Median(beforeRuns),
                      Median(beforeShown), Median(beforeRuns) / floor);
        then = cell;
      }
      std::printf("decode floor: %-20s %dx%d fit %dx%d | decode %.0f ms (shown %.0f, process %.0f) | "
                  "djpeg %d/8 %.0f ms (%s) | decode/djpeg %.2f (bound 1.20: %s) | shown/djpeg %.2f%s%s\n",
                  name, box.w, box.h, fit.w, fit.h, mine, shown, Median(oursProcess), scales[best], floor,
                  all.c_str() + 1, mine / floor, mine / floor <= 1.2 ? "ok" : "OVER", shown / floor, then.c_str(),
                  ok ? "" : " [a run failed]");
      std::fflush(stdout);
    }
  }
  if (ownDir) fs::remove_all(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode.rfind("--child-", 0) != 0) return Parent(argc, argv, fs::canonical("/proc/self/exe").string());
  QCoreApplication app(argc, argv);
  if (mode == "--child-tiny" && argc > 2) return WriteTinyJpeg(argv[2]) ? 0 : 1;
  if (mode == "--child-parts" && argc > 4) return Parts(argv[2], {std::atoi(argv[3]), std::atoi(argv[4])});
  if (mode == "--child-ours" && argc > 5) return Ours(argv[2], argv[5], {std::atoi(argv[3]), std::atoi(argv[4])});
  return 2;
}
