// Test cards and references for the averaging-down: an exact area average in doubles, and how
// far two pictures differ per channel.
#pragma once

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace bf::test {

// Test pictures for the averaging-down. kPhoto: smooth colour fields with noise and a
// saturated block with hard edges, like a photo; kFine: also 2-pixel stripes and 1-pixel
// lines, which libjpeg's reduced scales drop (their IDCTs keep only the lower
// frequencies) where an average keeps them; kNoise: every channel of every pixel random,
// where a weight wrong by a little shows most.
enum class Card { kPhoto, kFine, kNoise };
inline QImage TestCard(int w, int h, Card kind) {
  QImage img(w, h, QImage::Format_RGB32);
  const bool fine = kind == Card::kFine;
  uint32_t s = 12345;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      s ^= s << 13, s ^= s >> 17, s ^= s << 5;
      if (kind == Card::kNoise) {
        row[x] = 0xFF000000u | (s & 0xFFFFFFu);
        continue;
      }
      const int n = int(s % 17) - 8;
      int r = 128 + int(100 * std::sin(4.0 * x / w + 2.0 * y / h)), g = 60 + 150 * y / h, b = 200 - 150 * x / w;
      if (x < w / 3 && y > h / 2) r = 250, g = 10, b = 20;
      if (fine && (x / 2) % 2 == 0 && x > 2 * w / 3) r = g = b = 10;
      if (fine && y % 3 == 0 && y < h / 4) g = 255;
      row[x] = qRgb(std::clamp(r + n, 0, 255), std::clamp(g + n, 0, 255), std::clamp(b + n, 0, 255));
    }
  }
  return img;
}

// Each target pixel the mean of the source area it covers, partial pixels by their part.
inline QImage AreaAverage(const QImage& src, int ow, int oh) {
  const int sw = src.width(), sh = src.height();
  QImage out(ow, oh, QImage::Format_RGB32);
  std::vector<double> row(size_t(sw) * 3);
  for (int t = 0; t < oh; ++t) {
    const double y0 = double(t) * sh / oh, y1 = double(t + 1) * sh / oh;
    std::fill(row.begin(), row.end(), 0.0);
    for (int s = int(y0); s < sh && s < y1; ++s) {
      const double w = std::min<double>(s + 1, y1) - std::max<double>(s, y0);
      const auto* p = reinterpret_cast<const QRgb*>(src.constScanLine(s));
      for (int x = 0; x < sw; ++x) {
        row[size_t(x) * 3] += w * qRed(p[x]);
        row[size_t(x) * 3 + 1] += w * qGreen(p[x]);
        row[size_t(x) * 3 + 2] += w * qBlue(p[x]);
      }
    }
    auto* o = reinterpret_cast<QRgb*>(out.scanLine(t));
    for (int x = 0; x < ow; ++x) {
      const double x0 = double(x) * sw / ow, x1 = double(x + 1) * sw / ow;
      double c[3] = {0, 0, 0};
      for (int s = int(x0); s < sw && s < x1; ++s) {
        const double w = std::min<double>(s + 1, x1) - std::max<double>(s, x0);
        for (int k = 0; k < 3; ++k) c[k] += w * row[size_t(s) * 3 + size_t(k)];
      }
      const double area = (x1 - x0) * (y1 - y0);
      o[x] = qRgb(int(c[0] / area + 0.5), int(c[1] / area + 0.5), int(c[2] / area + 0.5));
    }
  }
  return out;
}

struct Diff {
  double mean = 1e9;  // per channel
  int max = 255;
  bool opaque = false;
};

inline Diff Compare(const QImage& a, const QImage& b) {
  Diff d;
  if (a.size() != b.size() || a.isNull()) return d;
  double sum = 0;
  d.max = 0;
  d.opaque = true;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      d.opaque = d.opaque && qAlpha(p) == 255;
      for (int e : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
        sum += std::abs(e);
        d.max = std::max(d.max, std::abs(e));
      }
    }
  d.mean = sum / (3.0 * a.width() * a.height());
  return d;
}

}  // namespace bf::test
