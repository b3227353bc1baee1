// The continuous effects: started by their reveal half on a timer of the saver
// window, drawing straight onto Form1 while Picture2 is hidden, ended by the next
// erase half. Each family keeps its state between ticks in its own object.
#pragma once
#include <array>
#include <cstdint>

#include "effects/effects.h"

namespace bf {

// float.cpp: Float, Multiple Float, Float Fill on Timer4.
class FloatEffect {
 public:
  explicit FloatEffect(Effects& fx);
  void StartFloat();
  void FloatTick();
  void StopFloat();
  int16_t ImagesCollide(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;

  std::array<int16_t, 6> FloatX{}, FloatY{}, FloatVX{}, FloatVY{}, FloatStepX{}, FloatStepY{};

 private:
  Effects& fx_;
};

// flying.cpp: Flying Images and Flying Images 2 on Timer5.
class FlyingEffect {
 public:
  explicit FlyingEffect(Effects& fx);
  // False when a frame could not be made (the run then ends).
  bool PrepareFlyingFrames();
  void StartFlying();
  void FlyingTick();
  void StopFlying();

  std::array<int16_t, 22> StageCount{};
  std::array<int32_t, 21> FlyerX{}, FlyerY{};

 private:
  Effects& fx_;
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

 private:
  Effects& fx_;
};

}  // namespace bf
