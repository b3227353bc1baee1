// The step transitions, one family per file. Each routine copies from src
// (Picture1 in a reveal half, the black Picture3 in an erase half) onto Picture2,
// paces itself with EffectDelay and Yield, and returns as soon as an exit is asked.
#pragma once
#include <cstdint>
#include <vector>

#include "effects/effects.h"

namespace bf {

// blinds.cpp
void BlindsRows(Effects& fx, const Surface& src, bool reveal, int16_t n, int16_t d);
void BlindsColumns(Effects& fx, const Surface& src, bool reveal, int16_t n, int16_t d);
// curtains.cpp
void CurtainColumnsIn(Effects& fx, const Surface& src, int16_t s, int16_t d);
void CurtainColumnsOut(Effects& fx, const Surface& src, int16_t s, int16_t d);
void CurtainRowsIn(Effects& fx, const Surface& src, int16_t s, int16_t d);
void CurtainRowsOut(Effects& fx, const Surface& src, int16_t s, int16_t d);
// blocks.cpp
void RandomBlocks(Effects& fx, const Surface& src, bool reveal, int16_t b, int16_t d);
// slides.cpp
void SlideIn(Effects& fx, const Surface& src, int16_t n, int16_t d);
void WipeColumns(Effects& fx, const Surface& src, int16_t s, int16_t d);
// strips.cpp
void CombRows(Effects& fx, const Surface& src, bool reveal, int16_t cw, int16_t ch, int16_t d);
void CombColumns(Effects& fx, const Surface& src, bool reveal, int16_t cw, int16_t ch, int16_t d);
// diagonal.cpp
void DiagonalSweep(Effects& fx, const Surface& src, bool reveal, int16_t e);
// diamond.cpp
void DiamondRings(Effects& fx, const Surface& src, bool reveal, int16_t cw, int16_t ch, int16_t d);
// spiral.cpp
void SpiralIn(Effects& fx, const Surface& src, int16_t cell, int16_t d);
void SpiralOut(Effects& fx, const Surface& src, int16_t cell, int16_t d);
// circle.cpp; mode 1 reveals from Picture1, 2 erases from Picture3
void FillDisc(Effects& fx, int16_t r, int16_t cx, int16_t cy, const Surface& src);
// Whether FillDisc discs of radius r at the centres (xs[i], ys[i]) together cover a
// w x h picture.
bool DiscsCover(int16_t r, const std::vector<int16_t>& xs, const std::vector<int16_t>& ys,
                int32_t w, int32_t h);
void CircleOut(Effects& fx, int16_t d, int16_t mode);
// raindrops.cpp
void Raindrops(Effects& fx, int16_t d, int16_t mode);

}  // namespace bf
