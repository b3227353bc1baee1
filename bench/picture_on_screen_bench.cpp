// How long a program takes from its start to show a whole picture of a known size: as
// first_picture_bench, but the five points (near the corners and at the centre) lie
// in the place the picture takes when shown centred, fitted into the screen when
// larger and at its own size when not (as the saver and `feh -F` show it). The
// program is ended then. Prints "shown SECONDS", or "shown none" after 15 s; asserts
// nothing.
//
//   picture_on_screen_bench WIDTH HEIGHT COMMAND ARG...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: picture_on_screen_bench WIDTH HEIGHT COMMAND ARG...\n");
    return 2;
  }
  const long iw = std::atol(argv[1]), ih = std::atol(argv[2]);
  if (iw <= 0 || ih <= 0) {
    std::fprintf(stderr, "picture_on_screen_bench: no picture size\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "picture_on_screen_bench: no display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(d);
  const long w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  long pw = iw, ph = ih;
  if (pw > w || ph > h) {
    if (pw * h > ph * w) ph = ph * w / pw, pw = w;
    else pw = pw * h / ph, ph = h;
  }
  const long l = (w - pw) / 2, t = (h - ph) / 2;
  std::vector<std::pair<int, int>> points;
  for (const auto& [fx, fy] : {std::pair{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.5}, {0.1, 0.9}, {0.9, 0.9}})
    points.emplace_back(int(l + long(pw * fx)), int(t + long(ph * fy)));

  const auto t0 = Steady::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  double shown = -1;
  while (Steady::now() - t0 < std::chrono::seconds(15)) {
    bool all = true;
    for (const auto& [x, y] : points) all = all && !Black(d, root, x, y);
    if (all) {
      shown = std::chrono::duration<double>(Steady::now() - t0).count();
      break;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(d);
  if (shown < 0)
    std::printf("shown none\n");
  else
    std::printf("shown %.3f\n", shown);
  return 0;
}
