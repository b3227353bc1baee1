// A small X client for the window tests: asks the X server what a user would see
// or feel (is the pointer shown, can another program take the keyboard, which
// windows are mapped, what the screen shows), with or without a window manager.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

long Millis() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000;
}

int Usage() {
  std::fprintf(stderr,
               "usage: xprobe cursor-hidden | cursor-name | keyboard-grabbable | pointer-grabbable |"
               " mapped-windows | allowed-actions TITLE | screenshot FILE.ppm |"
               " watch-input SECONDS X Y | host-window X Y W H |"
               " watch-changes SECONDS QUIET_MS PREFIX | desktop-window | overlay X Y W H |"
               " watch-desktop MS INTERVAL_MS PREFIX | act ACTION WINDOW [ARG] | focused | mark |"
               " watch-back GUARD_PID CHILD_PID SIGNAL COVER MS |"
               " flood-slideshow burst|messages SECONDS GUARD_ARGS... |"
               " attack KIND COUNT INTERVAL_MS LINGER_MS [WINDOW] | loop raise|map PERIOD_US MS |"
               " root-picture LEFT_RGB RIGHT_RGB | watch-desktop-exact MS INTERVAL_MS PREFIX |"
               " pixels X Y [X Y...]\n");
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

// The pointer's shape by its cursor name ("watch" for the hourglass, under the cursor
// themes that name their shapes), or its serial number when it has no name.
int CursorName(Display* d) {
  int ev, err;
  if (!XFixesQueryExtension(d, &ev, &err)) return 3;
  XFixesCursorImage* img = XFixesGetCursorImage(d);
  if (!img) return 3;
  if (img->name && *img->name)
    std::printf("%s\n", img->name);
  else
    std::printf("serial-%lu\n", static_cast<unsigned long>(img->cursor_serial));
  XFree(img);
  return 0;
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

// The windows a user sees, by their own (client) windows: under a window manager the
// root's children are its frames, so the search goes down to the windows that carry
// WM_STATE, or that have a name where no window manager runs. Geometry in root
// coordinates.
void CollectClients(Display* d, Window w, int depth, std::vector<Window>& out) {
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return;
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable || a.c_class == InputOnly)
      continue;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* prop = nullptr;
    const bool managed = XGetWindowProperty(d, kids[i], wmState, 0, 2, False, AnyPropertyType,
                                            &type, &format, &items, &after, &prop) == Success &&
                         type != None;
    if (prop) XFree(prop);
    char* name = nullptr;
    XFetchName(d, kids[i], &name);
    const bool named = name && *name;
    if (name) XFree(name);
    if (managed || (depth == 0 && named))
      out.push_back(kids[i]);
    else if (depth < 4)
      CollectClients(d, kids[i], depth + 1, out);
  }
  if (kids) XFree(kids);
}

std::vector<Window> Clients(Display* d) {
  std::vector<Window> out;
  CollectClients(d, DefaultRootWindow(d), 0, out);
  return out;
}

std::string NameOf(Display* d, Window w) {
  char* name = nullptr;
  XFetchName(d, w, &name);
  std::string s = name ? name : "";
  if (name) XFree(name);
  return s;
}

int MappedWindows(Display* d) {
  const std::vector<Window> wins = Clients(d);
  for (Window w : wins) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    std::printf("0x%lx %dx%d+%d+%d %s\n", w, a.width, a.height, x, y, NameOf(d, w).c_str());
  }
  return wins.empty() ? 1 : 0;
}

// The actions the window manager allows on the window titled title (its frame's
// buttons follow them): one per line, without the _NET_WM_ACTION_ prefix.
int AllowedActions(Display* d, const char* title) {
  const Atom allowed = XInternAtom(d, "_NET_WM_ALLOWED_ACTIONS", False);
  for (Window w : Clients(d)) {
    if (NameOf(d, w) != title) continue;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* prop = nullptr;
    if (XGetWindowProperty(d, w, allowed, 0, 64, False, XA_ATOM, &type, &format, &items, &after,
                           &prop) != Success || type != XA_ATOM) {
      std::printf("none\n");
      return 0;
    }
    const Atom* atoms = reinterpret_cast<const Atom*>(prop);
    for (unsigned long i = 0; i < items; ++i) {
      char* n = XGetAtomName(d, atoms[i]);
      std::string s = n ? n : "";
      if (n) XFree(n);
      const std::string prefix = "_NET_WM_ACTION_";
      std::printf("%s\n", s.rfind(prefix, 0) == 0 ? s.c_str() + prefix.size() : s.c_str());
    }
    XFree(prop);
    return 0;
  }
  return 1;
}

// The whole screen as a binary PPM, read from the root window. xwd's multi-visual
// path draws Qt's dialogs black under a window manager, so the tests read pixels
// this way instead.
int Screenshot(Display* d, const char* path) {
  Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  XImage* im = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!im) return 3;
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    XDestroyImage(im);
    return 3;
  }
  std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
  std::vector<unsigned char> row(size_t(a.width) * 3);
  const int rs = __builtin_ctzl(im->red_mask), gs = __builtin_ctzl(im->green_mask),
            bs = __builtin_ctzl(im->blue_mask);
  const unsigned long rm = im->red_mask >> rs, gm = im->green_mask >> gs, bm = im->blue_mask >> bs;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(im, x, y);
      // 30-bit screens carry 10 bits a channel: scale each to 8.
      row[size_t(x) * 3] = (unsigned char)(((p >> rs) & rm) * 255 / rm);
      row[size_t(x) * 3 + 1] = (unsigned char)(((p >> gs) & gm) * 255 / gm);
      row[size_t(x) * 3 + 2] = (unsigned char)(((p >> bs) & bm) * 255 / bm);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
  XDestroyImage(im);
  return 0;
}

// Watches the whole screen for the given seconds, grabbing it as fast as the server
// answers: "change MS LIT" for every grab that differs from the one before (MS since
// the start, LIT the number of pixels that are not black), and "quiet N MS" once the screen has
// stood still for QUIET ms after a change (MS: that change), with the still frame
// written to PREFIX-N.ppm. Ends with "grabs N".
int WatchChanges(Display* d, int seconds, int quietMs, const std::string& prefix) {
  Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  const long t0 = Millis();
  std::vector<char> prev;
  long lastChange = -1;
  bool saved = true;
  int still = 0, grabs = 0;
  while (Millis() - t0 < seconds * 1000L) {
    XImage* im = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!im) return 3;
    const long t = Millis() - t0;
    ++grabs;
    const size_t size = size_t(im->bytes_per_line) * size_t(im->height);
    if (prev.size() != size || std::memcmp(prev.data(), im->data, size) != 0) {
      const unsigned long mask = im->red_mask | im->green_mask | im->blue_mask;
      long lit = 0;
      for (int y = 0; y < im->height; ++y)
        for (int x = 0; x < im->width; ++x)
          if (im->bits_per_pixel == 32
                  ? (reinterpret_cast<const uint32_t*>(im->data + size_t(y) * im->bytes_per_line)[x] & mask)
                  : (XGetPixel(im, x, y) & mask))
            ++lit;
      prev.assign(im->data, im->data + size);
      std::printf("change %ld %ld\n", t, lit);
      lastChange = t;
      saved = false;
    } else if (!saved && t - lastChange >= quietMs) {
      ++still;
      Screenshot(d, (prefix + "-" + std::to_string(still) + ".ppm").c_str());
      std::printf("quiet %d %ld\n", still, lastChange);
      saved = true;
    }
    std::fflush(stdout);
    XDestroyImage(im);
  }
  std::printf("grabs %d\n", grabs);
  return 0;
}

// A window of another program: mapped at the given place, it counts the key presses
// and button presses it receives for the given seconds, printing both counts at each
// one and at the end.
// Before it counts, it takes the input focus, so keys would reach it unless some
// other client holds the keyboard.
int WatchInput(Display* d, int seconds, int x, int y) {
  Window root = DefaultRootWindow(d);
  XSetWindowAttributes attrs{};
  attrs.background_pixel = WhitePixel(d, DefaultScreen(d));
  attrs.event_mask = KeyPressMask | ButtonPressMask | ExposureMask;
  Window w = XCreateWindow(d, root, x, y, 120, 90, 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWBackPixel | CWEventMask, &attrs);
  XStoreName(d, w, "xprobe-watch");
  XMapRaised(d, w);
  XSync(d, False);
  for (int i = 0; i < 50; ++i) {  // until the window manager has mapped it
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    if (a.map_state == IsViewable) break;
    usleep(20000);
  }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  std::printf("watching\n");
  std::fflush(stdout);
  int keys = 0, clicks = 0;
  const long end = Millis() + seconds * 1000L;
  while (Millis() < end) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != KeyPress && e.type != ButtonPress) continue;
      ++(e.type == KeyPress ? keys : clicks);
      // As they come, for a test that ends the watch early.
      std::printf("keys %d clicks %d\n", keys, clicks);
      std::fflush(stdout);
    }
    usleep(10000);
  }
  std::printf("keys %d clicks %d\n", keys, clicks);
  return 0;
}

// A check of two colours, 40 pixels a square.
void FillChecks(Display* d, Window w, int width, int height, unsigned long a, unsigned long b) {
  GC gc = XCreateGC(d, w, 0, nullptr);
  for (int y = 0; y < height; y += 40)
    for (int x = 0; x < width; x += 40) {
      XSetForeground(d, gc, ((x + y) / 40) % 2 ? a : b);
      XFillRectangle(d, w, gc, x, y, 40, 40);
    }
  XFreeGC(d, gc);
}

// A window of another program, unmanaged (no window manager frames or moves it),
// drawn in a check of two colours. Prints its id, then lives until killed, which
// destroys the window.
int PatternWindow(Display* d, int x, int y, int w, int h, unsigned long a, unsigned long b,
                  const char* name) {
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  attrs.event_mask = ExposureMask;
  attrs.background_pixel = a;
  Window win = XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), 0,
                             CopyFromParent, InputOutput, CopyFromParent,
                             CWOverrideRedirect | CWEventMask | CWBackPixel, &attrs);
  XStoreName(d, win, name);
  XMapRaised(d, win);
  XSync(d, False);
  std::printf("0x%lx\n", win);
  std::fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == Expose && e.xexpose.count == 0) FillChecks(d, win, w, h, a, b);
  }
}

// A window of another program for the saver to draw into, as a screen-saver host
// makes one: mapped at the given place and size in magenta, so that any of it the
// saver leaves undrawn shows; unmanaged, as a screen-saver host's own window is (no
// frame of the window manager's around it to change beside the picture, and no
// placement of its own). Prints its id, then lives until killed, which destroys the
// window.
int HostWindow(Display* d, int x, int y, int w, int h) {
  return PatternWindow(d, x, y, w, h, 0xff00ff, 0xff00ff, "xprobe-host");
}

// "The desktop" for the lock tests: over the whole screen, mapped before the saver,
// in pure green and pure blue, colours no picture of the tests has.
int DesktopWindow(Display* d) {
  const Screen* sc = DefaultScreenOfDisplay(d);
  return PatternWindow(d, 0, 0, sc->width, sc->height, 0x00ff00, 0x0000ff, "xprobe-desktop");
}

// Pixels of the desktop: any with a green or blue channel above a sixth of full
// (the tests' pictures are pure red, covers and changes black). Red: pixels of the
// slideshow's pure red picture.
struct Counts {
  long desktop = 0, red = 0;
};
// watch-desktop-exact: only the desktop's own two colours count, so that a window
// drawn over the covers (the password check's grey) is not taken for the desktop.
bool gExactDesktop = false;
Counts CountPixels(XImage* im) {
  Counts c;
  const int rs = __builtin_ctzl(im->red_mask), gs = __builtin_ctzl(im->green_mask),
            bs = __builtin_ctzl(im->blue_mask);
  const unsigned long rm = im->red_mask >> rs, gm = im->green_mask >> gs, bm = im->blue_mask >> bs;
  for (int y = 0; y < im->height; ++y)
    for (int x = 0; x < im->width; ++x) {
      const unsigned long p = XGetPixel(im, x, y);
      const unsigned long r = ((p >> rs) & rm) * 255 / rm, g = ((p >> gs) & gm) * 255 / gm,
                          b = ((p >> bs) & bm) * 255 / bm;
      if (gExactDesktop) {
        if (r < 16 && ((g > 240 && b < 16) || (g < 16 && b > 240))) ++c.desktop;
        else if (r > 200 && g < 16 && b < 16) ++c.red;
      } else if (g > 42 || b > 42) ++c.desktop;
      else if (r > 200) ++c.red;
    }
  return c;
}

// Screenshots every INTERVAL_MS for MS (one at least): "sample MS DESKTOP RED"
// for each, then
// "worst DESKTOP" and "samples N". The first frame with the most desktop pixels is
// written to PREFIX-worst.ppm, the last to PREFIX-last.ppm.
int WatchDesktop(Display* d, int ms, int intervalMs, const std::string& prefix) {
  Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  const long t0 = Millis();
  long worst = -1;
  int n = 0;
  do {
    const long due = t0 + long(n) * intervalMs;
    while (Millis() < due) usleep(1000);
    XImage* im = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!im) return 3;
    const long t = Millis() - t0;
    const Counts c = CountPixels(im);
    XDestroyImage(im);
    ++n;
    std::printf("sample %ld %ld %ld\n", t, c.desktop, c.red);
    std::fflush(stdout);
    if (c.desktop > worst) {
      worst = c.desktop;
      Screenshot(d, (prefix + "-worst.ppm").c_str());
    }
  } while (Millis() - t0 + intervalMs <= ms);
  Screenshot(d, (prefix + "-last.ppm").c_str());
  std::printf("worst %ld\nsamples %d\n", worst, n);
  return 0;
}

// A mark in the stream of window events others watch: an override-redirect window of
// 1x1 at -10,-10 (no window manager frames it), made, mapped and destroyed.
int Mark(Display* d) {
  XSetWindowAttributes attrs{};
  attrs.override_redirect = True;
  Window w = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect, &attrs);
  XMapWindow(d, w);
  XDestroyWindow(d, w);
  XSync(d, False);
  return 0;
}

// The title of the client window that keys typed now go to: the focus window, or the
// window beneath the pointer when that lies inside the focus window (the root, or
// PointerRoot), up to its client window. Fails when that is no client window.
int Focused(Display* d) {
  Window focus;
  int revert;
  XGetInputFocus(d, &focus, &revert);
  const Window root = DefaultRootWindow(d);
  if (focus == None) return 1;
  Window r, child = root, under = root;
  int rx, ry, wx, wy;
  unsigned mask;
  while (XQueryPointer(d, under, &r, &child, &rx, &ry, &wx, &wy, &mask) && child != None) under = child;
  if (focus == PointerRoot) focus = root;
  for (Window w = under; w != None;) {  // is the pointer's window inside the focus?
    if (w == focus) {
      focus = under;
      break;
    }
    Window parent, *kids = nullptr;
    unsigned n = 0;
    if (w == root || !XQueryTree(d, w, &r, &parent, &kids, &n)) break;
    if (kids) XFree(kids);
    w = parent;
  }
  if (focus == root) return 1;
  const std::vector<Window> clients = Clients(d);
  for (Window w = focus; w != None && w != root;) {
    for (Window c : clients)
      if (c == w) {
        std::printf("%s\n", NameOf(d, w).c_str());
        return 0;
      }
    Window parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &r, &parent, &kids, &n)) break;
    if (kids) XFree(kids);
    w = parent;
  }
  return 1;
}

// Milliseconds of the wall clock, as the shell's `date +%s%3N` reads it.
long WallMillis() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000;
}

// The child processes of pid, from /proc.
std::vector<long> ChildrenOf(long pid) {
  std::vector<long> out;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
  std::ifstream in(tasks);
  long c;
  while (in >> c) out.push_back(c);
  return out;
}

// The Damage and X-Resource extensions, loaded when there (the probe links neither).
struct DamageNotify {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Drawable drawable;
  XID damage;
  int level;
  Bool more;
  Time timestamp;
  XRectangle area, geometry;
};
struct ResClientIdMask {
  XID client;
  unsigned int mask;
};
struct ResClientIdValue {
  ResClientIdMask asked;
  long length;
  void* value;
};
// The process of the client that made window w (X-Resource), or -1.
long WindowPid(Display* d, Window w) {
  static void* lib = dlopen("libXRes.so.1", RTLD_NOW);
  if (!lib) return -1;
  using Query = Status (*)(Display*, long, ResClientIdMask*, long*, ResClientIdValue**);
  using Pid = pid_t (*)(ResClientIdValue*);
  using Destroy = void (*)(long, ResClientIdValue*);
  auto query = reinterpret_cast<Query>(dlsym(lib, "XResQueryClientIds"));
  auto pidOf = reinterpret_cast<Pid>(dlsym(lib, "XResGetClientPid"));
  auto destroy = reinterpret_cast<Destroy>(dlsym(lib, "XResClientIdsDestroy"));
  if (!query || !pidOf || !destroy) return -1;
  ResClientIdMask wanted{w, 2};  // XRES_CLIENT_ID_PID_MASK
  long n = 0;
  ResClientIdValue* values = nullptr;
  if (query(d, 1, &wanted, &n, &values) != Success) return -1;
  long pid = -1;
  for (long i = 0; i < n; ++i)
    if (pidOf(&values[i]) > 0) pid = pidOf(&values[i]);
  destroy(n, values);
  return pid;
}

// Sends SIGNAL to the slideshow CHILD_PID of the guard GUARD_PID and times its
// replacement from that moment, for up to MS: "process MS PID" when the guard has a
// new child, "window MS ID PID" when a window not the dead one's is mapped inside COVER
// (PID: its client's process, -1 when the server cannot tell), "picture MS RED" at the first
// drawing into the cover after that which leaves the window showing the slideshow's
// pure red picture (RED: its pixels). Every line counts from the signal; "killed MS"
// (the wall clock then, as `date +%s%3N`) comes first. Fails when the picture does
// not come back in time. The drawing is seen through the Damage extension on the
// cover, which reports drawing into its inferiors too: a window mapped over the dead
// slideshow's last frame shows that frame until it draws.
int WatchBack(Display* d, long guard, long old, int sig, Window cover, int ms) {
  using DamageQuery = Bool (*)(Display*, int*, int*);
  using DamageCreate = XID (*)(Display*, Drawable, int);
  void* lib = dlopen("libXdamage.so.1", RTLD_NOW);
  auto query = lib ? reinterpret_cast<DamageQuery>(dlsym(lib, "XDamageQueryExtension")) : nullptr;
  auto create = lib ? reinterpret_cast<DamageCreate>(dlsym(lib, "XDamageCreate")) : nullptr;
  int damageEvent = 0, damageError = 0;
  if (!query || !create || !query(d, &damageEvent, &damageError)) {
    std::fprintf(stderr, "xprobe: no Damage extension\n");
    return 3;
  }
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  create(d, cover, 0);  // XDamageReportRawRectangles: every drawing
  XSelectInput(d, cover, SubstructureNotifyMask);
  XSync(d, False);
  const long t0 = Millis();
  std::printf("killed %ld\n", WallMillis());
  kill(pid_t(old), sig);
  long pid = -1;
  Window win = None;
  bool drawn = false;
  while (Millis() - t0 < ms) {
    if (pid < 0)
      for (long c : ChildrenOf(guard))
        if (c != old) {
          pid = c;
          std::printf("process %ld %ld\n", Millis() - t0, pid);
        }
    bool damaged = false;
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == damageEvent) damaged = true;  // XDamageNotify
      if (e.type == MapNotify && win == None) {
        // Not the dead slideshow's: a window of its may still be mapped as it goes.
        const long owner = WindowPid(d, e.xmap.window);
        if (owner != old) {
          win = e.xmap.window;
          std::printf("window %ld 0x%lx %ld\n", Millis() - t0, win, owner);
        }
      }
    }
    if (win != None && damaged) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, win, &a) && a.map_state == IsViewable) {
        XImage* im = XGetImage(d, win, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (im) {
          const Counts c = CountPixels(im);
          XDestroyImage(im);
          if (c.red > 0) {
            std::printf("picture %ld %ld\n", Millis() - t0, c.red);
            drawn = true;
            break;
          }
        }
      }
    }
    std::fflush(stdout);
    usleep(2000);
  }
  std::fflush(stdout);
  return drawn ? 0 : 1;
}

void ClientMessage32(Display* d, Window to, Window about, const char* type, long l0, long l1 = 0,
                     long l2 = 0) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = about;
  e.xclient.message_type = XInternAtom(d, type, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  const long mask =
      to == DefaultRootWindow(d) ? SubstructureRedirectMask | SubstructureNotifyMask : NoEventMask;
  XSendEvent(d, to, False, mask, &e);
}

// What another client may do to a window, as window managers and pagers do it or
// any program could. Errors (the window gone meanwhile) are ignored.
int Act(Display* d, const std::string& action, Window w, const char* arg) {
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Window root = DefaultRootWindow(d);
  if (action == "delete") {
    ClientMessage32(d, w, w, "WM_PROTOCOLS", long(XInternAtom(d, "WM_DELETE_WINDOW", False)),
                    CurrentTime);
  } else if (action == "close") {  // a pager's or wmctrl -c's request to the window manager
    ClientMessage32(d, root, w, "_NET_CLOSE_WINDOW", CurrentTime, 2);
  } else if (action == "unmap") {
    XUnmapWindow(d, w);
  } else if (action == "destroy") {
    XDestroyWindow(d, w);
  } else if (action == "minimise") {
    XIconifyWindow(d, w, DefaultScreen(d));
  } else if (action == "to-desktop") {  // to desktop ARG (from 0)
    ClientMessage32(d, root, w, "_NET_WM_DESKTOP", arg ? std::atol(arg) : 1, 2);
  } else if (action == "show-desktop") {
    ClientMessage32(d, root, root, "_NET_SHOWING_DESKTOP", 1);
  } else if (action == "activate") {  // a pager's request: source indication 2
    ClientMessage32(d, root, w, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
  } else if (action == "raise") {
    XRaiseWindow(d, w);
  } else if (action == "lower") {
    XLowerWindow(d, w);
  } else if (action == "move") {
    XMoveResizeWindow(d, w, 100, 100, 200, 150);
  } else if (action == "reparent" && arg) {  // into window ARG
    XReparentWindow(d, w, Window(std::strtoul(arg, nullptr, 0)), 10, 10);
  } else {
    return Usage();
  }
  XSync(d, False);
  return 0;
}

// A stand-in slideshow that floods its guard, given as the guard's --slideshow
// (through a script: xprobe flood-slideshow MODE SECONDS "$@"). burst: fills its
// socket once with a 4 MiB send buffer of signs of life, then gives one every 500 ms;
// messages: a message note every 10 ms, never waiting for an answer. Ends after
// SECONDS, or when the guard's end is gone.
int FloodSlideshow(const std::string& mode, int seconds, int argc, char** argv) {
  int fd = -1;
  for (int i = 0; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--guarded") == 0) fd = std::atoi(argv[i + 1]);
  if (fd < 0) return 2;
  const long end = Millis() + seconds * 1000L;
  // False once the guard's end is gone; a full socket only loses the note.
  auto send = [fd](const std::string& s) {
    const ssize_t n = ::send(fd, s.data(), s.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return n >= 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  };
  if (mode == "burst") {
    int size = 4 << 20;
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) != 0)
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    std::fprintf(stderr, "flood-slideshow: filling its socket\n");
    std::string block;
    while (block.size() < 65536) block += "alive\n";
    size_t sent = 0;
    for (;;) {
      const ssize_t n = ::send(fd, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    std::fprintf(stderr, "flood-slideshow: %zu bytes sent at once\n", sent);
    while (Millis() < end && send("alive\n")) usleep(500000);
  } else if (mode == "messages") {
    std::fprintf(stderr, "flood-slideshow: a message every 10 ms\n");
    for (long i = 0; Millis() < end && send("message flood " + std::to_string(i) + "\n"); ++i) usleep(10000);
  } else {
    return 2;
  }
  return 0;
}

// The lock's covers as another client finds them: unmanaged windows named as the
// program names them, on the root of every screen.
std::vector<Window> LockCovers(Display* d) {
  std::vector<Window> out;
  for (int s = 0; s < ScreenCount(d); ++s) {
    Window root = RootWindow(d, s), r, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, root, &r, &parent, &kids, &n)) continue;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, kids[i], &a) || !a.override_redirect) continue;
      const std::string name = NameOf(d, kids[i]);
      if (name == "Brightfolio" || name == "Brightfolio cover") out.push_back(kids[i]);
    }
    if (kids) XFree(kids);
  }
  return out;
}

Window FindNamed(Display* d, const char* title) {
  for (Window w : Clients(d))
    if (NameOf(d, w) == title) return w;
  return None;
}

// A window of the attacker's in the desktop's colours, so that every pixel of it that
// shows counts as desktop.
Window AttackWindow(Display* d, Window parent, int x, int y, int w, int h, bool unmanaged) {
  XSetWindowAttributes attrs{};
  attrs.override_redirect = unmanaged;
  attrs.background_pixel = 0x00ff00;
  Window win = XCreateWindow(d, parent, x, y, unsigned(w), unsigned(h), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
  XStoreName(d, win, "xprobe-attack");
  return win;
}

void SleepMs(long ms) {
  if (ms > 0) usleep(useconds_t(ms * 1000));
}

// Attacks on the lock from another client, each COUNT times INTERVAL_MS apart, the
// client then staying LINGER_MS (its windows with it). Prints "attacks N" and, for
// the grab, "won M" (foreign grabs that succeeded).
//   shape-hole: a 200x300 hole cut in every cover's bounding shape
//   shape-empty: every cover's bounding shape made empty
//   child: a window of its own made inside each cover and mapped
//   reparent: a window of its own put into each cover
//   unmap-grab: every cover unmapped and the keyboard grabbed at once
//   unmap-focus: every cover unmapped and the focus given to WINDOW (a title)
//   hold-keyboard: the keyboard grabbed, held while the client lingers
//   send-keys: the keys of WINDOW's text (arg 6) sent to the focused Qt window as
//     SendEvent key presses, then Return
int Attack(Display* d, const std::string& kind, int count, int intervalMs, int lingerMs, const char* arg,
           const char* text) {
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  int attacks = 0, won = 0;
  std::vector<Window> mine;
  for (int i = 0; i < count; ++i) {
    const std::vector<Window> covers = LockCovers(d);
    if (kind == "shape-hole" || kind == "shape-empty") {
      for (Window c : covers) {
        if (kind == "shape-hole") {
          XRectangle hole{100, 100, 200, 300};
          XShapeCombineRectangles(d, c, ShapeBounding, 0, 0, &hole, 1, ShapeSubtract, Unsorted);
        } else {
          XShapeCombineRectangles(d, c, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        }
      }
    } else if (kind == "child" || kind == "reparent") {
      for (Window c : covers) {
        Window w = AttackWindow(d, kind == "child" ? c : DefaultRootWindow(d), kind == "child" ? 100 : 0,
                                kind == "child" ? 100 : 0, 300, 200, true);
        XMapWindow(d, w);
        if (kind == "reparent") XReparentWindow(d, w, c, 100, 100);
        XMapRaised(d, w);
        mine.push_back(w);
      }
    } else if (kind == "unmap-grab") {
      for (Window c : covers) XUnmapWindow(d, c);
      if (XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
          GrabSuccess) {
        ++won;
        XUngrabKeyboard(d, CurrentTime);
      }
    } else if (kind == "unmap-focus") {
      for (Window c : covers) XUnmapWindow(d, c);
      Window to = arg ? FindNamed(d, arg) : None;
      XSetInputFocus(d, to ? to : PointerRoot, RevertToPointerRoot, CurrentTime);
    } else if (kind == "hold-keyboard") {  // taken now, held until the client ends
      if (XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
          GrabSuccess)
        ++won;
    } else if (kind == "send-keys") {
      Window to = arg ? FindNamed(d, arg) : None;
      if (to == None) {
        Window focus;
        int revert;
        XGetInputFocus(d, &focus, &revert);
        to = focus;
      }
      std::string keys = text ? text : "";
      for (size_t k = 0; k <= keys.size(); ++k) {
        const KeySym sym = k < keys.size() ? KeySym(keys[k]) : XK_Return;
        XKeyEvent e{};
        e.display = d;
        e.window = to;
        e.root = DefaultRootWindow(d);
        e.subwindow = None;
        e.time = CurrentTime;
        e.same_screen = True;
        e.keycode = XKeysymToKeycode(d, sym);
        for (int type : {KeyPress, KeyRelease}) {
          e.type = type;
          XSendEvent(d, to, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                     reinterpret_cast<XEvent*>(&e));
        }
      }
    } else {
      return Usage();
    }
    XSync(d, False);
    ++attacks;
    SleepMs(intervalMs);
  }
  std::printf("attacks %d\nwon %d\n", attacks, won);
  std::fflush(stdout);
  SleepMs(lingerMs);
  return 0;
}

// A window of the attacker's over the whole screen, raised (raise) or mapped raised,
// painted and unmapped (map) every PERIOD_US for MS. Prints "rounds N".
int Loop(Display* d, const std::string& kind, long periodUs, long ms) {
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Screen* sc = DefaultScreenOfDisplay(d);
  Window w = AttackWindow(d, DefaultRootWindow(d), 0, 0, sc->width, sc->height, true);
  GC gc = XCreateGC(d, w, 0, nullptr);
  XSetForeground(d, gc, 0x0000ff);
  if (kind == "raise") XMapRaised(d, w);
  XSync(d, False);
  const long end = Millis() + ms;
  long rounds = 0;
  while (Millis() < end) {
    if (kind == "raise") {
      XRaiseWindow(d, w);
    } else {
      XMapRaised(d, w);
      XFillRectangle(d, w, gc, 0, 0, unsigned(sc->width / 2), unsigned(sc->height));
    }
    XSync(d, False);
    if (periodUs > 0) usleep(useconds_t(periodUs));
    if (kind == "map") {
      XUnmapWindow(d, w);
      XSync(d, False);
    }
    ++rounds;
  }
  std::printf("rounds %ld\n", rounds);
  return 0;
}

// As Esetroot-style tools set a wallpaper: a root-sized pixmap (the left half one
// colour, the right half the other, 24-bit true colour) kept on the server when this
// client ends, named in _XROOTPMAP_ID and ESETROOT_PMAP_ID, the root's background.
int RootPicture(Display* d, unsigned long left, unsigned long right) {
  const int s = DefaultScreen(d);
  const Window root = RootWindow(d, s);
  const int w = DisplayWidth(d, s), h = DisplayHeight(d, s);
  const Pixmap pm = XCreatePixmap(d, root, unsigned(w), unsigned(h), unsigned(DefaultDepth(d, s)));
  GC gc = XCreateGC(d, pm, 0, nullptr);
  XSetForeground(d, gc, left);
  XFillRectangle(d, pm, gc, 0, 0, unsigned(w / 2), unsigned(h));
  XSetForeground(d, gc, right);
  XFillRectangle(d, pm, gc, w / 2, 0, unsigned(w - w / 2), unsigned(h));
  XFreeGC(d, gc);
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
    XChangeProperty(d, root, XInternAtom(d, name, False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pm), 1);
  XSetWindowBackgroundPixmap(d, root, pm);
  XClearWindow(d, root);
  XSetCloseDownMode(d, RetainPermanent);
  XSync(d, False);
  std::printf("0x%lx\n", pm);
  return 0;
}

}  // namespace

// The colours (rrggbb) of single pixels of the root, each read alone: a screenshot of
// a 4K pair of monitors is too slow to take in a loop.
int Pixels(Display* d, int n, char** xy) {
  const Window root = DefaultRootWindow(d);
  for (int i = 0; i + 1 < n; i += 2) {
    XImage* im = XGetImage(d, root, std::atoi(xy[i]), std::atoi(xy[i + 1]), 1, 1, AllPlanes, ZPixmap);
    if (!im) {
      std::printf("none ");
      continue;
    }
    std::printf("%06lx ", XGetPixel(im, 0, 0) & 0xffffff);
    XDestroyImage(im);
  }
  std::printf("\n");
  return 0;
}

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
  else if (cmd == "cursor-name") r = CursorName(d);
  else if (cmd == "keyboard-grabbable") r = Grabbable(d, true);
  else if (cmd == "pointer-grabbable") r = Grabbable(d, false);
  else if (cmd == "mapped-windows") r = MappedWindows(d);
  else if (cmd == "allowed-actions" && argc > 2) r = AllowedActions(d, argv[2]);
  else if (cmd == "screenshot" && argc > 2) r = Screenshot(d, argv[2]);
  else if (cmd == "watch-input" && argc > 4)
    r = WatchInput(d, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
  else if (cmd == "watch-changes" && argc > 4)
    r = WatchChanges(d, std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  else if (cmd == "host-window" && argc > 5)
    r = HostWindow(d, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  else if (cmd == "desktop-window") r = DesktopWindow(d);
  else if (cmd == "overlay" && argc > 5)
    r = PatternWindow(d, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                      std::atoi(argv[5]), 0x00ffff, 0x00ff00, "xprobe-overlay");
  else if (cmd == "watch-desktop" && argc > 4)
    r = WatchDesktop(d, std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  else if (cmd == "focused") r = Focused(d);
  else if (cmd == "mark") r = Mark(d);
  else if (cmd == "watch-back" && argc > 6)
    r = WatchBack(d, std::atol(argv[2]), std::atol(argv[3]), std::atoi(argv[4]),
                  Window(std::strtoul(argv[5], nullptr, 0)), std::atoi(argv[6]));
  else if (cmd == "act" && argc > 3)
    r = Act(d, argv[2], Window(std::strtoul(argv[3], nullptr, 0)), argc > 4 ? argv[4] : nullptr);
  else if (cmd == "flood-slideshow" && argc > 3)
    r = FloodSlideshow(argv[2], std::atoi(argv[3]), argc - 4, argv + 4);
  else if (cmd == "attack" && argc > 5)
    r = Attack(d, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
               argc > 6 ? argv[6] : nullptr, argc > 7 ? argv[7] : nullptr);
  else if (cmd == "loop" && argc > 4)
    r = Loop(d, argv[2], std::atol(argv[3]), std::atol(argv[4]));
  else if (cmd == "root-picture" && argc > 3)
    r = RootPicture(d, std::strtoul(argv[2], nullptr, 16), std::strtoul(argv[3], nullptr, 16));
  else if (cmd == "watch-desktop-exact" && argc > 4) {
    gExactDesktop = true;
    r = WatchDesktop(d, std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
  }
  else if (cmd == "pixels" && argc > 3) r = Pixels(d, argc - 2, argv + 2);
  else r = Usage();
  XCloseDisplay(d);
  return r;
}
