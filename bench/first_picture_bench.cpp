// How long a program takes from its start to show a whole picture: it is started, and
// the screen of $DISPLAY is read every few milliseconds at five points where the
// picture lies (near its four corners and at its centre) until none of them is
// black. The picture is a 3:2 photo fitted to the screen unless --picture gives its
// size (a picture smaller than the screen is looked for at its own size, centred,
// which holds whether the program enlarges it or not). Prints "shown SECONDS", or
// "shown none" after 15 s; asserts nothing.
//
// With --fb (the Xvfb -fbdir file of that screen) it also times the frames of the
// first picture's reveal: every change of the screen is taken from the server's
// damage reports (at the server's times); the reveal starts with the first change that
// leaves a picture in the picture's place (not a window's bare background) and ends
// with the last change before the screen stands still for half a second. Prints "reveal_gap_ms GAP FRAMES" (the
// longest wait between two of its frames, and their count), or "reveal_gap_ms none 0".
//
//   first_picture_bench [--picture WxH] [--fb FILE] COMMAND ARG...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

bool Black(Display* d, Window root, int x, int y) {
  XImage* img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return true;
  const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return p == 0;
}

// The screen as Xvfb keeps it in its -fbdir file (an XWD image, 32 bits a pixel).
struct Framebuffer {
  const uint8_t* base = nullptr;
  size_t size = 0;
  const uint8_t* pixels = nullptr;
  uint32_t stride = 0, width = 0, height = 0;

  bool Open(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st{};
    fstat(fd, &st);
    size = size_t(st.st_size);
    void* m = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (m == MAP_FAILED || size < 100) return false;
    base = static_cast<const uint8_t*>(m);
    // The header's words are in the writer's order: the first, its size, is small.
    auto word = [&](int i, bool swap) {
      uint32_t v;
      std::memcpy(&v, base + 4 * i, 4);
      return swap ? __builtin_bswap32(v) : v;
    };
    const bool swap = word(0, false) > 0xFFFF;
    const uint32_t header = word(0, swap), bpp = word(11, swap), ncolors = word(19, swap);
    width = word(4, swap), height = word(5, swap), stride = word(12, swap);
    const size_t at = size_t(header) + size_t(ncolors) * 12;
    if (bpp != 32 || at + size_t(stride) * height > size) return false;
    pixels = base + at;
    return true;
  }
  uint32_t At(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, pixels + size_t(y) * stride + size_t(x) * 4, 4);
    return v & 0xFFFFFF;
  }
  // A picture's pixels: sixteen colours or more (a window's bare background, black
  // or a toolkit's grey, and its edge against the black are a few).
  bool Picture(int l, int t, int w, int h) const {
    uint32_t seen[16];
    int n = 0;
    for (int y = t; y < t + h; ++y)
      for (int x = l; x < l + w; ++x) {
        const uint32_t v = At(x, y);
        if (std::find(seen, seen + n, v) != seen + n) continue;
        seen[n++] = v;
        if (n == 16) return true;
      }
    return false;
  }
  bool OneColour(int l, int t, int w, int h) const {
    const uint32_t first = At(l, t);
    for (int y = t; y < t + h; ++y)
      for (int x = l; x < l + w; ++x)
        if (At(x, y) != first) return false;
    return true;
  }
};

// The damage extension, opened at run time (the benchmarks link no more than the
// program does).
// XDamageNotifyEvent, as the extension's header lays it out.
struct DamageNotify {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Drawable drawable;
  XID damage;
  int level;
  Bool more;
  Time timestamp;  // the server's, in milliseconds
  XRectangle area, geometry;
};

struct Damage {
  using QueryFn = Bool (*)(Display*, int*, int*);
  using CreateFn = XID (*)(Display*, Drawable, int);
  using SubtractFn = void (*)(Display*, XID, XID, XID);
  int event = 0;
  XID damage = 0;
  SubtractFn subtract = nullptr;

  bool Open(Display* d, Window root) {
    void* lib = dlopen("libXdamage.so.1", RTLD_NOW);
    if (!lib) return false;
    auto query = reinterpret_cast<QueryFn>(dlsym(lib, "XDamageQueryExtension"));
    auto create = reinterpret_cast<CreateFn>(dlsym(lib, "XDamageCreate"));
    subtract = reinterpret_cast<SubtractFn>(dlsym(lib, "XDamageSubtract"));
    int error = 0;
    if (!query || !create || !subtract || !query(d, &event, &error)) return false;
    damage = create(d, root, 3 /* XDamageReportNonEmpty */);
    return damage != 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int arg = 1, picW = 0, picH = 0;
  const char* fbPath = nullptr;
  while (arg + 1 < argc && argv[arg][0] == '-' && argv[arg][1] == '-') {
    if (!std::strcmp(argv[arg], "--picture")) std::sscanf(argv[arg + 1], "%dx%d", &picW, &picH);
    else if (!std::strcmp(argv[arg], "--fb")) fbPath = argv[arg + 1];
    else break;
    arg += 2;
  }
  if (arg >= argc) {
    std::fprintf(stderr, "usage: first_picture_bench [--picture WxH] [--fb FILE] COMMAND ARG...\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "first_picture_bench: no display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(d);
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  if (picW <= 0 || picH <= 0) picW = 3 * 100000, picH = 2 * 100000;
  int pw = int(int64_t(h) * picW / picH), ph = h;
  if (pw > w) pw = w, ph = int(int64_t(w) * picH / picW);
  if (pw > picW) pw = picW, ph = picH;
  const int l = (w - pw) / 2, t = (h - ph) / 2;
  std::vector<std::pair<int, int>> points;
  for (const auto& [fx, fy] : {std::pair{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.5}, {0.1, 0.9}, {0.9, 0.9}})
    points.emplace_back(l + int(pw * fx), t + int(ph * fy));

  Framebuffer fb;
  Damage damage;
  const bool frames = fbPath && fb.Open(fbPath) && int(fb.width) == w && int(fb.height) == h &&
                      damage.Open(d, root);
  if (fbPath && !frames) std::fprintf(stderr, "first_picture_bench: no frames from %s\n", fbPath);
  // What an earlier program left on the screen goes first.
  for (int i = 0; i < 300; ++i) {
    bool clear = true;
    for (const auto& [x, y] : points) clear = clear && Black(d, root, x, y);
    if (clear && (!frames || fb.OneColour(l, t, pw, ph))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  XSync(d, False);
  while (XPending(d)) {
    XEvent e;
    XNextEvent(d, &e);
    if (frames && e.type == damage.event) damage.subtract(d, damage.damage, None, None);
  }
  XSync(d, False);

  const auto t0 = Steady::now();
  auto since = [&] { return std::chrono::duration<double>(Steady::now() - t0).count(); };
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);  // its own group: whatever it starts ends with it
    execvp(argv[arg], argv + arg);
    _exit(127);
  }
  double shown = -1, start = -1, last = -1;
  std::vector<double> reveal;  // the reveal's frames, seconds since the start
  auto readDamage = [&] {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != damage.event) continue;  // XDamageNotify
      damage.subtract(d, damage.damage, None, None);
      const double now = since(), at = double(reinterpret_cast<DamageNotify&>(e).timestamp) / 1000;
      last = now;
      if (start < 0 && fb.Picture(l, t, pw, ph)) start = at;
      if (start >= 0) reveal.push_back(at - start);
      if (std::getenv("BENCH_VERBOSE"))
        std::fprintf(stderr, "damage %.1f ms: %06x %06x %06x %06x %06x\n", now * 1000, fb.At(0, 0),
                     fb.At(l + pw / 2, t + ph / 2), fb.At(w - 1, h - 1), fb.At(l, t), fb.At(l + pw - 1, t + ph - 1));
    }
  };
  while (since() < 15) {
    if (frames) readDamage();
    bool all = true;
    for (const auto& [x, y] : points)
      all = all && (frames ? fb.At(x, y) != 0 : !Black(d, root, x, y));
    if (all) {
      shown = since();
      break;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(frames ? 1 : 5));
  }
  // The reveal may go on after the five points show: until the screen stands still.
  if (frames && shown >= 0)
    while (since() < 20 && since() - std::max(last, shown) < 0.5) {
      readDamage();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  kill(-child, SIGTERM);
  waitpid(child, nullptr, 0);
  kill(-child, SIGKILL);
  XCloseDisplay(d);
  if (shown < 0)
    std::printf("shown none\n");
  else
    std::printf("shown %.3f\n", shown);
  if (frames) {
    double gap = 0;
    for (size_t i = 1; i < reveal.size(); ++i) gap = std::max(gap, reveal[i] - reveal[i - 1]);
    if (std::getenv("BENCH_VERBOSE"))
      for (size_t i = 0; i < reveal.size(); ++i)
        std::fprintf(stderr, "frame %.0f ms after the reveal's first\n", reveal[i] * 1000);
    if (reveal.empty()) std::printf("reveal_gap_ms none 0\n");
    else std::printf("reveal_gap_ms %.1f %zu\n", gap * 1000, reveal.size());
  }
  return 0;
}
