// A subtractive lagged generator (lags 55 and 24 over T(1..55)) feeding a 42-entry
// shuffle table, seeded from a text. Arithmetic is 32-bit two's complement, done on
// unsigned values so that it wraps instead of being undefined.
//
// Seed characters are bytes; with codes of 123 and above the seeding products reach
// past the modulus, so each seeded entry is reduced into [0, 1000000000). For the
// seeds the program uses (dates and times) that changes nothing, and it keeps every
// later value, and so every remainder taken from it, in range.
#include "settings/random.h"

#include <algorithm>
#include <cmath>

namespace bf {

namespace {

constexpr int32_t kModulus = 1000000000;

int32_t Wrap(uint32_t v) { return int32_t(v); }
int32_t Sub(int32_t a, int32_t b) { return Wrap(uint32_t(a) - uint32_t(b)); }

// Both operands are within [0, kModulus), so the difference is too after one fold.
int32_t SubMod(int32_t a, int32_t b) {
  int32_t k = Sub(a, b);
  return k < 0 ? Wrap(uint32_t(k) + uint32_t(kModulus)) : k;
}

}  // namespace

RandomGenerator::RandomGenerator() {
  // A defined sequence even if a caller draws before the start-up seeding.
  SeedRandom("");
}

void RandomGenerator::SeedRandom(const std::string& seed) {
  const std::string w = (SeedPrefix + seed + std::string(86, ' ')).substr(0, 97);
  for (int k = 1; k <= 97; ++k) {
    uint32_t code = uint8_t(w[k - 1]);
    int32_t v = Wrap(code * 8171717u + uint32_t(k) * 997u);
    T_[k] = v % kModulus;
  }
  int i = 97, j = 12;
  for (int round = 0; round < 997; ++round) {
    T_[i] = SubMod(T_[i], T_[j]);
    i = i > 1 ? i - 1 : 97;
    j = j > 1 ? j - 1 : 97;
  }
  T_[98] = 55;
  T_[99] = 24;
  T_[100] = 77;
}

int32_t RandomGenerator::NextRandom() {
  const int32_t i = T_[98], j = T_[99];
  const int32_t k = SubMod(T_[i], T_[j]);
  T_[i] = k;
  T_[98] = i > 1 ? i - 1 : 55;
  T_[99] = j > 1 ? j - 1 : 55;
  const int32_t m = T_[100] % 42 + 56;
  T_[100] = T_[m];
  T_[m] = k;
  return T_[100];
}

int16_t RandomGenerator::RandomInt(int16_t lo, int16_t hi) {
  // An empty range (a draw from an empty list) gives its lower end; the width is
  // taken in 32 bits so that the full 16-bit range does not wrap to zero.
  const int32_t width = int32_t(hi) - int32_t(lo) + 1;
  if (width <= 0) return lo;
  return int16_t(int32_t(lo) + NextRandom() % width);
}

int16_t RandomGenerator::DealCard(const std::string& command, int16_t n) {
  if (command == "RESET" || left_ <= 0) {
    for (int e = 0; e < int(deck_.size()); ++e) deck_[e] = int16_t(e);
    // The deck holds 100 cards; a larger request deals all of them.
    left_ = std::clamp<int16_t>(n, 0, int16_t(deck_.size()));
    return 0;
  }
  const int16_t r = RandomInt(0, int16_t(left_ - 1));
  const int16_t v = deck_[r];
  deck_[r] = deck_[left_ - 1];
  deck_[left_ - 1] = v;
  --left_;
  return v;
}

int16_t RandomGenerator::CellGrid(int16_t cell, int16_t width, int16_t height) {
  CellX.clear();
  CellY.clear();
  // No cell size, or a grid whose count a 16-bit number cannot hold, lays no cells.
  if (cell <= 0) return 0;
  const double half = cell / 2.0;
  double rows = std::nearbyint(height / half), columns = std::nearbyint(width / half);
  if (rows == 0) rows = 1;
  if (columns == 0) columns = 1;
  if (rows < 0 || columns < 0 || (rows + 1) * (columns + 1) > 32767) return 0;
  const int r1 = int(rows) + 1, c1 = int(columns) + 1;
  CellX.reserve(size_t(r1 * c1));
  CellY.reserve(size_t(r1 * c1));
  for (int r = 0; r < r1; ++r)
    for (int c = 0; c < c1; ++c) {
      CellX.push_back(int16_t(std::nearbyint(c * half)));
      CellY.push_back(int16_t(std::nearbyint(height - r * half)));
    }
  return int16_t(CellX.size());
}

}  // namespace bf
