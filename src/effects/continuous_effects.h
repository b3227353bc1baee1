// The continuous effects: started by their reveal half on a timer of the saver
// window, drawing straight onto Form1 while Picture2 is hidden, ended by the next
// erase half. Each family keeps its state between ticks in its own object.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "effects/effects.h"

namespace bf {

// Shared by the three families (bodies in flying.cpp).
// Fills a box given in Form1's twips (corner and size) with the erase colour. Both
// corners are converted, so boxes laid edge to edge in twips stay edge to edge in
// pixels and leave no stray column behind a moving copy.
void EraseBoxTw(Scene& scene, double x, double y, double w, double h);
// Copies frame i of the strip in Picture1 onto Form1 with its top-left corner at
// pixel (x, y).
void DrawFrame(Effects& fx, int16_t i, int32_t x, int32_t y);

// flying.cpp: builds the frame strip in Picture1 for the flying and zoom effects.
// Frames are built in the order given, each fitted into boxTw(i) (twips) and scaled
// from the image as loaded; preview(i) runs after frame i is in place. On a failed
// resize it shows failText (unless an exit is already under way) and ends the run.
// False when the strip is incomplete (a failure or an exit request).
bool BuildFrameStrip(Effects& fx, std::span<const int16_t> order,
                     const std::function<Size(int16_t)>& boxTw,
                     const std::function<void(int16_t)>& preview, const std::string& failText);

// float.cpp: Float, Multiple Float, Float Fill on Timer4.
class FloatEffect {
 public:
  explicit FloatEffect(Effects& fx);
  void StartFloat();
  void FloatTick();
  void StopFloat();
  int16_t ImagesCollide(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;

  // Positions are twips of the whole window, which passes 32767 on 4K screens.
  std::array<int32_t, 6> FloatX{}, FloatY{};
  std::array<int16_t, 6> FloatVX{}, FloatVY{}, FloatStepX{}, FloatStepY{};

 private:
  void SetSteps(int k);
  void DrawPosition(int k);
  void DrawSigns(int k);
  int32_t DrawRange(int32_t hi);
  Effects& fx_;
};

// flying.cpp: Flying Images and Flying Images 2 on Timer5.
class FlyingEffect {
 public:
  explicit FlyingEffect(Effects& fx);
  // False when the strip is incomplete (a frame could not be made, or an exit).
  bool PrepareFlyingFrames();
  void StartFlying();
  void FlyingTick();
  void StopFlying();

  std::array<int16_t, 22> StageCount{};
  std::array<int32_t, 21> FlyerX{}, FlyerY{};

 private:
  // True when the tick that started with stop count `stops` must end.
  bool Halted(uint32_t stops) const;
  Effects& fx_;
  // Counts StopFlying calls: a tick suspended in a yield across a stop and a new
  // start (which clears StopAnimations again) still sees that it belongs to the
  // old flight.
  uint32_t stops_ = 0;
};

// zoom.cpp: Zoom, Corner Zoom 1 and Corner Zoom 2 on Timer7 to Timer10.
class ZoomEffect {
 public:
  explicit ZoomEffect(Effects& fx);
  bool PrepareZoomFrames(int16_t e);
  void StartZoom();
  void FinishZoom();
  void StartCornerZoom();
  void FinishCornerZoom();
  void ZoomInTick();
  void ZoomOutTick();
  void CornerZoomInTick();
  void CornerZoomOutTick();

  // Kept between ticks.
  int16_t ZoomInCount = 0, ZoomOutCount = 0, CornerInCount = 0;
  int16_t CornerOutCount = 0, CornerOutFrame = 0;
  // Top-left corners (pixels) of the four copies of the previous corner tick.
  std::array<Point, 4> CornerPos{};

 private:
  using Step = bool (ZoomEffect::*)();
  bool Stopped() const;
  // The drawing part of the zoom-in ticks; false once the last frame is done.
  bool ZoomInStep();
  bool CornerZoomInStep();
  void DrawCorners(int16_t n, int16_t k);
  void EraseCorners(int16_t frame);
  void Finish(Timer& in, Step inStep, Timer& out);
  bool WaitUntilDone(Timer& t, Step step);
  Effects& fx_;
};

}  // namespace bf
