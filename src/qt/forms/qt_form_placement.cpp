#include "qt/forms/qt_form_placement.h"

#include <algorithm>

namespace bf::qt {

int TwipsToPixels(int32_t twips, double dpi) { return RoundHalfEven(twips * dpi / 1440.0); }

QRect PixelRect(const Rect& twips, double dpiX, double dpiY) {
  return {TwipsToPixels(twips.x, dpiX), TwipsToPixels(twips.y, dpiY), TwipsToPixels(twips.w, dpiX),
          TwipsToPixels(twips.h, dpiY)};
}

namespace {

// The room a control may take on its row: from the nearest control ending on its
// left to the nearest starting on its right.
std::pair<int, int> RowRoom(const std::vector<Placement>& all, size_t i, int parentWidth) {
  const QRect& r = all[i].rect;
  int lo = 0, hi = parentWidth;
  for (size_t j = 0; j < all.size(); ++j) {
    const QRect& o = all[j].rect;
    if (j == i || o.isEmpty() || o.y() >= r.y() + r.height() || r.y() >= o.y() + o.height()) continue;
    if (o.x() >= r.x() + r.width())
      hi = std::min(hi, o.x());
    else if (o.x() + o.width() <= r.x())
      lo = std::max(lo, o.x() + o.width());
  }
  return {lo, hi};
}

}  // namespace

void FitCaptions(std::vector<Placement>& siblings, int parentWidth) {
  for (size_t i = 0; i < siblings.size(); ++i) {
    Placement& p = siblings[i];
    QRect r = p.rect;
    int needH = p.need.height();
    p.wrapped = false;
    if (p.need.width() > r.width()) {
      const auto [lo, hi] = RowRoom(siblings, i, parentWidth);
      const int w = std::min(p.need.width(), std::max(parentWidth, r.width()));
      if (!p.centred && p.wrappedHeight && r.x() + w > std::min(hi, parentWidth)) {
        // Up to the neighbour's edge, and the caption wraps there.
        r.setWidth(std::max(r.width(), std::min(hi, parentWidth) - r.x()));
        p.wrapped = true;
        needH = std::max(needH, p.wrappedHeight(r.width()));
      } else {
        int left = p.centred ? r.x() - (w - r.width()) / 2 : r.x();
        left = std::min(left, hi - w);  // clear of the control on the right
        left = std::max(left, lo);      // and of the one on the left, which wins
        left = std::clamp(left, 0, std::max(0, parentWidth - w));
        r = QRect(left, r.y(), w, r.height());
      }
    }
    if (needH > r.height()) {
      const int h = needH;
      r = QRect(r.x(), p.growDown ? r.y() : std::max(0, r.y() - (h - r.height()) / 2), r.width(), h);
    }
    p.rect = r;
  }
}

}  // namespace bf::qt
