#include "qt/lock/x11_lock_screen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qt/lock/key_text.h"
#include "qt/lock/qt_covers.h"
#include "qt/lock/slideshow_child.h"
#include "qt/lock/x11_heads.h"
#include "qt/qt_display.h"

// After Qt: Xlib defines names Qt uses.
#include <X11/Xlib.h>
#include <xcb/res.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace bf::qt {

namespace {

constexpr uint32_t kCoverEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                  XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                  XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
constexpr uint16_t kGrabbedPointerEvents =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
constexpr uint32_t kGrabbedDeviceEvents = XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS |
                                          XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE |
                                          XCB_INPUT_XI_EVENT_MASK_MOTION;
// While another client holds the grab we lost, how often to ask for it again.
constexpr int kRegrabMs = 20;

template <class Reply>
struct Freed {
  Reply* r;
  ~Freed() { std::free(r); }
  Reply* operator->() const { return r; }
  explicit operator bool() const { return r != nullptr; }
};

void SetText(xcb_connection_t* c, uint32_t w, xcb_atom_t property, const std::string& text) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, XCB_ATOM_STRING, 8,
                      uint32_t(text.size()), text.data());
}

// What a key press types as a text box would take it (key_text), and whether it is
// Enter; nothing with Control or Alt held.
CoverKey TypedBy(xcb_connection_t* c, const xcb_key_press_event_t& e) {
  if (!c || (e.state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1))) return {};
  Freed<xcb_get_keyboard_mapping_reply_t> map{
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, e.detail, 1), nullptr)};
  if (!map) return {};
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.r);
  const int n = xcb_get_keyboard_mapping_keysyms_length(map.r);
  const uint32_t sym = KeysymOf(std::vector<uint32_t>(syms, syms + std::max(n, 0)), e.state);
  return {TypedText(sym), IsEnter(sym)};
}

// Requests on other clients' windows, which may be gone by the time they arrive: an
// error then is expected, and not worth a word.
void Quietly(xcb_connection_t* c, xcb_void_cookie_t cookie) { xcb_discard_reply(c, cookie.sequence); }

// The process of the client that made window, or 0 when the server cannot tell.
pid_t OwnerPid(xcb_connection_t* c, uint32_t window) {
  const xcb_res_client_id_spec_t asked{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  Freed<xcb_res_query_client_ids_reply_t> r{
      xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &asked), nullptr)};
  if (!r) return 0;
  // The server answers with the kinds of id asked for, here the process id alone.
  for (auto it = xcb_res_query_client_ids_ids_iterator(r.r); it.rem; xcb_res_client_id_value_next(&it))
    if (xcb_res_client_id_value_value_length(it.data) >= 1)
      return pid_t(*xcb_res_client_id_value_value(it.data));
  return 0;
}

// Context menus grab the keyboard and pointer for themselves and let both go when they
// close, the guard's grab with them: the guard's windows have none.
class NoMenus : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::ContextMenu; }
};

}  // namespace

X11LockScreen::X11LockScreen(GrabHolder& grab) : grab_(grab) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11) c_ = x11->connection();
  if (c_) {
    int screen = x11->display() ? XDefaultScreen(x11->display()) : 0;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (; it.rem && screen > 0; --screen) xcb_screen_next(&it);
    if (it.rem) {
      root_ = it.data->root;
      black_ = it.data->black_pixel;
    }
  }
  // Qt takes the pointer through XInput 2, and a window of the same client takes a
  // grab over from another only in the same protocol: the covers grab the pointer
  // that way too, where the server has it.
  if (c_) {
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c_, &xcb_input_id);
    if (xi && xi->present) xiOpcode_ = xi->major_opcode;
    const xcb_query_extension_reply_t* sh = xcb_get_extension_data(c_, &xcb_shape_id);
    if (sh && sh->present) {
      shape_ = true;
      shapeEvent_ = sh->first_event;
    }
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c_, &xcb_res_id);
    res_ = res && res->present;
    if (!res_)
      std::fprintf(stderr,
                   "brightfolio-guard: the X server cannot tell which program made a window (no "
                   "X-Resource extension): every window in the covers goes, the slideshow's too\n");
  }
  restack_.setSingleShot(true);
  restack_.setInterval(0);
  QObject::connect(&restack_, &QTimer::timeout, [this] { Restack(); });
  rebuild_.setSingleShot(true);
  rebuild_.setInterval(0);
  QObject::connect(&rebuild_, &QTimer::timeout, [this] { Rebuild(); });
  regrab_.setInterval(kRegrabMs);
  QObject::connect(&regrab_, &QTimer::timeout, [this] {
    if (!covered_ || TakeAgain()) regrab_.stop();
  });
  grab_.takeBase = [this] { return Grab(); };
  refocus_.setSingleShot(true);
  refocus_.setInterval(0);
  QObject::connect(&refocus_, &QTimer::timeout, [this] { Refocus(); });
}

void X11LockScreen::Activate(QWindow* w) {
  // Qt works a window's shortcuts (its mnemonics) only while it is the active one,
  // and the grab on the root tells Qt nothing of that: the window the input goes to is
  // made the active one at once, and given the focus.
  if (!w || !w->handle() || QGuiApplication::focusWindow() == w) return;
  xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, uint32_t(w->winId()), XCB_CURRENT_TIME);
  xcb_flush(c_);
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->windowHandle() == w) {
      QApplication::setActiveWindow(top);
      break;
    }
}

void X11LockScreen::Refocus() {
  if (!covered_ || !grab_.Held()) return;
  Freed<xcb_get_input_focus_reply_t> f{xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)};
  if (!f || Find(f->focus) || OwnQtWindow(f->focus)) return;
  QWindow* w = InputWindow();
  const CoverWindow* p = Primary();
  const uint32_t to = w ? uint32_t(w->winId()) : p ? p->id : 0;
  if (to) xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, to, XCB_CURRENT_TIME);
  xcb_flush(c_);
}

X11LockScreen::~X11LockScreen() {
  Uncover();
  grab_.takeBase = nullptr;
}

void X11LockScreen::Cover() {
  if (!c_ || !root_ || covered_) return;
  covered_ = true;
  // The pointer, invisible: a one-pixel shape with nothing in its mask.
  const uint32_t pixmap = xcb_generate_id(c_), gc = xcb_generate_id(c_);
  xcb_create_pixmap(c_, 1, pixmap, root_, 1, 1);
  const uint32_t zero = 0;
  xcb_create_gc(c_, gc, pixmap, XCB_GC_FOREGROUND, &zero);
  const xcb_rectangle_t all{0, 0, 1, 1};
  xcb_poly_fill_rectangle(c_, pixmap, gc, 1, &all);
  blank_ = xcb_generate_id(c_);
  xcb_create_cursor(c_, blank_, pixmap, pixmap, 0, 0, 0, 0, 0, 0, 0, 0);
  xcb_free_gc(c_, gc);
  xcb_free_pixmap(c_, pixmap);
  // Every window mapped, moved or raised on the screen is heard of, in addition to
  // what Qt listens for on the root.
  if (Freed<xcb_get_window_attributes_reply_t> a{
          xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, root_), nullptr)})
    rootMaskBefore_ = a->your_event_mask;
  // The root's own size too: the covers follow it at once, before Qt has heard of new
  // monitors.
  const uint32_t mask =
      rootMaskBefore_ | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
  QCoreApplication::instance()->installNativeEventFilter(this);
  menus_ = new NoMenus;
  QCoreApplication::instance()->installEventFilter(menus_);
  // A window of the process that takes the grab takes it on the root, where it stays.
  grab_.route = [this](QWindow* w) {
    const bool ok = Grab(false);
    if (ok) Activate(w);
    return ok;
  };
  for (auto signal : {&QGuiApplication::screenAdded, &QGuiApplication::screenRemoved,
                      &QGuiApplication::primaryScreenChanged})
    connections_.push_back(QObject::connect(qGuiApp, signal, &rebuild_, [this] { rebuild_.start(); }));
  Rebuild();
  CoverOtherScreens();
}

void X11LockScreen::CoverOtherScreens() {
  int index = 0;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c_)); it.rem; xcb_screen_next(&it), ++index) {
    const xcb_screen_t* sc = it.data;
    if (sc->root == root_) continue;
    OtherScreen o{sc->root, sc->black_pixel, 0};
    if (Freed<xcb_get_window_attributes_reply_t> a{
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, o.root), nullptr)})
      o.maskBefore = a->your_event_mask;
    const uint32_t mask =
        o.maskBefore | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, o.root, XCB_CW_EVENT_MASK, &mask);
    others_.push_back(o);
    const QRect area(0, 0, sc->width_in_pixels, sc->height_in_pixels);
    covers_.push_back({Make(area, false, o.root, o.black), area, false, o.root});
  }
  xcb_flush(c_);
}

void X11LockScreen::Uncover() {
  if (!covered_) return;
  covered_ = false;
  regrab_.stop();
  restack_.stop();
  rebuild_.stop();
  for (auto& conn : connections_) QObject::disconnect(conn);
  connections_.clear();
  for (auto& conn : screenConnections_) QObject::disconnect(conn);
  screenConnections_.clear();
  QCoreApplication::instance()->removeNativeEventFilter(this);
  QCoreApplication::instance()->removeEventFilter(menus_);
  delete menus_;
  menus_ = nullptr;
  wanted_ = false;
  grab_.route = nullptr;
  if (grab_.Held()) Ungrab();
  grab_.baseHolds = false;
  grab_.window = nullptr;
  for (const CoverWindow& cv : covers_) xcb_destroy_window(c_, cv.id);
  covers_.clear();
  slideshowWindows_.clear();
  for (const OtherScreen& o : others_) xcb_change_window_attributes(c_, o.root, XCB_CW_EVENT_MASK, &o.maskBefore);
  others_.clear();
  xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &rootMaskBefore_);
  xcb_free_cursor(c_, blank_);
  blank_ = 0;
  xcb_flush(c_);
}

uint32_t X11LockScreen::SlideshowParent() {
  const CoverWindow* p = Primary();
  return p ? p->id : 0;
}

std::vector<LockMonitor> X11LockScreen::Monitors() {
  std::vector<LockMonitor> list;
  const CoverWindow* p = Primary();
  if (!p) return list;
  list.push_back({p->id, 0, 0});
  // In the server's order; a monitor that overlaps another (a mirror) has no cover of
  // its own and no slideshow.
  const QScreen* first = QGuiApplication::primaryScreen();
  std::vector<QRect> areas;
  for (const QScreen* sc : QGuiApplication::screens()) {
    if (sc == first) continue;
    const QRect g = sc->geometry();
    areas.emplace_back(g.topLeft(), QSize(ToDevicePx(g.width(), sc->devicePixelRatio()),
                                          ToDevicePx(g.height(), sc->devicePixelRatio())));
  }
  // Heads only Xinerama tells apart are covered as the rest of the screen is, one
  // cover each where they lie side by side.
  if (const std::vector<QRect> heads = XineramaHeads(c_); heads.size() > areas.size() + 1) {
    areas.clear();
    for (const QRect& h : heads)
      if (h != p->area) areas.push_back(h);
  }
  for (const QRect& area : areas) {
    for (const CoverWindow& cv : covers_)
      if (!cv.primary && cv.root == root_ && cv.area == area &&
          std::none_of(list.begin(), list.end(), [&](const LockMonitor& m) { return m.window == cv.id; }))
        list.push_back({cv.id, double(area.x() - p->area.x()), double(area.y() - p->area.y())});
  }
  return list;
}

std::optional<PointerAt> X11LockScreen::Pointer() {
  const uint32_t w = SlideshowParent();
  if (!w) return std::nullopt;
  Freed<xcb_query_pointer_reply_t> p{xcb_query_pointer_reply(c_, xcb_query_pointer(c_, w), nullptr)};
  if (!p || !p->same_screen) return std::nullopt;
  return PointerAt{double(p->win_x), double(p->win_y)};
}

std::vector<uint16_t> X11LockScreen::MasterPointers() {
  std::vector<uint16_t> ids;
  if (!xiOpcode_) return ids;
  Freed<xcb_input_xi_query_device_reply_t> r{xcb_input_xi_query_device_reply(
      c_, xcb_input_xi_query_device(c_, XCB_INPUT_DEVICE_ALL_MASTER), nullptr)};
  if (!r) return ids;
  for (auto it = xcb_input_xi_query_device_infos_iterator(r.r); it.rem; xcb_input_xi_device_info_next(&it))
    if (it.data->type == XCB_INPUT_DEVICE_TYPE_MASTER_POINTER) ids.push_back(it.data->deviceid);
  return ids;
}

bool X11LockScreen::Grab(bool focus) {
  if (!covered_ || !root_) return false;
  wanted_ = true;
  const uint32_t cursor = hidden_ ? blank_ : uint32_t(XCB_NONE);
  // Focus decides nothing while the root holds the keyboard; a password window keeps
  // its own (Qt works a window's shortcuts only while it has it).
  if (const CoverWindow* p = Primary(); p && focus && !InputWindow())
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, p->id, XCB_CURRENT_TIME);
  auto kc = xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  Freed<xcb_grab_keyboard_reply_t> k{xcb_grab_keyboard_reply(c_, kc, nullptr)};
  bool ok = k && k->status == XCB_GRAB_STATUS_SUCCESS;
  const std::vector<uint16_t> pointers = MasterPointers();
  for (uint16_t id : pointers) {
    auto pc = xcb_input_xi_grab_device(c_, root_, XCB_CURRENT_TIME, cursor, id, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                       XCB_INPUT_GRAB_MODE_22_ASYNC, 0, 1, &kGrabbedDeviceEvents);
    Freed<xcb_input_xi_grab_device_reply_t> p{xcb_input_xi_grab_device_reply(c_, pc, nullptr)};
    ok = ok && p && p->status == XCB_GRAB_STATUS_SUCCESS;
  }
  if (pointers.empty()) {
    auto pc = xcb_grab_pointer(c_, 0, root_, kGrabbedPointerEvents, XCB_GRAB_MODE_ASYNC,
                               XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor, XCB_CURRENT_TIME);
    Freed<xcb_grab_pointer_reply_t> p{xcb_grab_pointer_reply(c_, pc, nullptr)};
    ok = ok && p && p->status == XCB_GRAB_STATUS_SUCCESS;
  }
  // Refused: another client holds it; asked for again until it lets go.
  if (!ok && !regrab_.isActive()) regrab_.start();
  return ok;
}

void X11LockScreen::Ungrab() {
  wanted_ = false;
  regrab_.stop();
  xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
  for (uint16_t id : MasterPointers()) xcb_input_xi_ungrab_device(c_, XCB_CURRENT_TIME, id);
  xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
  xcb_flush(c_);
}

void X11LockScreen::SetPointerHidden(bool hidden) {
  hidden_ = hidden;
  if (!covered_) return;
  const uint32_t cursor = hidden ? blank_ : XCB_NONE;
  for (const CoverWindow& cv : covers_) xcb_change_window_attributes(c_, cv.id, XCB_CW_CURSOR, &cursor);
  // The grab's own pointer shows wherever the pointer is: taken again with the new one.
  if (grab_.baseHolds) Grab();
  xcb_flush(c_);
}

std::vector<QRect> X11LockScreen::Areas(QRect& primary) const {
  // In device pixels, as X has them: a Qt screen keeps its native top left corner
  // and divides its size by the scale.
  auto device = [](const QScreen* sc) {
    const QRect g = sc->geometry();
    const double r = sc->devicePixelRatio();
    return QRect(g.topLeft(), QSize(ToDevicePx(g.width(), r), ToDevicePx(g.height(), r)));
  };
  QRect whole;
  if (Freed<xcb_get_geometry_reply_t> g{xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr)})
    whole = QRect(0, 0, g->width, g->height);
  const QScreen* first = QGuiApplication::primaryScreen();
  primary = first ? device(first) : whole;
  std::vector<QRect> areas{primary};
  std::vector<QRect> cut{primary};
  for (const QScreen* sc : QGuiApplication::screens()) {
    if (sc == first) continue;
    const QRect g = device(sc);
    for (const QRect& part : Uncovered(g, cut)) areas.push_back(part);
    cut.push_back(g);
  }
  for (const QRect& part : Uncovered(whole, cut)) areas.push_back(part);
  return areas;
}

void X11LockScreen::Rebuild() {
  if (!covered_) return;
  // A monitor that changes its mode without the root changing its size.
  for (auto& conn : screenConnections_) QObject::disconnect(conn);
  screenConnections_.clear();
  for (QScreen* sc : QGuiApplication::screens())
    screenConnections_.push_back(
        QObject::connect(sc, &QScreen::geometryChanged, &rebuild_, [this] { rebuild_.start(); }));
  QRect primary;
  const std::vector<QRect> areas = Areas(primary);
  // The primary cover stays the same window (the slideshow draws in it) at the
  // primary monitor's place; the others are made anew where they are to stand.
  bool havePrimary = false;
  std::vector<CoverWindow> kept;
  for (CoverWindow& cv : covers_) {
    if (cv.root != root_) {
      kept.push_back(cv);
    } else if (cv.primary) {
      havePrimary = true;
      cv.area = primary;
      const uint32_t g[] = {uint32_t(primary.x()), uint32_t(primary.y()), uint32_t(primary.width()),
                            uint32_t(primary.height())};
      xcb_configure_window(c_, cv.id,
                           XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                               XCB_CONFIG_WINDOW_HEIGHT,
                           g);
      kept.push_back(cv);
    } else if (std::find(areas.begin() + 1, areas.end(), cv.area) != areas.end()) {
      kept.push_back(cv);
    } else {
      xcb_destroy_window(c_, cv.id);
    }
  }
  covers_ = std::move(kept);
  if (!havePrimary) covers_.insert(covers_.begin(), {Make(primary, true), primary, true, root_});
  for (size_t i = 1; i < areas.size(); ++i) {
    const bool there = std::any_of(covers_.begin(), covers_.end(), [&](const CoverWindow& cv) {
      return !cv.primary && cv.root == root_ && cv.area == areas[i];
    });
    if (!there) covers_.push_back({Make(areas[i], false), areas[i], false, root_});
  }
  xcb_flush(c_);
  LaterRestack();
  MonitorsChanged();
}

void X11LockScreen::MonitorsChanged() {
  // Later: the guard starts and ends processes, not from inside the covers' own work.
  QMetaObject::invokeMethod(
      &restack_, [this] { if (covered_ && onMonitorsChanged) onMonitorsChanged(); }, Qt::QueuedConnection);
}

uint32_t X11LockScreen::Make(const QRect& area, bool primary, uint32_t root, uint32_t black) {
  if (!root) {
    root = root_;
    black = black_;
  }
  const uint32_t id = xcb_generate_id(c_);
  const uint32_t values[] = {black, 1, kCoverEvents, hidden_ ? blank_ : uint32_t(XCB_NONE)};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, root, int16_t(area.x()), int16_t(area.y()),
                    uint16_t(std::max(1, area.width())), uint16_t(std::max(1, area.height())), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR,
                    values);
  SetText(c_, id, XCB_ATOM_WM_NAME, primary ? "Brightfolio" : "Brightfolio cover");
  SetText(c_, id, XCB_ATOM_WM_CLASS, std::string("brightfolio\0Brightfolio\0", 24));
  if (shape_) xcb_shape_select_input(c_, id, 1);
  xcb_map_window(c_, id);
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(c_, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  return id;
}

X11LockScreen::CoverWindow* X11LockScreen::Find(uint32_t window) {
  for (CoverWindow& cv : covers_)
    if (cv.id == window) return &cv;
  return nullptr;
}

QWindow* X11LockScreen::OwnQtWindow(uint32_t id) const {
  for (QWindow* w : QGuiApplication::allWindows())
    if (w->handle() && w->type() != Qt::ForeignWindow && uint32_t(w->winId()) == id) return w;
  return nullptr;
}

const X11LockScreen::CoverWindow* X11LockScreen::Primary() const {
  for (const CoverWindow& cv : covers_)
    if (cv.primary) return &cv;
  return nullptr;
}

void X11LockScreen::Pressed(uint32_t button) {
  // Buttons 4 to 7 are the wheel's turns and tilts.
  if (button >= 4 && button <= 7) {
    if (onWheel) onWheel();
  } else if (onClick) {
    onClick();
  }
}

void X11LockScreen::Moved(int rootX, int rootY) {
  const CoverWindow* p = Primary();
  const QRect primary = p ? p->area : QRect();
  if (onMove) onMove(rootX - primary.x(), rootY - primary.y());
}

void X11LockScreen::PutBack(CoverWindow& cv, bool reparent) {
  const uint32_t g[] = {uint32_t(cv.area.x()), uint32_t(cv.area.y()), uint32_t(cv.area.width()),
                        uint32_t(cv.area.height()), XCB_STACK_MODE_ABOVE};
  // Only when it is elsewhere: a reparent unmaps a mapped window first, which would
  // bring it here again.
  if (reparent) xcb_reparent_window(c_, cv.id, cv.root, int16_t(cv.area.x()), int16_t(cv.area.y()));
  xcb_map_window(c_, cv.id);
  xcb_configure_window(c_, cv.id,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                       g);
  Retake();
  LaterRestack();
}

void X11LockScreen::Replace(CoverWindow& cv) {
  const OtherScreen* o = nullptr;
  for (const OtherScreen& other : others_)
    if (other.root == cv.root) o = &other;
  cv.id = Make(cv.area, cv.primary, cv.root, o ? o->black : black_);
  Retake();
  LaterRestack();
  // The slideshow's window went with its cover: a new one is to draw in this one.
  if (cv.primary)
    QMetaObject::invokeMethod(
        &restack_, [this] { if (covered_ && onParentReplaced) onParentReplaced(); }, Qt::QueuedConnection);
  else
    MonitorsChanged();
}

bool X11LockScreen::TakeAgain() {
  if (!wanted_) return true;
  if (!grab_.Held()) return grab_.TakeBase();  // never had yet: another client holds it
  if (grab_.baseHolds) return Grab();
  // A password window another client destroyed can hold nothing: the cover takes it.
  return (grab_.window && grab_.Take(grab_.window)) || grab_.TakeBase();
}

void X11LockScreen::Retake() {
  // An unviewable grab window loses its grab: taken again now, or as soon as the
  // client that took it in between lets it go.
  if (!covered_) return;
  if (!TakeAgain()) regrab_.start();
  xcb_flush(c_);
}

bool X11LockScreen::Overlapped() {
  if (Overlapped(root_)) return true;
  for (const OtherScreen& o : others_)
    if (Overlapped(o.root)) return true;
  return false;
}

bool X11LockScreen::Overlapped(uint32_t root) {
  Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c_, xcb_query_tree(c_, root), nullptr)};
  if (!tree) return false;
  const xcb_window_t* kids = xcb_query_tree_children(tree.r);
  const int n = xcb_query_tree_children_length(tree.r);
  int lowest = n, highest = -1;
  for (int i = 0; i < n; ++i)
    if (Find(kids[i])) {
      lowest = std::min(lowest, i);
      highest = i;
    }
  if (highest < 0) return false;
  std::vector<xcb_get_window_attributes_cookie_t> asked;
  for (int i = lowest + 1; i < n; ++i) {
    if (Find(kids[i])) continue;
    if (const QWindow* w = OwnQtWindow(kids[i])) {
      // The process's own windows belong above every cover.
      if (w->isVisible() && i < highest) return true;
      continue;
    }
    asked.push_back(xcb_get_window_attributes(c_, kids[i]));
  }
  bool over = false;
  for (auto cookie : asked) {
    Freed<xcb_get_window_attributes_reply_t> a{xcb_get_window_attributes_reply(c_, cookie, nullptr)};
    if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) over = true;
  }
  return over;
}

void X11LockScreen::Restack() {
  if (!covered_ || !Overlapped()) return;
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  for (const CoverWindow& cv : covers_) xcb_configure_window(c_, cv.id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  // Then the process's own windows, in the order they stood among themselves.
  Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr)};
  if (tree) {
    const xcb_window_t* kids = xcb_query_tree_children(tree.r);
    for (int i = 0, n = xcb_query_tree_children_length(tree.r); i < n; ++i) {
      const QWindow* w = Find(kids[i]) ? nullptr : OwnQtWindow(kids[i]);
      if (w && w->isVisible())
        xcb_configure_window(c_, kids[i], XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
  }
  xcb_flush(c_);
}

bool X11LockScreen::IsRoot(uint32_t w) const {
  if (w == root_) return true;
  return std::any_of(others_.begin(), others_.end(), [w](const OtherScreen& o) { return o.root == w; });
}

void X11LockScreen::Under(uint32_t window, uint32_t root) {
  for (const CoverWindow& cv : covers_) {
    if (cv.root != root) continue;
    const uint32_t v[] = {cv.id, XCB_STACK_MODE_BELOW};
    Quietly(c_, xcb_configure_window_checked(c_, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, v));
    break;
  }
  xcb_flush(c_);
  // Under a window manager the request may go to it instead: the covers rise if need be.
  LaterRestack();
}

bool X11LockScreen::Watched(uint32_t window) const {
  return std::find(slideshowWindows_.begin(), slideshowWindows_.end(), window) != slideshowWindows_.end();
}

void X11LockScreen::Vet(uint32_t window) {
  if (Find(window) || Watched(window) || OwnQtWindow(window)) return;
  if (res_ && ChildSlideshow::Current() > 0 && ChildSlideshow::IsChild(OwnerPid(c_, window))) {
    // Its children are heard of too: nobody else may put a window into it either.
    slideshowWindows_.push_back(window);
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    Quietly(c_, xcb_change_window_attributes_checked(c_, window, XCB_CW_EVENT_MASK, &mask));
    xcb_flush(c_);
    return;
  }
  // Whatever it would show inside the lock (a fake password box, the desktop), it goes.
  Quietly(c_, xcb_unmap_window_checked(c_, window));
  Quietly(c_, xcb_destroy_window_checked(c_, window));
  xcb_flush(c_);
}

QWindow* X11LockScreen::InputWindow() const {
  QWindow* w = grab_.window;
  if (!w || !w->isVisible()) w = QGuiApplication::modalWindow();
  return w && w->isVisible() && w->handle() && w->type() != Qt::ForeignWindow ? w : nullptr;
}

bool X11LockScreen::Route(void* event) {
  auto* ev = static_cast<xcb_generic_event_t*>(event);
  // The grab reports everything on the root: to the process's window that takes the
  // input, in its own coordinates, or to the covers' rules. Returns true when eaten.
  QWindow* target = InputWindow();
  const uint32_t to = target ? uint32_t(target->winId()) : 0;
  auto place = [&](int16_t rootX, int16_t rootY, int16_t& x, int16_t& y) {
    Freed<xcb_translate_coordinates_reply_t> t{xcb_translate_coordinates_reply(
        c_, xcb_translate_coordinates(c_, root_, to, rootX, rootY), nullptr)};
    if (t) {
      x = t->dst_x;
      y = t->dst_y;
    }
  };
  switch (ev->response_type & ~0x80) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      auto* e = reinterpret_cast<xcb_key_press_event_t*>(ev);
      if (to) {
        e->event = to;
        e->child = XCB_NONE;
        place(e->root_x, e->root_y, e->event_x, e->event_y);
        if ((ev->response_type & ~0x80) == XCB_KEY_PRESS) Activate(target);
        return false;
      }
      if ((ev->response_type & ~0x80) == XCB_KEY_PRESS && onKey) onKey(TypedBy(c_, *e));
      return true;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY: {
      auto* e = reinterpret_cast<xcb_button_press_event_t*>(ev);
      if (to) {
        e->event = to;
        e->child = XCB_NONE;
        e->same_screen = 1;
        place(e->root_x, e->root_y, e->event_x, e->event_y);
        return false;
      }
      if ((ev->response_type & ~0x80) == XCB_MOTION_NOTIFY) Moved(e->root_x, e->root_y);
      else if ((ev->response_type & ~0x80) == XCB_BUTTON_PRESS) Pressed(e->detail);
      return true;
    }
    case XCB_GE_GENERIC: {
      auto* e = reinterpret_cast<xcb_input_button_press_event_t*>(ev);
      if (to) {
        e->event = to;
        e->child = XCB_NONE;
        int16_t x = 0, y = 0;
        place(int16_t(e->root_x >> 16), int16_t(e->root_y >> 16), x, y);
        e->event_x = (int32_t(x) << 16) | (e->root_x & 0xffff);
        e->event_y = (int32_t(y) << 16) | (e->root_y & 0xffff);
        return false;
      }
      if (e->event_type == XCB_INPUT_MOTION) Moved(e->root_x >> 16, e->root_y >> 16);
      else if (e->event_type == XCB_INPUT_BUTTON_PRESS) Pressed(e->detail);
      return true;
    }
    default: return false;
  }
}

bool X11LockScreen::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (!covered_ || type != "xcb_generic_event_t") return false;
  auto* ev = static_cast<xcb_generic_event_t*>(message);
  // What a client sent as an event (SendEvent) tells nothing about the windows: only
  // the server's own reports count. Qt itself sends one for each window it hides.
  const bool sent = ev->response_type & 0x80;
  const uint8_t kind = ev->response_type & ~0x80;
  // Nothing that reaches here may throw into Qt's event dispatch.
  try {
    if (shape_ && kind == shapeEvent_ + XCB_SHAPE_NOTIFY) {
      auto* e = reinterpret_cast<xcb_shape_notify_event_t*>(ev);
      if (!sent && e->shaped && Find(e->affected_window)) {
        // A cover is a whole rectangle, whatever shape another client gave it.
        xcb_shape_mask(c_, XCB_SHAPE_SO_SET, e->shape_kind, e->affected_window, 0, 0, XCB_NONE);
        xcb_flush(c_);
      }
      return Find(e->affected_window) != nullptr;
    }
    switch (kind) {
      case XCB_KEY_PRESS:
      case XCB_KEY_RELEASE:
      case XCB_BUTTON_PRESS:
      case XCB_BUTTON_RELEASE:
      case XCB_MOTION_NOTIFY: {
        // Input another client made up: not the user's, for no window of the process.
        if (sent) return true;
        auto* e = reinterpret_cast<xcb_key_press_event_t*>(ev);
        if (IsRoot(e->event)) return Route(ev);
        if (!Find(e->event)) return false;
        if (kind == XCB_KEY_PRESS && onKey) onKey(TypedBy(c_, *e));
        else if (kind == XCB_BUTTON_PRESS) Pressed(e->detail);  // the same layout as a key press
        else if (kind == XCB_MOTION_NOTIFY) Moved(e->root_x, e->root_y);
        return true;
      }
      case XCB_GE_GENERIC: {
        if (sent) return true;
        // The pointer while the grab holds it: XInput 2 events.
        auto* e = reinterpret_cast<xcb_input_button_press_event_t*>(ev);
        if (!xiOpcode_ || e->extension != xiOpcode_) return false;
        if (e->event_type != XCB_INPUT_MOTION && e->event_type != XCB_INPUT_BUTTON_PRESS &&
            e->event_type != XCB_INPUT_BUTTON_RELEASE)
          return false;
        if (IsRoot(e->event)) return Route(ev);
        if (!Find(e->event)) return false;
        if (e->event_type == XCB_INPUT_MOTION) {
          Moved(e->root_x >> 16, e->root_y >> 16);
        } else if (e->event_type == XCB_INPUT_BUTTON_PRESS) {
          Pressed(e->detail);
        }
        return true;
      }
      case XCB_FOCUS_IN:
      case XCB_FOCUS_OUT: {
        // The keyboard grab ended without the guard letting go (a window of the process
        // took it and gave it up): taken again.
        auto* e = reinterpret_cast<xcb_focus_in_event_t*>(ev);
        if (!sent && e->mode == XCB_NOTIFY_MODE_UNGRAB && wanted_) regrab_.start();
        // Another client took the focus from the window the user types in: it goes back,
        // once the process's own hand-overs are done.
        if (!sent && kind == XCB_FOCUS_OUT && e->mode != XCB_NOTIFY_MODE_GRAB &&
            e->mode != XCB_NOTIFY_MODE_UNGRAB && grab_.Held())
          refocus_.start();
        return false;
      }
      case XCB_CREATE_NOTIFY: {
        if (sent) return false;
        auto* e = reinterpret_cast<xcb_create_notify_event_t*>(ev);
        if (Find(e->parent) || Watched(e->parent)) {
          Vet(e->window);
          return true;
        }
        return false;
      }
      case XCB_UNMAP_NOTIFY: {
        if (sent) return false;
        auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(ev);
        if (CoverWindow* cv = Find(e->window)) {
          PutBack(*cv);
        } else if (const QWindow* w = e->event == root_ ? OwnQtWindow(e->window) : nullptr;
                   w && w->isVisible()) {
          // A password window or box Qt still shows: another client hid it.
          xcb_map_window(c_, e->window);
          const uint32_t above = XCB_STACK_MODE_ABOVE;
          xcb_configure_window(c_, e->window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
          regrab_.start();
          xcb_flush(c_);
        }
        return !IsRoot(e->event);
      }
      case XCB_DESTROY_NOTIFY: {
        if (sent) return false;
        auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
        std::erase(slideshowWindows_, e->window);
        if (CoverWindow* cv = Find(e->window)) {
          Replace(*cv);
        } else if (QWindow* w = OwnQtWindow(e->window); w && w->isVisible()) {
          // A password window or box another client destroyed: the grab goes back to
          // the cover, and the window closes as its own close would (a key opens a
          // fresh one).
          if (grab_.Holds(w)) Retake();
          QMetaObject::invokeMethod(w, [w] { w->close(); }, Qt::QueuedConnection);
        }
        return false;
      }
      case XCB_REPARENT_NOTIFY: {
        if (sent) return false;
        auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(ev);
        if (CoverWindow* cv = Find(e->window)) {
          if (!IsRoot(e->parent)) PutBack(*cv, true);
          return true;
        }
        // Into a cover, or into the slideshow's window: vetted as if made there.
        if (Find(e->parent) || Watched(e->parent)) {
          Vet(e->window);
          return true;
        }
        if (Watched(e->window)) std::erase(slideshowWindows_, e->window);
        if (IsRoot(e->parent)) LaterRestack();
        return false;
      }
      case XCB_CONFIGURE_NOTIFY: {
        if (sent) return false;
        auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
        if (IsRoot(e->window)) {
          // The screen grew or shrank: covered to its new edges at once.
          if (e->window == root_) {
            Rebuild();
          } else {
            for (CoverWindow& cv : covers_)
              if (cv.root == e->window) {
                cv.area = QRect(0, 0, e->width, e->height);
                PutBack(cv);
              }
          }
          return false;
        }
        if (CoverWindow* cv = Find(e->window)) {
          if (QRect(e->x, e->y, e->width, e->height) != cv->area) PutBack(*cv);
          else LaterRestack();
          return !IsRoot(e->event);
        }
        if (IsRoot(e->event)) {
          // Raised above a window of the process: straight under the covers again.
          if (e->above_sibling && !OwnQtWindow(e->window) &&
              (Find(e->above_sibling) || OwnQtWindow(e->above_sibling)))
            Under(e->window, e->event);
          LaterRestack();
        }
        return false;
      }
      case XCB_MAP_NOTIFY: {
        if (sent) return false;
        auto* e = reinterpret_cast<xcb_map_notify_event_t*>(ev);
        if (IsRoot(e->event)) {
          // A window no window manager places (a popup, or one painted to be seen over
          // the lock) goes under the covers as it shows.
          if (e->override_redirect && !Find(e->window) && !OwnQtWindow(e->window)) Under(e->window, e->event);
          LaterRestack();
        } else if (Find(e->event) || Watched(e->event)) {
          Vet(e->window);
        }
        return Find(e->event) != nullptr;
      }
      case XCB_CIRCULATE_NOTIFY: {
        if (sent) return false;
        auto* e = reinterpret_cast<xcb_circulate_notify_event_t*>(ev);
        if (IsRoot(e->event)) {
          if (e->place == XCB_PLACE_ON_TOP && !Find(e->window) && !OwnQtWindow(e->window))
            Under(e->window, e->event);
          LaterRestack();
        }
        return Find(e->event) != nullptr;
      }
      case XCB_CLIENT_MESSAGE: {
        // WM_DELETE_WINDOW and the like: a cover takes no requests.
        auto* e = reinterpret_cast<xcb_client_message_event_t*>(ev);
        return Find(e->window) != nullptr;
      }
      default: return false;
    }
  } catch (...) {
    return true;
  }
}

}  // namespace bf::qt
