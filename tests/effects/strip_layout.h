// How a frame strip must lie in the next picture: every frame inside it, no two
// overlapping, and no more pixels than the frames side by side would take.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "effects/effects.h"
#include "platform/surface.h"

namespace bf::test {

inline testing::AssertionResult StripIsPacked(const FrameStrip& st, const Surface& strip,
                                              int frames) {
  int64_t sideBySide = 0, tallest = 0;
  for (int i = 0; i < frames; ++i) {
    const Rect a{st.FrameOffset[size_t(i)], st.FrameTop[size_t(i)], st.FrameWidth[size_t(i)],
                 st.FrameHeight[size_t(i)]};
    if (a.x < 0 || a.y < 0 || a.Right() > strip.width() || a.Bottom() > strip.height())
      return testing::AssertionFailure() << "frame " << i << " lies outside the strip";
    for (int j = 0; j < i; ++j) {
      const Rect b{st.FrameOffset[size_t(j)], st.FrameTop[size_t(j)], st.FrameWidth[size_t(j)],
                   st.FrameHeight[size_t(j)]};
      if (!a.Intersect(b).Empty())
        return testing::AssertionFailure() << "frames " << i << " and " << j << " overlap";
    }
    sideBySide += a.w;
    tallest = std::max<int64_t>(tallest, a.h);
  }
  // The two spare columns of the shelves aside, and a little room a shelf can leave.
  if (double(strip.width() - 2) * strip.height() > 1.05 * double(sideBySide) * double(tallest))
    return testing::AssertionFailure() << "the strip (" << strip.width() << "x" << strip.height()
                                       << ") is larger than the frames side by side ("
                                       << sideBySide << "x" << tallest << ")";
  return testing::AssertionSuccess();
}

}  // namespace bf::test
