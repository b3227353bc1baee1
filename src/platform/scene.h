// The saver window as a scene: Form1's own surface (screen-sized, black), the child
// display picture Picture2 (placed in twips, with its own pixel surface and a visible
// flag), and the off-screen buffers Picture1, Picture3 and Pict. The frame on screen
// is Form1 with the visible Picture2 over it; the real host presents that frame and
// tests read it through Compose().
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/geometry.h"
#include "platform/platform.h"
#include "platform/surface.h"

namespace bf {

struct PictureBox {
  Surface surface;  // device pixels
  int32_t leftTw = 0, topTw = 0;
  bool visible = false;
};

struct Scene {
  ScreenInfo screen;
  Surface form1;
  PictureBox picture2;
  Surface picture1, picture3, pict;

  void Init(const ScreenInfo& s) {
    screen = s;
    form1.Reset(s.widthPx, s.heightPx);
  }
  // Form1's interior in twips.
  int32_t WidthTw() const { return RoundHalfEven(screen.widthPx * screen.twipsPerPixelX); }
  int32_t HeightTw() const { return RoundHalfEven(screen.heightPx * screen.twipsPerPixelY); }
  int32_t ToPxX(double tw) const { return RoundHalfEven(tw / screen.twipsPerPixelX); }
  int32_t ToPxY(double tw) const { return RoundHalfEven(tw / screen.twipsPerPixelY); }
  int32_t ToTwX(double px) const { return RoundHalfEven(px * screen.twipsPerPixelX); }
  int32_t ToTwY(double px) const { return RoundHalfEven(px * screen.twipsPerPixelY); }

  // Picture2's size in twips; setting it resizes (and blanks) its surface.
  int32_t Picture2WidthTw() const { return ToTwX(picture2.surface.width()); }
  int32_t Picture2HeightTw() const { return ToTwY(picture2.surface.height()); }
  void SetPicture2SizePx(int32_t w, int32_t h) {
    if (w != picture2.surface.width() || h != picture2.surface.height()) picture2.surface.Reset(w, h);
  }
  Point Picture2OriginPx() const { return {ToPxX(picture2.leftTw), ToPxY(picture2.topTw)}; }
  Rect Picture2RectPx() const {
    Point o = Picture2OriginPx();
    return {o.x, o.y, picture2.surface.width(), picture2.surface.height()};
  }

  // Sum of the generations of what is on screen: changes whenever the frame may have.
  uint64_t ScreenGeneration() const {
    return form1.generation() * 1000003u + picture2.surface.generation() * 7919u +
           uint64_t(picture2.visible) + uint64_t(uint32_t(picture2.leftTw)) * 31u +
           uint64_t(uint32_t(picture2.topTw)) * 131u;
  }

  // The frame as the user sees it.
  void Compose(Surface& out) const {
    out.Reset(form1.width(), form1.height());
    out.Blit(0, 0, form1, 0, 0, form1.width(), form1.height());
    if (picture2.visible) {
      Point o = Picture2OriginPx();
      out.Blit(o.x, o.y, picture2.surface, 0, 0, picture2.surface.width(),
               picture2.surface.height());
    }
  }
};

enum class InputTarget { Form1, Picture2 };

struct WindowEvents {
  std::function<void()> onFirstExpose;
  // Form1: position in twips; Picture2: in its own pixels.
  std::function<void(InputTarget, double x, double y)> onMouseMove;
  std::function<void(InputTarget)> onClick;
  std::function<void(InputTarget, int key)> onKeyDown;
  std::function<void()> onClosing;
  // The window took a new size in pixels: a host's window was resized, or the
  // monitor under the saver changed.
  std::function<void(int32_t w, int32_t h)> onResize;
  // The host's window the saver draws into is gone.
  std::function<void()> onHostGone;
};

class SaverWindowHost {
 public:
  virtual ~SaverWindowHost() = default;
  // A frameless, full-screen, black window that stays on top, showing the scene.
  virtual void Open(Scene& scene, WindowEvents events) = 0;
  // Runs onClosing, then closes the window.
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  // Set when the window lives inside a window another program owns (a screen-saver
  // host's, or a settings preview): that window's size in pixels. The saver then draws
  // at that size and leaves input, locking and ending to the host.
  virtual std::optional<Size> HostWindowSize() { return std::nullopt; }
};

}  // namespace bf
