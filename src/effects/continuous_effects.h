// The continuous effects: started by their reveal half on a timer of the saver
// window, drawing straight onto Form1 while the shown picture is hidden, ended by the next
// erase half. Each family keeps its state between ticks in its own object.
#pragma once
#include <array>
#include <cstdint>

#include "effects/continuous_shared.h"
#include "effects/effect_table.h"
#include "effects/effects.h"

namespace bf {

// float.cpp: Float, Multiple Float, Float Fill on floatTick.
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

// flying.cpp: Flying Images and Flying Images 2 on flyingTick.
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

// zoom.cpp: Zoom on zoomIn and zoomOut, Corner Zoom 1 and 2 on cornerZoomIn and
// cornerZoomOut.
class ZoomEffect {
 public:
  explicit ZoomEffect(Effects& fx);
  // kind: Family::Zoom (frame 9 fits the screen) or Family::CornerZoom (0.6 of it).
  bool PrepareZoomFrames(Family kind);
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
  // Starts a zoom-in on timer in.
  void Start(Timer& in);
  // The drawing part of the zoom-in ticks; false once the last frame is done.
  bool ZoomInStep();
  bool CornerZoomInStep();
  // A zoom-in tick on timer t: one step, then one yield.
  void InTick(Timer& t, Step step);
  bool DrawCorners(int16_t n, int16_t k);
  void EraseCorners(int16_t frame);
  // Frame k scaled from the picture and copied onto Form1 at each point; a frame that
  // cannot be made ends the run with a message (false).
  bool DrawFrames(int16_t k, std::span<const Point> at);
  bool Fail();
  void Finish(Timer& in, Step inStep, Timer& out);
  bool WaitUntilDone(Timer& t, Step step);
  Effects& fx_;
};

}  // namespace bf
