// How long a program takes from its start to show a whole photo: it is started, and
// the screen of $DISPLAY is read every few milliseconds at five points where a 3:2
// photo fitted to the screen lies (near its four corners and at its centre) until
// none of them is black. The program is ended then. Prints "shown SECONDS", or
// "shown none" after 15 s; asserts nothing.
//
//   first_picture_bench COMMAND ARG...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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
  if (argc < 2) {
    std::fprintf(stderr, "usage: first_picture_bench COMMAND ARG...\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "first_picture_bench: no display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(d);
  const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
  int pw = h * 3 / 2, ph = h;
  if (pw > w) pw = w, ph = w * 2 / 3;
  const int l = (w - pw) / 2, t = (h - ph) / 2;
  std::vector<std::pair<int, int>> points;
  for (const auto& [fx, fy] : {std::pair{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.5}, {0.1, 0.9}, {0.9, 0.9}})
    points.emplace_back(l + int(pw * fx), t + int(ph * fy));

  const auto t0 = Steady::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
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
