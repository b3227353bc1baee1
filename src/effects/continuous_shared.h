// Drawing shared by the three continuous families (float, flying, zoom): boxes
// erased on the window in twips, the frames' sizes, and the frame strip that the
// flying effects build in the next picture and copy their frames from.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "effects/effects.h"

namespace bf {

// Fills a box given in Form1's twips (corner and size) with the erase colour. Both
// corners are converted, so boxes laid edge to edge in twips stay edge to edge in
// pixels and leave no stray column behind a moving copy.
void EraseBoxTw(Scene& scene, double x, double y, double w, double h);
// Copies frame i of the strip in the next picture onto Form1 with its top-left corner at
// pixel (x, y).
void DrawFrame(Effects& fx, int16_t i, int32_t x, int32_t y);

// The size of frame i of order: the loaded picture fitted into boxTw(i) (twips), in
// pixels, at least one; its place in a strip is left at (0, 0).
void FitFrames(Effects& fx, std::span<const int16_t> order,
               const std::function<Size(int16_t)>& boxTw);

// Builds the frame strip in the next picture for the flying effects. Frames are
// built in the order given, each fitted into boxTw(i) (twips) and scaled from the image as
// loaded; preview(i) runs after frame i is in place. On a failed resize it shows failText
// (unless an exit is already under way) and ends the run. False when the strip is
// incomplete (a failure or an exit request). The frames lie side by side in that order; the
// smallest is built last, and once the strip is complete the loader's instance holds it
// rather than the picture as loaded.
bool BuildFrameStrip(Effects& fx, std::span<const int16_t> order,
                     const std::function<Size(int16_t)>& boxTw,
                     const std::function<void(int16_t)>& preview, const std::string& failText);

}  // namespace bf
