#include "qt/desktop/qt_wallpaper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// What the desktop showed before the program first set its wallpaper, one group per
// route, in a file of the settings folder that only the user may read: clearing gives
// it back. A group is kept until a wallpaper is set while the desktop shows something
// else than the program's own, which is then what the user chose meanwhile.
class Kept {
 public:
  explicit Kept(const QString& folder) : folder_(folder) {
    if (folder_.isEmpty()) return;
    if (!folder_.endsWith('/')) folder_ += '/';
    QFile f(Path(kFile));
    if (f.open(QIODevice::ReadOnly)) all_ = QJsonDocument::fromJson(f.readAll()).object();
  }
  bool Usable() const { return !folder_.isEmpty(); }
  QString Path(const char* name) const { return folder_ + QLatin1String(name); }
  QJsonObject Group(const char* route) const { return all_.value(QLatin1String(route)).toObject(); }
  void Put(const char* route, const QJsonObject& group) {
    if (!Usable()) return;
    all_.insert(QLatin1String(route), group);
    const QByteArray text = QJsonDocument(all_).toJson();
    WriteOwnerOnly(Path(kFile), text);
  }

  // Written whole under another name and renamed over the old file: a crash leaves
  // the old or the new one.
  static bool WriteOwnerOnly(const QString& path, const QByteArray& bytes) {
    const QByteArray final = QFile::encodeName(path);
    const QByteArray temp = final + ".new";
    ::unlink(temp.constData());
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
      if (n <= 0) break;
      done += n;
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.constData(), final.constData()) != 0) {
      ::unlink(temp.constData());
      return false;
    }
    return true;
  }

  static constexpr const char* kFile = "tovan_desktop.json";
  static constexpr const char* kPicture = "tovan_desktop.png";

 private:
  QString folder_;
  QJsonObject all_;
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
                   int limitMs, Kept& kept) {
  Helpers run(limitMs);
  const QString gsettings = Helper("gsettings");
  auto set = [&](const char* key, const QString& value) {
    run.Run(gsettings, {"set", sc.schema, key, value});
  };
  QStringList keys{"picture-options", sc.pictureKey};
  if (sc.darkKey) keys << sc.darkKey;
  QString picture = file;
  if (!file.isEmpty() && sc.pictureIsUri)
    picture = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
  if (file.isEmpty()) {
    // The keys as they were, in GVariant text as gsettings gave them; the placement
    // first, so that the picture is never shown the wrong way.
    const QJsonObject was = kept.Group(sc.schema);
    if (!was.value(sc.pictureKey).toString().isEmpty()) {
      for (const QString& key : keys)
        if (const QString v = was.value(key).toString(); !v.isEmpty()) set(key.toLatin1(), v);
      return;
    }
  } else if (kept.Usable()) {
    QJsonObject now;
    for (const QString& key : keys) {
      const QString v = QString::fromUtf8(run.Run(gsettings, {"get", sc.schema, key}, true)).trimmed();
      if (!v.isEmpty()) now.insert(key, v);
    }
    const QString shown = now.value(sc.pictureKey).toString();
    if (!shown.isEmpty() && shown != VariantText(picture)) kept.Put(sc.schema, now);
  }
  // The placement first, so that the new picture is never shown the old way.
  if (!file.isEmpty()) set("picture-options", VariantText(options));
  set(sc.pictureKey, VariantText(picture));
  if (sc.darkKey) set(sc.darkKey, VariantText(picture));
  if (file.isEmpty()) set("picture-options", VariantText(options));
}

QByteArray PlasmaScript(Helpers& run, const QString& script, bool wantOutput = false) {
  QStringList args{"--session", "--type=method_call", "--dest=org.kde.plasmashell", "/PlasmaShell",
                   "org.kde.PlasmaShell.evaluateScript", "string:" + script};
  if (wantOutput) args.insert(0, "--print-reply=literal");
  return run.Run(Helper("dbus-send"), args, wantOutput);
}

// A text as a script's string literal.
QString ScriptText(const QString& s) {
  const QByteArray json = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Plasma's own command sets the picture; its placement and the plain colour that
// stands for "none" are settings of the shell's desktops, set through its script call.
// What the first desktop showed is what all of them get back.
void SetOnPlasma(const QString& file, bool tiled, int limitMs, Kept& kept) {
  Helpers run(limitMs);
  const char* group = "plasma";
  const QString image = "ds[i].currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];";
  if (file.isEmpty()) {
    const QJsonObject was = kept.Group(group);
    const QString plugin = was.value("plugin").toString();
    if (!plugin.isEmpty()) {
      QString script = "var ds = desktops(); for (var i = 0; i < ds.length; ++i) { ds[i].wallpaperPlugin = " +
                       ScriptText(plugin) + ";";
      if (plugin == QLatin1String("org.kde.image"))
        script += image + " ds[i].writeConfig('Image', " + ScriptText(was.value("image").toString()) +
                  "); ds[i].writeConfig('FillMode', " + ScriptText(was.value("fill").toString()) + ");";
      PlasmaScript(run, script + " }");
      return;
    }
    PlasmaScript(run,
                 "var ds = desktops(); for (var i = 0; i < ds.length; ++i) "
                 "ds[i].wallpaperPlugin = 'org.kde.color';");
    return;
  }
  // Tab-separated: the plugin, the picture and its placement.
  const QString shown = !kept.Usable() ? QString() : QString::fromUtf8(PlasmaScript(
      run,
      "var ds = desktops(); if (ds.length) { var i = 0; " + image +
          " print(ds[i].wallpaperPlugin + '\\t' + ds[i].readConfig('Image') + '\\t' + "
          "ds[i].readConfig('FillMode')); }",
      true)).trimmed();
  const QStringList parts = shown.split('\t');
  if (parts.size() == 3 && !parts[0].isEmpty()) {
    const bool ours = parts[0] == QLatin1String("org.kde.image") &&
                      (parts[1] == file || parts[1] == QUrl::fromLocalFile(file).toString());
    if (!ours) kept.Put(group, QJsonObject{{"plugin", parts[0]}, {"image", parts[1]}, {"fill", parts[2]}});
  }
  run.Run(Helper("plasma-apply-wallpaperimage"), {file});
  PlasmaScript(run, QString("var ds = desktops(); for (var i = 0; i < ds.length; ++i) {"
                            " ds[i].currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];"
                            " ds[i].writeConfig('FillMode', %1); }")
                        .arg(tiled ? kPlasmaTile : kPlasmaCentre));
}

// Xfce keeps one picture per monitor and workspace; every one of them changes. Before
// xfdesktop has run there are none yet, and the first workspace of each screen gets one.
void SetOnXfce(const QString& file, bool tiled, int limitMs, Kept& kept) {
  Helpers run(limitMs);
  const QString query = Helper("xfconf-query");
  const char* group = "xfce4-desktop";
  auto put = [&](const QString& property, const char* type, const QString& value) {
    run.Run(query, {"-c", group, "-p", property, "-n", "-t", type, "-s", value});
  };
  if (file.isEmpty()) {
    const QJsonObject was = kept.Group(group);
    if (!was.isEmpty()) {
      for (auto it = was.begin(); it != was.end(); ++it)
        put(it.key(), it.key().endsWith("/image-style") ? "int" : "string", it.value().toString());
      return;
    }
  }
  const QStringList listed =
      QString::fromUtf8(run.Run(query, {"-c", group, "-l"}, true)).split('\n');
  QStringList bases;
  for (const QString& line : listed)
    if (line.trimmed().endsWith("/last-image"))
      bases << line.trimmed().chopped(int(QStringLiteral("last-image").size()));
  if (!file.isEmpty() && !bases.isEmpty() && kept.Usable()) {
    QJsonObject now;
    bool ours = false;
    for (const QString& base : bases)
      for (const char* key : {"last-image", "image-style"}) {
        const QString v = QString::fromUtf8(run.Run(query, {"-c", group, "-p", base + key}, true)).trimmed();
        if (v.isEmpty()) continue;
        now.insert(base + key, v);
        if (QLatin1String(key) == QLatin1String("last-image") && v == file) ours = true;
      }
    if (!ours && !now.isEmpty()) kept.Put(group, now);
  }
  if (bases.isEmpty())
    for (QScreen* s : QGuiApplication::screens())
      bases << "/backdrop/screen0/monitor" + s->name() + "/workspace0/";
  // 0 none, 1 centred, 2 tiled.
  const QString style = file.isEmpty() ? "0" : tiled ? "2" : "1";
  for (const QString& base : bases) {
    if (!file.isEmpty()) put(base + "last-image", "string", file);
    put(base + "image-style", "int", style);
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

// Whether the point lies under no window shown on the root.
bool Uncovered(const std::vector<QRect>& windows, int x, int y) {
  for (const QRect& w : windows)
    if (w.contains(x, y)) return false;
  return true;
}

// The root's own background where no window covers it, when it is one colour all over:
// a colour set with xsetroot -solid or by the display manager. Empty for a pattern or
// when windows cover every point looked at.
QString RootColour(Display* d, int screen, Window root) {
  Window parent = None, top = None;
  Window* children = nullptr;
  unsigned n = 0;
  std::vector<QRect> windows;
  if (XQueryTree(d, root, &top, &parent, &children, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.c_class == InputOnly)
        continue;
      const int b = a.border_width;
      windows.push_back(QRect(a.x, a.y, a.width + 2 * b, a.height + 2 * b));
    }
    if (children) XFree(children);
  }
  const int W = DisplayWidth(d, screen), H = DisplayHeight(d, screen);
  constexpr int kSteps = 16;
  bool seen = false;
  unsigned long pixel = 0;
  for (int i = 0; i < kSteps; ++i)
    for (int j = 0; j < kSteps; ++j) {
      const int x = (W - 1) * i / (kSteps - 1), y = (H - 1) * j / (kSteps - 1);
      if (!Uncovered(windows, x, y)) continue;
      XImage* img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
      if (!img) continue;
      const unsigned long p = XGetPixel(img, 0, 0);
      XDestroyImage(img);
      if (seen && p != pixel) return {};
      seen = true;
      pixel = p;
    }
  if (!seen) return {};
  XColor c{};
  c.pixel = pixel;
  XQueryColor(d, DefaultColormap(d, screen), &c);
  return QColor(c.red >> 8, c.green >> 8, c.blue >> 8).name();
}

// The pixels of a pixmap another program named as the root's picture; null when it is
// gone or of another depth than the root.
QImage PixmapPicture(Display* d, int screen, Pixmap pm) {
  Window r = None;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (!XGetGeometry(d, pm, &r, &x, &y, &w, &h, &border, &depth) || w == 0 || h == 0 ||
      depth != unsigned(DefaultDepth(d, screen)))
    return {};
  XImage* img = XGetImage(d, pm, 0, 0, w, h, AllPlanes, ZPixmap);
  if (!img) return {};
  Visual* v = DefaultVisual(d, screen);
  QImage out(int(w), int(h), QImage::Format_RGB32);
  if (!out.isNull() && v->c_class == TrueColor) {
    auto channel = [](unsigned long p, unsigned long mask) -> int {
      if (!mask) return 0;
      const int shift = __builtin_ctzl(mask), bits = __builtin_popcountl(mask);
      const unsigned long value = (p & mask) >> shift;
      return bits >= 8 ? int(value >> (bits - 8)) : int(value * 255 / ((1ul << bits) - 1));
    };
    for (int yy = 0; yy < int(h); ++yy) {
      auto* row = reinterpret_cast<QRgb*>(out.scanLine(yy));
      for (int xx = 0; xx < int(w); ++xx) {
        const unsigned long p = XGetPixel(img, xx, yy);
        row[xx] = qRgb(channel(p, v->red_mask), channel(p, v->green_mask), channel(p, v->blue_mask));
      }
    }
  } else {
    out = QImage();
  }
  XDestroyImage(img);
  return out;
}

// Before the program's first picture: the root's picture that another program named,
// or its colour. Nothing is kept while the root shows the program's own pixmap. Read
// while the server is held; written (the picture as PNG) once it is let go.
struct RootKeeping {
  bool keep = false;
  QImage picture;
  QString colour;
};

RootKeeping ReadRoot(Display* d, int screen, Window root, const Kept& kept) {
  RootKeeping k;
  if (!kept.Usable()) return k;
  const Pixmap shown = PixmapProperty(d, root, XInternAtom(d, "_XROOTPMAP_ID", False));
  if (shown != None && kept.Group("xroot").value("ours").toString() == QString::number(qulonglong(shown)))
    return k;
  k.keep = true;
  if (shown != None) k.picture = PixmapPicture(d, screen, shown);
  else k.colour = RootColour(d, screen, root);
  return k;
}

void KeepRoot(const RootKeeping& k, Kept& kept) {
  if (!k.keep) return;
  QJsonObject now{{"ours", kept.Group("xroot").value("ours")}};
  // What cannot be told is forgotten: an older colour is no longer what was shown.
  if (!k.picture.isNull()) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (k.picture.save(&buffer, "PNG") && Kept::WriteOwnerOnly(kept.Path(Kept::kPicture), png))
      now.insert("picture", QLatin1String(Kept::kPicture));
  } else if (!k.colour.isEmpty()) {
    now.insert("colour", k.colour);
  }
  kept.Put("xroot", now);
}

// Paints the root: the file centred or tiled, or with no file what was kept (the
// colour, or the picture from the top left corner as its program drew it), or black.
void PaintRoot(const QString& file, bool tiled, Kept& kept) {
  QImage picture;
  QColor fill = Qt::black;
  bool whole = false;  // the kept picture, not centred
  if (!file.isEmpty()) {
    picture = QImage(file).convertToFormat(QImage::Format_RGB32);
    if (picture.isNull()) return;  // not a picture: the wallpaper stays as it was
  } else {
    const QJsonObject was = kept.Group("xroot");
    if (const QString colour = was.value("colour").toString(); QColor::isValidColorName(colour)) {
      fill = QColor::fromString(colour);
    } else if (was.contains("picture")) {
      picture = QImage(kept.Path(Kept::kPicture)).convertToFormat(QImage::Format_RGB32);
      whole = !picture.isNull();
    }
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
  RootKeeping keeping;
  if (!file.isEmpty()) keeping = ReadRoot(d, screen, root, kept);
  FreeRetainedBackground(d, root);
  XSync(d, False);
  // No picture is a black one: a compositing window manager draws the desktop from
  // the pixmap the properties name, and without one it draws a colour of its own
  // (or leaves what windows showed there).
  const Pixmap pm = XCreatePixmap(d, root, unsigned(W), unsigned(H), depth);
  {
    GC gc = XCreateGC(d, pm, 0, nullptr);
    unsigned long fillPixel = BlackPixel(d, screen);
    if (fill != QColor(Qt::black)) {
      Visual* v = DefaultVisual(d, screen);
      if (v->c_class == TrueColor) {
        fillPixel = Channel(uint32_t(fill.red()), v->red_mask) | Channel(uint32_t(fill.green()), v->green_mask) |
                    Channel(uint32_t(fill.blue()), v->blue_mask);
      } else {
        XColor c{};
        c.red = ushort(fill.red() * 257), c.green = ushort(fill.green() * 257), c.blue = ushort(fill.blue() * 257);
        if (XAllocColor(d, DefaultColormap(d, screen), &c)) fillPixel = c.pixel;
      }
    }
    XSetForeground(d, gc, fillPixel);
    XFillRectangle(d, pm, gc, 0, 0, unsigned(W), unsigned(H));
    if (XImage* img = picture.isNull() ? nullptr : ToXImage(d, screen, picture)) {
      const int w = picture.width(), h = picture.height();
      if (whole) {
        XPutImage(d, pm, gc, img, 0, 0, 0, 0, unsigned(std::min(w, W)), unsigned(std::min(h, H)));
      } else if (tiled) {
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
  KeepRoot(keeping, kept);
  // The program's own pixmap from now on: a later picture keeps what was kept.
  if (kept.Usable()) {
    QJsonObject group = kept.Group("xroot");
    group.insert("ours", QString::number(qulonglong(pm)));
    kept.Put("xroot", group);
  }
}

void Request(const QString& file, bool tiled, int limitMs, const QString& keepFolder) {
  const char* options = file.isEmpty() ? "none" : tiled ? "wallpaper" : "centered";
  Kept kept(keepFolder);
  switch (QtWallpaper::Route()) {
    case WallpaperRoute::Gnome: return SetBySettings(kGnome, file, options, limitMs, kept);
    case WallpaperRoute::Cinnamon: return SetBySettings(kCinnamon, file, options, limitMs, kept);
    case WallpaperRoute::Mate: return SetBySettings(kMate, file, options, limitMs, kept);
    case WallpaperRoute::Plasma: return SetOnPlasma(file, tiled, limitMs, kept);
    case WallpaperRoute::Xfce: return SetOnXfce(file, tiled, limitMs, kept);
    case WallpaperRoute::XRoot: return PaintRoot(file, tiled, kept);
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
  Request(QString::fromStdString(bmpPath), tiled, timeLimitMs, QString::fromStdString(keepFolder_));
}

void QtWallpaper::Clear() { Request(QString(), false, timeLimitMs, QString::fromStdString(keepFolder_)); }

void QtWallpaper::KeepDesktopIn(const std::string& folder) { keepFolder_ = folder; }

}  // namespace bf::qt
