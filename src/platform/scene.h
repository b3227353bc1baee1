// The saver window as a scene: Form1's own surface (screen-sized, black), the shown
// picture over it (the child picture box Picture2: placed in twips, with its own pixel
// surface and a visible flag), and the off-screen buffers: the next picture (Picture1),
// the blank one the erase halves uncover (Picture3) and Pict. The frame on screen is
// Form1 with the shown picture over it while visible; the real host presents that frame
// and tests read it through Compose().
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
  // Counts the placings of the picture (each with PictureMoved set), also those that
  // leave it where it was: the window tells the rules where the pointer stands once
  // the picture shows, since X reports nothing when a picture comes under a still
  // pointer.
  uint32_t placings = 0;
};

struct Scene {
  ScreenInfo screen;
  Surface form1;
  PictureBox shownPicture;
  Surface nextPicture, blankPicture, pict;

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

  // The shown picture's size in twips; setting it resizes (and blanks) its surface.
  int32_t ShownWidthTw() const { return ToTwX(shownPicture.surface.width()); }
  int32_t ShownHeightTw() const { return ToTwY(shownPicture.surface.height()); }
  void SetShownSizePx(int32_t w, int32_t h) {
    if (w != shownPicture.surface.width() || h != shownPicture.surface.height()) shownPicture.surface.Reset(w, h);
  }
  Point ShownOriginPx() const { return {ToPxX(shownPicture.leftTw), ToPxY(shownPicture.topTw)}; }
  Rect ShownRectPx() const {
    Point o = ShownOriginPx();
    return {o.x, o.y, shownPicture.surface.width(), shownPicture.surface.height()};
  }

  // Sum of the generations of what is on screen: changes whenever the frame may have.
  uint64_t ScreenGeneration() const {
    return form1.generation() * 1000003u + shownPicture.surface.generation() * 7919u +
           uint64_t(shownPicture.visible) + uint64_t(uint32_t(shownPicture.leftTw)) * 31u +
           uint64_t(uint32_t(shownPicture.topTw)) * 131u;
  }

  // The frame as the user sees it.
  void Compose(Surface& out) const {
    out.Reset(form1.width(), form1.height());
    out.Blit(0, 0, form1, 0, 0, form1.width(), form1.height());
    if (shownPicture.visible) {
      Point o = ShownOriginPx();
      out.Blit(o.x, o.y, shownPicture.surface, 0, 0, shownPicture.surface.width(),
               shownPicture.surface.height());
    }
  }
};

enum class InputTarget { Form1, Picture2 };

struct WindowEvents {
  std::function<void()> onFirstExpose;
  // Form1: position in twips; Picture2 (the shown picture): in its own pixels.
  std::function<void(InputTarget, double x, double y)> onMouseMove;
  std::function<void(InputTarget)> onClick;
  // A turn of the mouse wheel (or a tilt), which is no click.
  std::function<void(InputTarget)> onWheel;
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
