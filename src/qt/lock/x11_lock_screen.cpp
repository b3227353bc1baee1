#include "qt/lock/x11_lock_screen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "qt/lock/qt_covers.h"
#include "qt/qt_display.h"

// After Qt: Xlib defines names Qt uses.
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace bf::qt {

namespace {

constexpr uint32_t kCoverEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                  XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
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
  const uint32_t mask = rootMaskBefore_ | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
  QCoreApplication::instance()->installNativeEventFilter(this);
  for (auto signal : {&QGuiApplication::screenAdded, &QGuiApplication::screenRemoved,
                      &QGuiApplication::primaryScreenChanged})
    connections_.push_back(QObject::connect(qGuiApp, signal, &rebuild_, [this] { rebuild_.start(); }));
  Rebuild();
}

void X11LockScreen::Uncover() {
  if (!covered_) return;
  covered_ = false;
  regrab_.stop();
  restack_.stop();
  rebuild_.stop();
  for (auto& conn : connections_) QObject::disconnect(conn);
  connections_.clear();
  QCoreApplication::instance()->removeNativeEventFilter(this);
  if (grab_.baseHolds) Ungrab();
  grab_.baseHolds = false;
  for (const CoverWindow& cv : covers_) xcb_destroy_window(c_, cv.id);
  covers_.clear();
  xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &rootMaskBefore_);
  xcb_free_cursor(c_, blank_);
  blank_ = 0;
  xcb_flush(c_);
}

uint32_t X11LockScreen::SlideshowParent() {
  const CoverWindow* p = Primary();
  return p ? p->id : 0;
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

bool X11LockScreen::Grab() {
  const uint32_t w = SlideshowParent();
  if (!w) return false;
  const uint32_t cursor = hidden_ ? blank_ : uint32_t(XCB_NONE);
  xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
  auto kc = xcb_grab_keyboard(c_, 0, w, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  Freed<xcb_grab_keyboard_reply_t> k{xcb_grab_keyboard_reply(c_, kc, nullptr)};
  bool ok = k && k->status == XCB_GRAB_STATUS_SUCCESS;
  const std::vector<uint16_t> pointers = MasterPointers();
  for (uint16_t id : pointers) {
    auto pc = xcb_input_xi_grab_device(c_, w, XCB_CURRENT_TIME, cursor, id, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                       XCB_INPUT_GRAB_MODE_22_ASYNC, 0, 1, &kGrabbedDeviceEvents);
    Freed<xcb_input_xi_grab_device_reply_t> p{xcb_input_xi_grab_device_reply(c_, pc, nullptr)};
    ok = ok && p && p->status == XCB_GRAB_STATUS_SUCCESS;
  }
  if (pointers.empty()) {
    auto pc = xcb_grab_pointer(c_, 0, w, kGrabbedPointerEvents, XCB_GRAB_MODE_ASYNC,
                               XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor, XCB_CURRENT_TIME);
    Freed<xcb_grab_pointer_reply_t> p{xcb_grab_pointer_reply(c_, pc, nullptr)};
    ok = ok && p && p->status == XCB_GRAB_STATUS_SUCCESS;
  }
  return ok;
}

void X11LockScreen::Ungrab() {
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
  QRect primary;
  const std::vector<QRect> areas = Areas(primary);
  // The primary cover stays the same window (the slideshow draws in it) at the
  // primary monitor's place; the others are made anew where they are to stand.
  bool havePrimary = false;
  std::vector<CoverWindow> kept;
  for (CoverWindow& cv : covers_) {
    if (cv.primary) {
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
  if (!havePrimary) covers_.push_back({Make(primary, true), primary, true});
  for (size_t i = 1; i < areas.size(); ++i) {
    const bool there = std::any_of(covers_.begin(), covers_.end(),
                                   [&](const CoverWindow& cv) { return !cv.primary && cv.area == areas[i]; });
    if (!there) covers_.push_back({Make(areas[i], false), areas[i], false});
  }
  xcb_flush(c_);
  LaterRestack();
}

uint32_t X11LockScreen::Make(const QRect& area, bool primary) {
  const uint32_t id = xcb_generate_id(c_);
  const uint32_t values[] = {black_, 1, kCoverEvents, hidden_ ? blank_ : uint32_t(XCB_NONE)};
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, root_, int16_t(area.x()), int16_t(area.y()),
                    uint16_t(std::max(1, area.width())), uint16_t(std::max(1, area.height())), 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR,
                    values);
  SetText(c_, id, XCB_ATOM_WM_NAME, primary ? "Brightfolio" : "Brightfolio cover");
  SetText(c_, id, XCB_ATOM_WM_CLASS, std::string("brightfolio\0Brightfolio\0", 24));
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
  if (reparent) xcb_reparent_window(c_, cv.id, root_, int16_t(cv.area.x()), int16_t(cv.area.y()));
  xcb_map_window(c_, cv.id);
  xcb_configure_window(c_, cv.id,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                       g);
  Retake();
  LaterRestack();
}

void X11LockScreen::Replace(CoverWindow& cv) {
  cv.id = Make(cv.area, cv.primary);
  Retake();
  LaterRestack();
  // The slideshow's window went with its cover: a new one is to draw in this one.
  if (cv.primary)
    QMetaObject::invokeMethod(
        &restack_, [this] { if (covered_ && onParentReplaced) onParentReplaced(); }, Qt::QueuedConnection);
}

bool X11LockScreen::TakeAgain() {
  if (!grab_.Held()) return true;  // never had: the activity rules keep trying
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
  Freed<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr)};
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

bool X11LockScreen::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (!covered_ || type != "xcb_generic_event_t") return false;
  auto* ev = static_cast<xcb_generic_event_t*>(message);
  // What a client sent as an event (SendEvent) tells nothing about the windows: only
  // the server's own reports count. Qt itself sends one for each window it hides.
  const bool sent = ev->response_type & 0x80;
  // Nothing that reaches here may throw into Qt's event dispatch.
  try {
    switch (ev->response_type & ~0x80) {
      case XCB_KEY_PRESS: {
        auto* e = reinterpret_cast<xcb_key_press_event_t*>(ev);
        if (!Find(e->event)) return false;
        if (onKey) onKey();
        return true;
      }
      case XCB_BUTTON_PRESS: {
        auto* e = reinterpret_cast<xcb_button_press_event_t*>(ev);
        if (!Find(e->event)) return false;
        Pressed(e->detail);
        return true;
      }
      case XCB_MOTION_NOTIFY: {
        auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(ev);
        if (!Find(e->event)) return false;
        Moved(e->root_x, e->root_y);
        return true;
      }
      case XCB_GE_GENERIC: {
        // The pointer while a cover holds it: XInput 2 events.
        auto* e = reinterpret_cast<xcb_input_button_press_event_t*>(ev);
        if (!xiOpcode_ || e->extension != xiOpcode_ || !Find(e->event)) return false;
        if (e->event_type == XCB_INPUT_MOTION) {
          Moved(e->root_x >> 16, e->root_y >> 16);
        } else if (e->event_type == XCB_INPUT_BUTTON_PRESS) {
          Pressed(e->detail);
        }
        return true;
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
        return e->event != root_;
      }
      case XCB_DESTROY_NOTIFY: {
        if (sent) return false;
        auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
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
          if (e->parent != root_) PutBack(*cv, true);
          return true;
        }
        if (e->parent == root_) LaterRestack();
        return false;
      }
      case XCB_CONFIGURE_NOTIFY: {
        if (sent) return false;
        auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
        if (CoverWindow* cv = Find(e->window)) {
          if (QRect(e->x, e->y, e->width, e->height) != cv->area) PutBack(*cv);
          else LaterRestack();
          return e->event != root_;
        }
        if (e->event == root_) LaterRestack();
        return false;
      }
      case XCB_MAP_NOTIFY:
      case XCB_CIRCULATE_NOTIFY: {
        auto* e = reinterpret_cast<xcb_map_notify_event_t*>(ev);
        if (e->event == root_) LaterRestack();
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
