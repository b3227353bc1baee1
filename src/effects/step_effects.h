// The step transitions, one family per file. Each routine copies from src (the next picture
// in a reveal half, the blank picture in an erase half) onto the shown picture, paces
// itself with EffectDelay and Yield, and returns as soon as an exit is asked. Positions and
// sizes are grid units (Effects::Copy), which are pixels up to a 1920 x 1080 screen at
// scale 1. A family that comes as rows and columns is one routine with the axis as data.
#pragma once
#include <cstdint>
#include <vector>

#include "effects/effect_table.h"
#include "effects/effects.h"

namespace bf {

// blinds.cpp: n = number of blinds, d = pause.
void Blinds(Effects& fx, const Surface& src, Axis axis, int16_t n, int16_t d);
// curtains.cpp: s = strip width (columns) or height (rows), d = pause. The reveal
// opens from the middle, the erase closes from both edges.
void Curtains(Effects& fx, const Surface& src, Axis axis, bool reveal, int16_t s, int16_t d);
// blocks.cpp
void RandomBlocks(Effects& fx, const Surface& src, bool reveal, int16_t b, int16_t d);
// slides.cpp
void SlideIn(Effects& fx, const Surface& src, int16_t n, int16_t d);
void WipeColumns(Effects& fx, const Surface& src, int16_t s, int16_t d);
// strips.cpp: axis Rows fills rows of cells (one column of cells per step),
// Columns fills columns of cells (one row of cells per step).
void Comb(Effects& fx, const Surface& src, Axis axis, bool reveal, int16_t cw, int16_t ch,
          int16_t d);
// diagonal.cpp
void DiagonalSweep(Effects& fx, const Surface& src, bool reveal, Corners from);
// diamond.cpp
void DiamondRings(Effects& fx, const Surface& src, bool reveal, int16_t cw, int16_t ch, int16_t d);
// spiral.cpp
void SpiralIn(Effects& fx, const Surface& src, int16_t cell, int16_t d);
void SpiralOut(Effects& fx, const Surface& src, int16_t cell, int16_t d);
// circle.cpp; mode 1 reveals from the next picture, 2 erases from the blank picture
void FillDisc(Effects& fx, int16_t r, int16_t cx, int16_t cy, const Surface& src);
// Whether FillDisc discs of radius r at the centres (xs[i], ys[i]) together cover a
// w x h picture.
bool DiscsCover(int16_t r, const std::vector<int16_t>& xs, const std::vector<int16_t>& ys,
                int32_t w, int32_t h);
void CircleOut(Effects& fx, int16_t d, int16_t mode);
// raindrops.cpp
void Raindrops(Effects& fx, int16_t d, int16_t mode);

}  // namespace bf
