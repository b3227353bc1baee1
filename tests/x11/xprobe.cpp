// A small X client for the window tests: asks the X server what a user would see
// or feel (is the pointer shown, can another program take the keyboard, which
// windows are mapped) without depending on a window manager.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: xprobe cursor-hidden | keyboard-grabbable | pointer-grabbable |"
               " mapped-windows\n");
  return 2;
}

// 0 when the pointer image is blank (hidden), 1 when something is drawn.
int CursorHidden(Display* d) {
  int ev, err;
  if (!XFixesQueryExtension(d, &ev, &err)) return 3;
  XFixesCursorImage* img = XFixesGetCursorImage(d);
  if (!img) return 3;
  bool blank = true;
  for (int i = 0; i < img->width * img->height; ++i)
    if ((img->pixels[i] >> 24) & 0xff) blank = false;
  XFree(img);
  std::printf("%s\n", blank ? "hidden" : "shown");
  return blank ? 0 : 1;
}

// 0 when this client could take the grab (so nobody holds it), 1 when refused.
int Grabbable(Display* d, bool keyboard) {
  Window root = DefaultRootWindow(d);
  int r = keyboard ? XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime)
                   : XGrabPointer(d, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                                  None, None, CurrentTime);
  if (r == GrabSuccess) {
    keyboard ? XUngrabKeyboard(d, CurrentTime) : XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    std::printf("grabbable\n");
    return 0;
  }
  std::printf("held (%d)\n", r);
  return 1;
}

int MappedWindows(Display* d) {
  Window root = DefaultRootWindow(d), parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, root, &root, &parent, &kids, &n)) return 3;
  int count = 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable || a.c_class == InputOnly)
      continue;
    char* name = nullptr;
    XFetchName(d, kids[i], &name);
    std::printf("0x%lx %dx%d+%d+%d %s\n", kids[i], a.width, a.height, a.x, a.y,
                name ? name : "");
    if (name) XFree(name);
    ++count;
  }
  if (kids) XFree(kids);
  return count > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xprobe: no display\n");
    return 4;
  }
  const std::string cmd = argv[1];
  int r;
  if (cmd == "cursor-hidden") r = CursorHidden(d);
  else if (cmd == "keyboard-grabbable") r = Grabbable(d, true);
  else if (cmd == "pointer-grabbable") r = Grabbable(d, false);
  else if (cmd == "mapped-windows") r = MappedWindows(d);
  else r = Usage();
  XCloseDisplay(d);
  return r;
}
