// Fitting big photos to the screen: this component (decode hint + Resize + HandOver)
// against vipsthumbnail on the same file and box, against a plain full decode
// followed by a smooth scale, and against libjpeg-turbo's djpeg at each DCT scale
// whose output covers the fitted size (the fastest of them is the floor a decode to
// that size can reach). Every measured run is its own child process, so its peak
// memory (ru_maxrss from wait4) is its own; the parent stays small and never touches Qt,
// and even the test pictures are made by a child, because a forked child's peak counts
// the parent's pages until it execs. The runs of one picture and box take turns (ours,
// full, vips, each djpeg scale, then again), so a load on the machine falls on all of
// them alike. Prints figures; asserts nothing.
//
//   imaging_bench [--dir DIR] [--reps N] [--mp 6,24,50,p50]   (p50: the progressive one)
//   imaging_bench --make-photos DIR     writes the test photos that are missing there
//                                       (also a progressive 50 MP one and a 2560x1600
//                                       wallpaper), then ends
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "qt/imaging/qt_imaging.h"
#include "platform/surface.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
  int mp, w, h;  // camera-like sizes (multiples of 8, as sensors deliver)
};
const Picture kPictures[] = {{6, 3000, 2000}, {24, 6000, 4000}, {50, 8688, 5792}};
const bf::Size kBoxes[] = {{1920, 1080}, {3840, 2160}};

bf::Size Fit(bf::Size box, bf::Size img) { return bf::FitInBox(box, img); }

// ---- children ------------------------------------------------------------------------

// Smooth colour fields, fine texture and sensor-like noise: decodes like a photo.
int Generate(const char* path, int w, int h, bool progressive) {
  QImage img(w, h, QImage::Format_RGB32);
  if (img.isNull()) return 1;
  std::vector<double> cx(w), cy(h);
  for (int x = 0; x < w; ++x) cx[x] = std::sin(5.0 * x / w);
  for (int y = 0; y < h; ++y) cy[y] = std::cos(3.0 * y / h);
  uint32_t s = 2463534242u;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      s ^= s << 13, s ^= s >> 17, s ^= s << 5;
      const int n = int(s % 21) - 10;
      const int tex = ((x / 3) ^ (y / 3)) & 15;
      const int r = 128 + int(90 * cx[x] * cy[y]) + tex;
      const int g = 120 + int(80 * cy[y]) - tex / 2;
      const int b = 60 + (x + y) * 120 / (w + h) + int(40 * cx[x]);
      row[x] = qRgb(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255), std::clamp(b + n, 0, 255));
    }
  }
  QImageWriter out(QString::fromLocal8Bit(path), "jpeg");
  out.setQuality(90);
  out.setProgressiveScanWrite(progressive);
  return out.write(img) ? 0 : 1;
}

int Ours(const char* path, bf::Size box) {
  QElapsedTimer t;
  t.start();
  bf::qt::QtImaging imaging;
  auto img = imaging.Create();
  img->SetDecodeHint(box);
  std::string error;
  if (!img->Load(path, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  bf::Size fit = Fit(box, img->PixelSize());
  if (fit != img->PixelSize() && !img->Resize(fit.w, fit.h, &error)) return 1;
  bf::Surface s;
  img->HandOver(s);
  std::printf("ms=%.1f out=%dx%d\n", t.nsecsElapsed() / 1e6, s.width(), s.height());
  return 0;
}

int FullThenScale(const char* path, bf::Size box) {
  QElapsedTimer t;
  t.start();
  QImageReader::setAllocationLimit(2048);
  QImageReader reader(QString::fromLocal8Bit(path));
  reader.setAutoTransform(true);
  QImage img = reader.read();
  if (img.isNull()) return 1;
  bf::Size fit = Fit(box, {img.width(), img.height()});
  QImage out = img.scaled(fit.w, fit.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (out.isNull()) return 1;
  // The same last step as ours: the pixels end up in a surface.
  bf::Surface s(out.width(), out.height());
  for (int y = 0; y < out.height(); ++y) std::memcpy(s.MutableRow(y), out.constScanLine(y), size_t(out.width()) * 4);
  std::printf("ms=%.1f out=%dx%d\n", t.nsecsElapsed() / 1e6, s.width(), s.height());
  return 0;
}

// ---- parent --------------------------------------------------------------------------

struct Run {
  bool ok = false;
  double wallMs = 0, cpuMs = 0, innerMs = -1;
  long peakKb = 0;
};

Run Spawn(const std::vector<std::string>& args) {
  Run r;
  int out[2];
  if (pipe(out) != 0) return r;
  const auto start = std::chrono::steady_clock::now();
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
  r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  r.cpuMs = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  r.peakKb = ru.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (size_t at = text.find("ms="); at != std::string::npos) r.innerMs = std::atof(text.c_str() + at + 3);
  return r;
}

// Median wall and CPU time, highest peak.
Run Summary(const std::vector<Run>& runs) {
  Run m;
  m.ok = !runs.empty() && std::all_of(runs.begin(), runs.end(), [](const Run& r) { return r.ok; });
  if (runs.empty()) return m;
  auto median = [&](double Run::*f) {
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(r.*f);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  m.wallMs = median(&Run::wallMs);
  m.cpuMs = median(&Run::cpuMs);
  m.innerMs = median(&Run::innerMs);
  for (const Run& r : runs) m.peakKb = std::max(m.peakKb, r.peakKb);
  return m;
}

Run Measure(const std::vector<std::string>& args, int reps) {
  std::vector<Run> runs;
  for (int i = 0; i < reps; ++i) runs.push_back(Spawn(args));
  return Summary(runs);
}

std::string Cell(const Run& r) {
  char buf[64];
  if (!r.ok) return "      failed      ";
  std::snprintf(buf, sizeof buf, "%6.0f %6.0f %5.0f", r.wallMs, r.cpuMs, r.peakKb / 1024.0);
  return buf;
}

// The photos the benchmarks share, each made once.
int MakePhotos(const std::string& dir, const std::string& self) {
  fs::create_directories(dir);
  for (const Picture& p : kPictures) {
    const std::string file = dir + "/photo_" + std::to_string(p.mp) + "mp.jpg";
    if (!fs::exists(file) &&
        !Spawn({self, "--child-generate", file, std::to_string(p.w), std::to_string(p.h)}).ok)
      return 1;
  }
  const Picture& big = kPictures[2];
  const std::string file = dir + "/progressive_" + std::to_string(big.mp) + "mp.jpg";
  if (!fs::exists(file) && !Spawn({self, "--child-generate-progressive", file,
                                   std::to_string(big.w), std::to_string(big.h)}).ok)
    return 1;
  // A desktop wallpaper's size, for the small-picture launch when the system has none.
  const std::string wallpaper = dir + "/wallpaper_2560x1600.jpg";
  if (!fs::exists(wallpaper) && !Spawn({self, "--child-generate", wallpaper, "2560", "1600"}).ok) return 1;
  return 0;
}

int Parent(int argc, char** argv, const std::string& self) {
  if (argc > 2 && !std::strcmp(argv[1], "--make-photos")) return MakePhotos(argv[2], self);
  std::string dir;
  int reps = 3;
  std::vector<int> mps = {6, 24, 50};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    if (!std::strcmp(argv[i], "--reps")) reps = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--mp")) {
      mps.clear();
      std::stringstream ss(argv[i + 1]);
      for (std::string part; std::getline(ss, part, ',');)
        mps.push_back(part[0] == 'p' ? -std::atoi(part.c_str() + 1) : std::atoi(part.c_str()));
    }
  }
  const bool ownDir = dir.empty();
  if (ownDir) {
    char tmpl[] = "/tmp/imaging_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    dir = tmpl;
  }
  const std::string vips = [] {
    for (const char* p : {"/usr/bin/vipsthumbnail", "/usr/local/bin/vipsthumbnail"})
      if (access(p, X_OK) == 0) return std::string(p);
    return std::string();
  }();
  const std::string djpeg = [] {
    for (const char* p : {"/usr/bin/djpeg", "/usr/local/bin/djpeg"})
      if (access(p, X_OK) == 0) return std::string(p);
    return std::string();
  }();

  std::printf("Fitting JPEG photos into a box; %d runs each, median wall and CPU ms, peak RSS MB.\n", reps);
  std::printf("ours = decode hint + Load + Resize + HandOver into a Surface;\n");
  std::printf("full = QImageReader full decode + smooth scale + copy into a Surface;\n");
  std::printf("vips = vipsthumbnail --size WxH (shrink-on-load, writes a raw .v file)%s;\n",
              vips.empty() ? " -- NOT INSTALLED" : "");
  std::printf("djpeg = the fastest djpeg -scale M/8 -outfile /dev/null whose output covers the fitted size%s;\n",
              djpeg.empty() ? " -- NOT INSTALLED" : "");
  std::printf("ours/djpeg = ours in-process (its decode, no process start) / djpeg's wall.\n\n");
  Run idle = Measure({self, "--child-idle"}, reps);
  std::printf("process floor (Qt loaded, nothing decoded): %.0f ms, %.0f MB\n\n", idle.wallMs, idle.peakKb / 1024.0);
  std::printf("%-25s %-10s | %-18s | %-18s | %-18s | %-23s | %6s %6s %6s | %s\n", "picture", "box",
              "ours wall cpu MB", "vips wall cpu MB", "full wall cpu MB", "djpeg wall cpu MB scale", "vips/",
              "full/", "ours/", "ours in-process");
  std::printf("%-25s %-10s | %-18s | %-18s | %-18s | %-23s | %6s %6s %6s |\n", "", "", "", "", "", "", "ours",
              "ours", "djpeg");

  struct Job {
    Picture p;
    bool progressive;
  };
  std::vector<Job> jobs;
  for (const Picture& p : kPictures) {
    if (std::find(mps.begin(), mps.end(), p.mp) != mps.end()) jobs.push_back({p, false});
    if (std::find(mps.begin(), mps.end(), -p.mp) != mps.end()) jobs.push_back({p, true});
  }
  for (const Job& job : jobs) {
    const Picture& p = job.p;
    const std::string file = dir + (job.progressive ? "/progressive_" : "/photo_") + std::to_string(p.mp) + "mp.jpg";
    if (!fs::exists(file)) {
      Run g = Spawn({self, job.progressive ? "--child-generate-progressive" : "--child-generate", file,
                     std::to_string(p.w), std::to_string(p.h)});
      if (!g.ok) {
        std::printf("cannot generate %s\n", file.c_str());
        continue;
      }
    }
    Spawn({self, "--child-full", file, "1920", "1080"});  // warm the page cache
    for (bf::Size box : kBoxes) {
      const std::string bw = std::to_string(box.w), bh = std::to_string(box.h);
      // The DCT scales whose output covers the fitted size.
      const bf::Size fit = Fit(box, {p.w, p.h});
      std::vector<int> scales;
      for (int m = 1; m <= 8; ++m)
        if ((p.w * m + 7) / 8 >= fit.w && (p.h * m + 7) / 8 >= fit.h) scales.push_back(m);
      std::vector<std::vector<std::string>> commands = {{self, "--child-ours", file, bw, bh},
                                                        {self, "--child-full", file, bw, bh}};
      if (!vips.empty()) commands.push_back({vips, "--size=" + bw + "x" + bh, "-o", dir + "/thumb_%s.v", file});
      const size_t firstDjpeg = commands.size();
      if (!djpeg.empty())
        for (int m : scales)
          commands.push_back({djpeg, "-scale", std::to_string(m) + "/8", "-outfile", "/dev/null", file});
      std::vector<std::vector<Run>> runs(commands.size());
      for (int i = 0; i < reps; ++i)
        for (size_t c = 0; c < commands.size(); ++c) runs[c].push_back(Spawn(commands[c]));
      const Run ours = Summary(runs[0]), full = Summary(runs[1]);
      const Run vip = vips.empty() ? Run{} : Summary(runs[2]);
      Run dj;
      int djScale = 0;
      for (size_t c = firstDjpeg; c < commands.size(); ++c) {
        const Run r = Summary(runs[c]);
        if (r.ok && (!dj.ok || r.wallMs < dj.wallMs)) dj = r, djScale = scales[c - firstDjpeg];
      }
      char name[64], boxName[32], ratio[48], djName[32];
      std::snprintf(name, sizeof name, "%d MP %dx%d%s", p.mp, p.w, p.h, job.progressive ? " prog" : "");
      std::snprintf(boxName, sizeof boxName, "%dx%d", box.w, box.h);
      std::snprintf(ratio, sizeof ratio, "%6.2f %6.2f %6.2f", vip.ok ? vip.wallMs / ours.wallMs : 0.0,
                    full.wallMs / ours.wallMs, dj.ok && dj.wallMs > 0 ? ours.innerMs / dj.wallMs : 0.0);
      std::snprintf(djName, sizeof djName, "%d/8", djScale);
      std::printf("%-25s %-10s | %s | %s | %s | %s %-4s | %s | %.0f ms\n", name, boxName, Cell(ours).c_str(),
                  vips.empty() ? "   not installed  " : Cell(vip).c_str(), Cell(full).c_str(),
                  djpeg.empty() ? "   not installed  " : Cell(dj).c_str(), dj.ok ? djName : "-", ratio,
                  ours.innerMs);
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
  if (mode == "--child-idle") {
    bf::qt::QtImaging imaging;
    return 0;
  }
  if (argc < 5) return 2;
  const char* file = argv[2];
  const bf::Size box{std::atoi(argv[3]), std::atoi(argv[4])};
  if (mode == "--child-generate") return Generate(file, box.w, box.h, false);
  if (mode == "--child-generate-progressive") return Generate(file, box.w, box.h, true);
  if (mode == "--child-ours") return Ours(file, box);
  if (mode == "--child-full") return FullThenScale(file, box);
  return 2;
}
