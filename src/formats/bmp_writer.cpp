#include "formats/bmp_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "formats/bmp_layout.h"

namespace bf {

namespace {

using namespace bmp;

constexpr uint32_t kRgbMask = 0x00FFFFFFu;
constexpr uint32_t kNoColor = 0xFFFFFFFFu;  // never a 24-bit colour

uint8_t R(uint32_t c) { return uint8_t(c >> 16); }
uint8_t G(uint32_t c) { return uint8_t(c >> 8); }
uint8_t B(uint32_t c) { return uint8_t(c); }
uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// A small open-addressing map from colour to palette index: enough for the "does the
// image fit a palette as it is" question, which gives up at maxColors + 1 colours.
class ColorTable {
 public:
  explicit ColorTable(size_t capacityPow2) : keys_(capacityPow2, kNoColor), vals_(capacityPow2) {}
  // Index of c, inserting it with the next index when new; -1 when full.
  int Insert(uint32_t c, int limit) {
    size_t i = Slot(c);
    while (keys_[i] != kNoColor) {
      if (keys_[i] == c) return vals_[i];
      i = (i + 1) & (keys_.size() - 1);
    }
    if (count_ >= limit) return -1;
    keys_[i] = c;
    vals_[i] = uint8_t(count_);
    return count_++;
  }
  int Find(uint32_t c) const {
    size_t i = Slot(c);
    while (keys_[i] != kNoColor) {
      if (keys_[i] == c) return vals_[i];
      i = (i + 1) & (keys_.size() - 1);
    }
    return -1;
  }
  int count() const { return count_; }

 private:
  size_t Slot(uint32_t c) const { return (c * 2654435761u >> 8) & (keys_.size() - 1); }
  std::vector<uint32_t> keys_;
  std::vector<uint8_t> vals_;
  int count_ = 0;
};

// The image's own colours, in first-seen order, or empty when there are more than max.
std::vector<uint32_t> ExactColors(const PixelView& img, int maxColors) {
  ColorTable t(1024);
  std::vector<uint32_t> colors;
  for (int32_t y = 0; y < img.height; ++y) {
    const uint32_t* row = img.Row(y);
    for (int32_t x = 0; x < img.width; ++x) {
      uint32_t c = row[x] & kRgbMask;
      int before = t.count();
      if (t.Insert(c, maxColors) < 0) return {};
      if (t.count() != before) colors.push_back(c);
    }
  }
  return colors;
}

// Colour statistics of a set of pixels: enough for the mean and the squared error.
struct Stats {
  uint64_t n = 0, s[3] = {0, 0, 0}, q[3] = {0, 0, 0};
  void Add(const Stats& o) {
    n += o.n;
    for (int a = 0; a < 3; ++a) s[a] += o.s[a], q[a] += o.q[a];
  }
  double Variance(int a) const { return n ? double(q[a]) - double(s[a]) * double(s[a]) / double(n) : 0; }
  double Error() const { return Variance(0) + Variance(1) + Variance(2); }
  uint32_t Mean() const {
    int m[3];
    for (int a = 0; a < 3; ++a) m[a] = int((s[a] + n / 2) / n);
    return Rgb(m[0], m[1], m[2]);
  }
};

// Variance-driven median cut over a 5-5-5 histogram, in the spirit of Wu's quantizer:
// the box with the largest squared error is cut along its most varied axis where the
// two halves' errors sum lowest; then a few k-means passes move each colour to the
// centre of the pixels nearest it. Plain median cut leaves small palettes washed out.
std::vector<uint32_t> MedianCut(const PixelView& img, int maxColors) {
  struct Bin {
    uint16_t key;
    Stats st;
  };
  std::vector<Bin> hist(32768);
  for (size_t k = 0; k < hist.size(); ++k) hist[k].key = uint16_t(k);
  for (int32_t y = 0; y < img.height; ++y) {
    const uint32_t* row = img.Row(y);
    for (int32_t x = 0; x < img.width; ++x) {
      const uint32_t c = row[x];
      const uint32_t v[3] = {R(c), G(c), B(c)};
      Stats& st = hist[(v[0] >> 3) << 10 | (v[1] >> 3) << 5 | (v[2] >> 3)].st;
      ++st.n;
      for (int a = 0; a < 3; ++a) st.s[a] += v[a], st.q[a] += v[a] * v[a];
    }
  }
  std::vector<Bin> bins;
  for (const Bin& b : hist)
    if (b.st.n) bins.push_back(b);
  auto comp = [](const Bin& b, int axis) { return (b.key >> (10 - 5 * axis)) & 31; };

  struct Box {
    size_t begin, end;
    Stats st;
  };
  auto measure = [&](size_t begin, size_t end) {
    Box box{begin, end, {}};
    for (size_t i = begin; i < end; ++i) box.st.Add(bins[i].st);
    return box;
  };
  std::vector<Box> boxes;
  if (!bins.empty()) boxes.push_back(measure(0, bins.size()));
  while (int(boxes.size()) < maxColors) {
    int best = -1;
    double bestError = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
      if (boxes[i].end - boxes[i].begin >= 2 && boxes[i].st.Error() > bestError)
        best = int(i), bestError = boxes[i].st.Error();
    if (best < 0) break;
    const Box box = boxes[best];
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (box.st.Variance(a) > box.st.Variance(axis)) axis = a;
    std::sort(bins.begin() + box.begin, bins.begin() + box.end,
              [&](const Bin& a, const Bin& b) { return comp(a, axis) < comp(b, axis); });
    Stats left;
    size_t cut = box.begin + 1;
    double cutError = -1;
    for (size_t i = box.begin; i + 1 < box.end; ++i) {
      left.Add(bins[i].st);
      Stats right = box.st;
      for (int a = 0; a < 3; ++a) right.s[a] -= left.s[a], right.q[a] -= left.q[a];
      right.n -= left.n;
      const double e = left.Error() + right.Error();
      if (cutError < 0 || e < cutError) cutError = e, cut = i + 1;
    }
    boxes[best] = measure(box.begin, cut);
    boxes.push_back(measure(cut, box.end));
  }
  std::vector<uint32_t> palette;
  for (const Box& box : boxes) palette.push_back(box.st.Mean());

  for (int pass = 0; pass < 2 && palette.size() > 1; ++pass) {
    std::vector<Stats> groups(palette.size());
    for (const Bin& b : bins) {
      const uint32_t m = b.st.Mean();
      size_t nearest = 0;
      int bestD = std::numeric_limits<int>::max();
      for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = R(m) - R(palette[i]), dg = G(m) - G(palette[i]), db = B(m) - B(palette[i]);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestD) bestD = d, nearest = i;
      }
      groups[nearest].Add(b.st);
    }
    for (size_t i = 0; i < palette.size(); ++i)
      if (groups[i].n) palette[i] = groups[i].Mean();
  }
  return palette;
}

int Luma(int r, int g, int b) { return (299 * r + 587 * g + 114 * b + 500) / 1000; }

// A palette as the dithering sees it: each entry's values in N channels (1: luminance,
// 3: red, green, blue), and the weights of the squared distance to the nearest entry.
template <int N>
struct DitherPalette {
  static_assert(N == 1 || N == 3);
  using Values = std::array<int, N>;
  static Values Read(uint32_t c) {
    if constexpr (N == 1) return {Luma(R(c), G(c), B(c))};
    else return {R(c), G(c), B(c)};
  }
  DitherPalette(const std::vector<uint32_t>& palette, Values w, int g) : weights(w), grain(g) {
    for (uint32_t c : palette) entries.push_back(Read(c));
  }
  std::vector<Values> entries;
  Values weights;
  int grain;  // low bits of each channel that the nearest-entry memo ignores
};

// Weighted RGB distance, memoised on a 6-bit grid: finer than the error the dithering
// spreads.
DitherPalette<3> ColourPalette(const std::vector<uint32_t>& palette) { return {palette, {2, 4, 3}, 2}; }
// Black and white by luminance, every level kept apart.
DitherPalette<1> LumaPalette(const std::vector<uint32_t>& palette) { return {palette, {1}, 0}; }

// Floyd-Steinberg, serpentine, towards the nearest entry (the first of equals).
template <int N>
std::vector<uint8_t> Dither(const PixelView& img, const DitherPalette<N>& palette) {
  using Values = typename DitherPalette<N>::Values;
  const int32_t w = img.width;
  std::vector<uint8_t> out(size_t(w) * img.height);
  const int bits = 8 - palette.grain;
  std::vector<int16_t> nearest(size_t(1) << (N * bits), -1);
  auto lookup = [&](const Values& v) {
    size_t key = 0;
    for (int c = 0; c < N; ++c) key = key << bits | size_t(v[c] >> palette.grain);
    if (nearest[key] < 0) {
      int best = 0, bestD = std::numeric_limits<int>::max();
      for (size_t i = 0; i < palette.entries.size(); ++i) {
        int d = 0;
        for (int c = 0; c < N; ++c) {
          const int dc = v[c] - palette.entries[i][c];
          d += palette.weights[c] * dc * dc;
        }
        if (d < bestD) bestD = d, best = int(i);
      }
      nearest[key] = int16_t(best);
    }
    return nearest[key];
  };
  // Errors of this row and the next, N channels, one guard pixel each side.
  std::vector<int> cur(size_t(w + 2) * N), next(size_t(w + 2) * N);
  for (int32_t y = 0; y < img.height; ++y) {
    std::fill(next.begin(), next.end(), 0);
    const bool ltr = (y % 2) == 0;
    const uint32_t* row = img.Row(y);
    for (int32_t i = 0; i < w; ++i) {
      int32_t x = ltr ? i : w - 1 - i;
      int dir = ltr ? 1 : -1;
      int* e = &cur[size_t(x + 1) * N];
      Values v = DitherPalette<N>::Read(row[x]);
      for (int c = 0; c < N; ++c) v[c] = std::clamp(v[c] + ((e[c] + 8) >> 4), 0, 255);
      int idx = lookup(v);
      out[size_t(y) * w + x] = uint8_t(idx);
      for (int c = 0; c < N; ++c) {
        const int err = v[c] - palette.entries[size_t(idx)][c];
        cur[size_t(x + 1 + dir) * N + c] += err * 7;
        next[size_t(x + 1 - dir) * N + c] += err * 3;
        next[size_t(x + 1) * N + c] += err * 5;
        next[size_t(x + 1 + dir) * N + c] += err;
      }
    }
    std::swap(cur, next);
  }
  return out;
}

bool IsBlackWhite(const std::vector<uint32_t>& p) {
  return p.size() == 2 && p[0] == 0 && p[1] == kRgbMask;
}

// Where bytes go: memory for tests, a file for SaveBmp.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool Write(const void* data, size_t n) = 0;
};

class VectorSink : public Sink {
 public:
  explicit VectorSink(std::vector<uint8_t>& out) : out_(out) {}
  bool Write(const void* data, size_t n) override {
    auto p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
    return true;
  }

 private:
  std::vector<uint8_t>& out_;
};

class FileSink : public Sink {
 public:
  // Buffers up to 1 MB, no more than the file needs.
  FileSink(int fd, size_t fileBytes) : fd_(fd) { buf_.reserve(std::min(kBuffer, fileBytes)); }
  bool Write(const void* data, size_t n) override {
    auto p = static_cast<const uint8_t*>(data);
    if (buf_.size() + n > kBuffer && !Flush()) return false;
    if (n >= kBuffer) return WriteAll(p, n);
    buf_.insert(buf_.end(), p, p + n);
    return true;
  }
  bool Flush() {
    bool ok = WriteAll(buf_.data(), buf_.size());
    buf_.clear();
    return ok;
  }
  int error = 0;

 private:
  static constexpr size_t kBuffer = 1 << 20;
  bool WriteAll(const uint8_t* p, size_t n) {
    while (n > 0) {
      ssize_t k = ::write(fd_, p, n);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        error = k < 0 ? errno : EIO;
        return false;
      }
      p += k;
      n -= size_t(k);
    }
    return true;
  }
  int fd_;
  std::vector<uint8_t> buf_;
};

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

struct Layout {
  uint32_t stride = 0, imageBytes = 0, offBits = 0, fileBytes = 0, paletteSize = 0;
};

bool PlanLayout(int32_t w, int32_t h, int32_t bpp, Layout* l) {
  if (w <= 0 || h <= 0 || !IsBmpDepth(bpp)) return false;
  uint64_t stride = (uint64_t(w) * uint64_t(bpp) + 31) / 32 * 4;
  l->paletteSize = bpp <= 8 ? 1u << bpp : 0;
  l->offBits = uint32_t(kInfoHeaderEnd + kPaletteEntryBytes * l->paletteSize);
  uint64_t image = stride * uint64_t(h);
  if (image > std::numeric_limits<uint32_t>::max() - l->offBits) return false;  // 4 GB format limit
  l->stride = uint32_t(stride);
  l->imageBytes = uint32_t(image);
  l->fileBytes = l->offBits + l->imageBytes;
  return true;
}

uint8_t To5(uint8_t c) { return uint8_t((c * 31 + 127) / 255); }

bool Encode(const PixelView& img, int32_t bpp, Sink& sink) {
  Layout l;
  if (!img.pixels || !PlanLayout(img.width, img.height, bpp, &l)) return false;

  std::vector<uint32_t> palette;
  std::vector<uint8_t> indices;
  if (bpp <= 8) {
    palette = ChoosePalette(img, 1 << bpp);
    indices = MapToPalette(img, palette);
    palette.resize(l.paletteSize, 0);
  }

  std::vector<uint8_t> head(l.offBits, 0);
  head[kMagic] = 'B';
  head[kMagic + 1] = 'M';
  Put32(&head[kFileSize], l.fileBytes);
  Put32(&head[kPixelOffset], l.offBits);
  Put32(&head[kDibSize], kInfoHeaderBytes);
  Put32(&head[kWidth], uint32_t(img.width));
  Put32(&head[kHeight], uint32_t(img.height));  // positive: rows bottom-up
  Put16(&head[kPlanes], 1);
  Put16(&head[kBitCount], uint32_t(bpp));
  Put32(&head[kCompression], kRgb);
  Put32(&head[kImageSize], l.imageBytes);
  Put32(&head[kXPelsPerMeter], k96DpiPelsPerMeter);
  Put32(&head[kYPelsPerMeter], k96DpiPelsPerMeter);
  Put32(&head[kColorsUsed], 0);  // every palette entry is used
  for (size_t i = 0; i < palette.size(); ++i) {
    uint8_t* e = &head[kInfoHeaderEnd + kPaletteEntryBytes * i];
    e[0] = B(palette[i]);
    e[1] = G(palette[i]);
    e[2] = R(palette[i]);
  }
  if (!sink.Write(head.data(), head.size())) return false;

  std::vector<uint8_t> row(l.stride);
  for (int32_t y = img.height - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), 0);
    const uint32_t* src = img.Row(y);
    const uint8_t* idx = indices.empty() ? nullptr : &indices[size_t(y) * img.width];
    for (int32_t x = 0; x < img.width; ++x) {
      uint32_t c = src[x];
      switch (bpp) {
        case 1: row[x >> 3] |= uint8_t(idx[x] << (7 - (x & 7))); break;
        case 4: row[x >> 1] |= uint8_t(idx[x] << ((x & 1) ? 0 : 4)); break;
        case 8: row[x] = idx[x]; break;
        case 16: Put16(&row[2 * x], uint32_t(To5(R(c))) << 10 | uint32_t(To5(G(c))) << 5 | To5(B(c))); break;
        case 24:
          row[3 * x] = B(c);
          row[3 * x + 1] = G(c);
          row[3 * x + 2] = R(c);
          break;
        case 32: Put32(&row[4 * x], c | 0xFF000000u); break;
      }
    }
    if (!sink.Write(row.data(), row.size())) return false;
  }
  return true;
}

std::string Parent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool IsBmpDepth(int32_t bpp) {
  return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

std::vector<uint32_t> ChoosePalette(const PixelView& img, int maxColors) {
  maxColors = std::clamp(maxColors, 2, 256);
  std::vector<uint32_t> exact = ExactColors(img, maxColors);
  if (!exact.empty()) return exact;
  if (maxColors == 2) return {0, kRgbMask};
  return MedianCut(img, maxColors);
}

std::vector<uint8_t> MapToPalette(const PixelView& img, const std::vector<uint32_t>& palette) {
  if (palette.empty() || img.width <= 0 || img.height <= 0) return {};
  ColorTable table(1024);
  for (uint32_t c : palette) table.Insert(c & kRgbMask, 256);
  std::vector<uint8_t> out(size_t(img.width) * img.height);
  bool exact = true;
  for (int32_t y = 0; y < img.height && exact; ++y) {
    const uint32_t* row = img.Row(y);
    for (int32_t x = 0; x < img.width; ++x) {
      int i = table.Find(row[x] & kRgbMask);
      if (i < 0) {
        exact = false;
        break;
      }
      out[size_t(y) * img.width + x] = uint8_t(i);
    }
  }
  if (exact) return out;
  return IsBlackWhite(palette) ? Dither(img, LumaPalette(palette)) : Dither(img, ColourPalette(palette));
}

void ReduceColors(uint32_t* pixels, int32_t width, int32_t height, size_t stride, int maxColors) {
  if (!pixels || width <= 0 || height <= 0) return;
  PixelView view{pixels, width, height, stride};
  std::vector<uint32_t> palette = ChoosePalette(view, maxColors);
  std::vector<uint8_t> idx = MapToPalette(view, palette);
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = pixels + size_t(y) * stride;
    for (int32_t x = 0; x < width; ++x) row[x] = 0xFF000000u | palette[idx[size_t(y) * width + x]];
  }
}

std::vector<uint8_t> EncodeBmp(const PixelView& img, int32_t bpp) {
  std::vector<uint8_t> out;
  VectorSink sink(out);
  if (!Encode(img, bpp, sink)) out.clear();
  return out;
}

bool WriteBmpFile(const std::string& path, const PixelView& img, int32_t bpp, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  Layout l;
  if (!img.pixels || !PlanLayout(img.width, img.height, bpp, &l))
    return fail(IsBmpDepth(bpp) ? "image too large for a BMP file"
                                : "BMP depth must be 1, 4, 8, 16, 24 or 32");
  // Keep the permissions of the file being replaced; a new one gets the usual 0644.
  mode_t mode = 0644;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(path + " is a folder");
    mode = st.st_mode & 07777;
  }
  // Hidden and not ending in .bmp, so a folder listing never picks up a half-written one.
  std::string tmp = Parent(path) + "/." + BaseName(path) + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return fail("cannot create a file in " + Parent(path) + ": " + std::strerror(errno));
  FileSink sink(fd, l.fileBytes);
  bool ok = Encode(img, bpp, sink) && sink.Flush();
  int err = sink.error;
  if (ok && ::fchmod(fd, mode) != 0) ok = false, err = errno;
  if (ok && ::fsync(fd) != 0) ok = false, err = errno;
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    ::unlink(tmp.c_str());
    return fail("cannot write " + path + ": " + std::strerror(err ? err : EIO));
  }
  return true;
}

}  // namespace bf
