#include "qt/desktop/qt_wallpaper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

// After Qt: Xlib defines names Qt uses.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bf::qt {

namespace {

// The desktops that keep their wallpaper in GSettings: the schema, the key naming the
// picture (a URI, or for MATE a plain path) and whether a dark-style twin follows it.
struct SettingsSchema {
  const char* schema;
  const char* pictureKey;
  bool pictureIsUri;
  const char* darkKey;  // or null
};

constexpr SettingsSchema kGnome{"org.gnome.desktop.background", "picture-uri", true,
                                "picture-uri-dark"};
constexpr SettingsSchema kCinnamon{"org.cinnamon.desktop.background", "picture-uri", true,
                                   nullptr};
constexpr SettingsSchema kMate{"org.mate.background", "picture-filename", false, nullptr};

// Qt's Image.fillMode values, which Plasma's image wallpaper stores as FillMode.
constexpr int kPlasmaTile = 3, kPlasmaCentre = 6;

QStringList DesktopNames() {
  return qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(':', Qt::SkipEmptyParts);
}

bool AnyOf(const QStringList& names, std::initializer_list<const char*> wanted) {
  for (const QString& n : names)
    for (const char* w : wanted)
      if (n == QLatin1String(w)) return true;
  return false;
}

QString Helper(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// A process of this user with that name (as /proc/PID/comm gives it) is running.
bool OwnProcessRuns(const QString& name) {
  const uid_t me = getuid();
  const QStringList pids = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& pid : pids) {
    bool numeric = false;
    pid.toInt(&numeric);
    if (!numeric) continue;
    const QString dir = "/proc/" + pid;
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || st.st_uid != me) continue;
    QFile comm(dir + "/comm");
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toLatin1()) return true;
  }
  return false;
}

// Helper programs of one request, all within one time limit.
class Helpers {
 public:
  explicit Helpers(int limitMs) : deadline_(limitMs) {}

  // Runs program (a full path) with args; its output when asked for and it finished.
  QByteArray Run(const QString& program, const QStringList& args, bool wantOutput = false) {
    const int left = int(deadline_.remainingTime());
    if (program.isEmpty() || left <= 0) return {};
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    if (!wantOutput) p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(left)) return {};
    if (!p.waitForFinished(std::max(1, int(deadline_.remainingTime())))) {
      p.kill();
      p.waitForFinished(1000);
      return {};
    }
    return wantOutput ? p.readAllStandardOutput() : QByteArray();
  }

 private:
  QDeadlineTimer deadline_;
};

// A text as GVariant text: single quotes, with backslash and quote escaped, so that
// gsettings reads the exact string whatever the path holds.
QString VariantText(const QString& s) {
  QString out = "'";
  for (QChar c : s) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

void SetBySettings(const SettingsSchema& sc, const QString& file, const char* options,
                   int limitMs) {
  Helpers run(limitMs);
  const QString gsettings = Helper("gsettings");
  auto set = [&](const char* key, const QString& value) {
    run.Run(gsettings, {"set", sc.schema, key, VariantText(value)});
  };
  QString picture = file;
  if (!file.isEmpty() && sc.pictureIsUri)
    picture = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
  // The placement first, so that the new picture is never shown the old way.
  if (!file.isEmpty()) set("picture-options", options);
  set(sc.pictureKey, picture);
  if (sc.darkKey) set(sc.darkKey, picture);
  if (file.isEmpty()) set("picture-options", options);
}

void PlasmaScript(Helpers& run, const QString& script) {
  run.Run(Helper("dbus-send"),
          {"--session", "--type=method_call", "--dest=org.kde.plasmashell", "/PlasmaShell",
           "org.kde.PlasmaShell.evaluateScript", "string:" + script});
}

// Plasma's own command sets the picture; its placement and the plain colour that
// stands for "none" are settings of the shell's desktops, set through its script call.
void SetOnPlasma(const QString& file, bool tiled, int limitMs) {
  Helpers run(limitMs);
  if (file.isEmpty()) {
    PlasmaScript(run,
                 "var ds = desktops(); for (var i = 0; i < ds.length; ++i) "
                 "ds[i].wallpaperPlugin = 'org.kde.color';");
    return;
  }
  run.Run(Helper("plasma-apply-wallpaperimage"), {file});
  PlasmaScript(run, QString("var ds = desktops(); for (var i = 0; i < ds.length; ++i) {"
                            " ds[i].currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
                            " ds[i].writeConfig('FillMode', %1); }")
                        .arg(tiled ? kPlasmaTile : kPlasmaCentre));
}

// Xfce keeps one picture per monitor and workspace; every one of them changes. Before
// xfdesktop has run there are none yet, and the first workspace of each screen gets one.
void SetOnXfce(const QString& file, bool tiled, int limitMs) {
  Helpers run(limitMs);
  const QString query = Helper("xfconf-query");
  const QStringList listed =
      QString::fromUtf8(run.Run(query, {"-c", "xfce4-desktop", "-l"}, true)).split('\n');
  QStringList bases;
  for (const QString& line : listed)
    if (line.trimmed().endsWith("/last-image"))
      bases << line.trimmed().chopped(int(QStringLiteral("last-image").size()));
  if (bases.isEmpty())
    for (QScreen* s : QGuiApplication::screens())
      bases << "/backdrop/screen0/monitor" + s->name() + "/workspace0/";
  // 0 none, 1 centred, 2 tiled.
  const QString style = file.isEmpty() ? "0" : tiled ? "2" : "1";
  for (const QString& base : bases) {
    if (!file.isEmpty())
      run.Run(query, {"-c", "xfce4-desktop", "-p", base + "last-image", "-n", "-t", "string", "-s",
                      file});
    run.Run(query, {"-c", "xfce4-desktop", "-p", base + "image-style", "-n", "-t", "int", "-s",
                    style});
  }
}

// --- The X root window ---------------------------------------------------------------

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The monitors' rectangles on the root window; the whole root when Qt cannot tell.
std::vector<QRect> Monitors(int rootW, int rootH) {
  std::vector<QRect> out;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry();
    const qreal r = s->devicePixelRatio();
    out.push_back(QRect(QPoint(int(g.x() * r), int(g.y() * r)), QSize(int(g.width() * r),
                                                                         int(g.height() * r))));
  }
  if (out.empty()) out.push_back(QRect(0, 0, rootW, rootH));
  return out;
}

// One colour channel of 8 bits into a visual's mask of any width.
unsigned long Channel(uint32_t c8, unsigned long mask) {
  if (!mask) return 0;
  const int shift = __builtin_ctzl(mask);
  const int bits = __builtin_popcountl(mask);
  unsigned long v = bits <= 8 ? c8 >> (8 - bits) : (c8 << (bits - 8)) | (c8 >> (16 - bits));
  return (v << shift) & mask;
}

// The picture as an image of the root's visual; null on a visual without true colour,
// where the root stays black.
XImage* ToXImage(Display* d, int screen, const QImage& src) {
  Visual* v = DefaultVisual(d, screen);
  if (v->c_class != TrueColor) return nullptr;
  XImage* img = XCreateImage(d, v, unsigned(DefaultDepth(d, screen)), ZPixmap, 0, nullptr,
                             unsigned(src.width()), unsigned(src.height()), 32, 0);
  if (!img) return nullptr;
  img->data = static_cast<char*>(std::malloc(size_t(img->bytes_per_line) * size_t(src.height())));
  if (!img->data) {
    XDestroyImage(img);
    return nullptr;
  }
  // The usual visual holds pixels as the picture does: whole rows at once.
  const bool same = img->bits_per_pixel == 32 && v->red_mask == 0xff0000 &&
                    v->green_mask == 0xff00 && v->blue_mask == 0xff &&
                    img->byte_order == (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst);
  for (int y = 0; y < src.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    if (same) {
      std::memcpy(img->data + size_t(y) * size_t(img->bytes_per_line), row,
                  size_t(src.width()) * sizeof(QRgb));
      continue;
    }
    for (int x = 0; x < src.width(); ++x) {
      const QRgb c = row[x];
      XPutPixel(img, x, y,
                Channel(uint32_t(qRed(c)), v->red_mask) | Channel(uint32_t(qGreen(c)), v->green_mask) |
                    Channel(uint32_t(qBlue(c)), v->blue_mask));
    }
  }
  return img;
}

Pixmap PixmapProperty(Display* d, Window root, Atom prop) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  Pixmap p = None;
  if (XGetWindowProperty(d, root, prop, 0, 1, False, AnyPropertyType, &type, &format, &items,
                         &after, &data) == Success &&
      data && format == 32 && items == 1)
    p = Pixmap(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return p;
}

// Frees what the last root painter left on the server for its background, by the
// two conventions in use: Esetroot's (both properties name the same pixmap) and
// xsetroot's (_XSETROOT_ID). A pixmap only one property names belongs to a program
// that may still run, and stays.
void FreeRetainedBackground(Display* d, Window root) {
  const Atom xroot = XInternAtom(d, "_XROOTPMAP_ID", False);
  const Atom esetroot = XInternAtom(d, "ESETROOT_PMAP_ID", False);
  const Atom xsetroot = XInternAtom(d, "_XSETROOT_ID", False);
  const Pixmap old = PixmapProperty(d, root, xroot);
  if (old != None && old == PixmapProperty(d, root, esetroot)) XKillClient(d, old);
  if (const Pixmap s = PixmapProperty(d, root, xsetroot); s != None && s != old)
    XKillClient(d, s);
  XDeleteProperty(d, root, xroot);
  XDeleteProperty(d, root, esetroot);
  XDeleteProperty(d, root, xsetroot);
}

// A connection of its own to Qt's X server: closing it in RetainPermanent mode keeps
// the pixmap it made. Null unless Qt runs on X.
Display* OpenOwnConnection() {
  if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->display()) return nullptr;
  return XOpenDisplay(DisplayString(x11->display()));
}

void PaintRoot(const QString& file, bool tiled) {
  QImage picture;
  if (!file.isEmpty()) {
    picture = QImage(file).convertToFormat(QImage::Format_RGB32);
    if (picture.isNull()) return;  // not a picture: the wallpaper stays as it was
  }
  Display* d = OpenOwnConnection();
  if (!d) return;
  auto* previous = XSetErrorHandler(IgnoreXError);
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  const int W = DisplayWidth(d, screen), H = DisplayHeight(d, screen);
  const unsigned depth = unsigned(DefaultDepth(d, screen));

  // Nobody may read the properties half-changed. The old background goes first: a
  // stale name in the properties can then never point at this connection's pixmap.
  XGrabServer(d);
  FreeRetainedBackground(d, root);
  XSync(d, False);
  // No picture is a black one: a compositing window manager draws the desktop from
  // the pixmap the properties name, and without one it draws a colour of its own
  // (or leaves what windows showed there).
  const Pixmap pm = XCreatePixmap(d, root, unsigned(W), unsigned(H), depth);
  {
    GC gc = XCreateGC(d, pm, 0, nullptr);
    XSetForeground(d, gc, BlackPixel(d, screen));
    XFillRectangle(d, pm, gc, 0, 0, unsigned(W), unsigned(H));
    if (XImage* img = picture.isNull() ? nullptr : ToXImage(d, screen, picture)) {
      const int w = picture.width(), h = picture.height();
      if (tiled) {
        const Pixmap tile = XCreatePixmap(d, root, unsigned(w), unsigned(h), depth);
        XPutImage(d, tile, gc, img, 0, 0, 0, 0, unsigned(w), unsigned(h));
        XSetTile(d, gc, tile);
        XSetFillStyle(d, gc, FillTiled);
        XFillRectangle(d, pm, gc, 0, 0, unsigned(W), unsigned(H));
        XFreePixmap(d, tile);
      } else {
        // Centred on every monitor, each copy kept to its own monitor.
        for (const QRect& m : Monitors(W, H)) {
          XRectangle clip{short(m.x()), short(m.y()), ushort(m.width()), ushort(m.height())};
          XSetClipRectangles(d, gc, 0, 0, &clip, 1, Unsorted);
          XPutImage(d, pm, gc, img, 0, 0, m.x() + (m.width() - w) / 2,
                    m.y() + (m.height() - h) / 2, unsigned(w), unsigned(h));
        }
      }
      XDestroyImage(img);
    }
    XFreeGC(d, gc);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
      XChangeProperty(d, root, XInternAtom(d, name, False), XA_PIXMAP, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&pm), 1);
    XSetWindowBackgroundPixmap(d, root, pm);
  }
  XClearWindow(d, root);
  XUngrabServer(d);
  XSetCloseDownMode(d, RetainPermanent);
  XSync(d, False);
  XSetErrorHandler(previous);
  XCloseDisplay(d);
}

void Request(const QString& file, bool tiled, int limitMs) {
  const char* options = file.isEmpty() ? "none" : tiled ? "wallpaper" : "centered";
  switch (QtWallpaper::Route()) {
    case WallpaperRoute::Gnome: return SetBySettings(kGnome, file, options, limitMs);
    case WallpaperRoute::Cinnamon: return SetBySettings(kCinnamon, file, options, limitMs);
    case WallpaperRoute::Mate: return SetBySettings(kMate, file, options, limitMs);
    case WallpaperRoute::Plasma: return SetOnPlasma(file, tiled, limitMs);
    case WallpaperRoute::Xfce: return SetOnXfce(file, tiled, limitMs);
    case WallpaperRoute::XRoot: return PaintRoot(file, tiled);
  }
}

}  // namespace

WallpaperRoute QtWallpaper::Route() {
  const QStringList names = DesktopNames();
  const bool gsettings = !Helper("gsettings").isEmpty();
  for (const QString& n : names)
    if (gsettings && n.startsWith("gnome")) return WallpaperRoute::Gnome;
  if (gsettings && AnyOf(names, {"unity", "budgie", "budgie-desktop", "pantheon"}))
    return WallpaperRoute::Gnome;
  if (gsettings && AnyOf(names, {"x-cinnamon", "cinnamon"})) return WallpaperRoute::Cinnamon;
  if (gsettings && AnyOf(names, {"mate"})) return WallpaperRoute::Mate;
  if (AnyOf(names, {"kde"}) && !Helper("plasma-apply-wallpaperimage").isEmpty())
    return WallpaperRoute::Plasma;
  if (AnyOf(names, {"xfce"}) && !Helper("xfconf-query").isEmpty() && OwnProcessRuns("xfconfd"))
    return WallpaperRoute::Xfce;
  return WallpaperRoute::XRoot;
}

void QtWallpaper::Set(const std::string& bmpPath, bool tiled) {
  if (bmpPath.empty()) return Clear();
  Request(QString::fromStdString(bmpPath), tiled, timeLimitMs);
}

void QtWallpaper::Clear() { Request(QString(), false, timeLimitMs); }

}  // namespace bf::qt
