/*
 * Checks the seeded random generator and what is built on it: numbers within a range, a deck that
 * deals without repeats, and a grid of half-cell points. The same seed text must give the same
 * sequence, so most tests seed a fresh generator and compare whole runs of draws. Fixed seeds also
 * make the range and deck tests repeatable. The grid tests need no seed, since its points follow
 * from the sizes alone.
 */
#include "settings/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace bf {
namespace {

// Uses a new generator for each call, so no state carries over and two results differ only through
// the seed.
std::vector<int32_t> Draws(const std::string& seed, int n) {
  RandomGenerator g;
  g.SeedRandom(seed);
  std::vector<int32_t> out;
  for (int k = 0; k < n; ++k) out.push_back(g.NextRandom());
  return out;
}

// Seed texts as start-up makes them: date then time of day.
std::vector<std::string> DateTimeSeeds() {
  // Three months, six days, four hours and three seconds give 216 seeds. Some are no real dates,
  // such as 11-31, which does not matter because the seed is only text.
  std::vector<std::string> seeds;
  char buf[32];
  for (int m = 1; m <= 12; m += 5)
    for (int d = 1; d <= 31; d += 6)
      for (int h = 0; h < 24; h += 7)
        for (int s = 0; s < 60; s += 29) {
          std::snprintf(buf, sizeof buf, "%02d-%02d-20%02d%02d:%02d:%02d", m, d, (m * d) % 100, h,
                        (h * 7 + d) % 60, s);
          seeds.push_back(buf);
        }
  return seeds;
}

// Pins the exact sequence. Any change to the seeding or to the drawing step shows up here, even
// one that keeps the numbers in range.
TEST(RandomGeneratorTest, KnownAnswerForADateTimeSeed) {
  EXPECT_EQ(Draws("01-02-200312:34:56", 5),
            (std::vector<int32_t>{98386317, 716525466, 102586335, 850193027, 924100586}));
}

TEST(RandomGeneratorTest, SameSeedSameSequenceOtherSeedOtherSequence) {
  EXPECT_EQ(Draws("01-02-200312:34:56", 2000), Draws("01-02-200312:34:56", 2000));
  const std::string seeds[] = {
      "01-02-200312:34:56", "01-02-200312:34:57", "12-31-199923:59:59", "", "x", "y"};
  // A set drops equal sequences, so its size matches the number of seeds only if all of them
  // differ, the empty seed included.
  std::set<std::vector<int32_t>> seen;
  for (const auto& s : seeds) seen.insert(Draws(s, 10));
  EXPECT_EQ(seen.size(), std::size(seeds));
}

// The seed is cut after 97 characters of prefix + seed: later characters do not count.
TEST(RandomGeneratorTest, SeedBeyondNinetySevenCharactersIsIgnored) {
  const std::string base(86, '7');  // 11 + 86 = 97
  EXPECT_EQ(Draws(base + "A", 20), Draws(base + "B", 20));
  // One character less in front makes the final letter the 97th, the last that still counts, so
  // here the sequences must differ.
  EXPECT_NE(Draws(base.substr(1) + "A", 20), Draws(base.substr(1) + "B", 20));
}

TEST(RandomGeneratorTest, ValuesStayBelowTheModulus) {
  auto seeds = DateTimeSeeds();
  // Bytes of 123 and above may not leave the range either.
  seeds.push_back(std::string(40, '\xFF'));
  seeds.push_back("\x80\xFE{|}~\x7F");
  for (const auto& seed : seeds) {
    RandomGenerator g;
    g.SeedRandom(seed);
    for (int k = 0; k < 3000; ++k) {
      int32_t v = g.NextRandom();
      ASSERT_GE(v, 0) << seed << " draw " << k;
      ASSERT_LT(v, 1000000000) << seed << " draw " << k;
    }
  }
}

TEST(RandomGeneratorTest, RandomIntStaysInItsRangeAndReachesBothEnds) {
  struct Case {
    int16_t lo, hi;
  } cases[] = {{0, 1}, {0, 9}, {-5, 5}, {-32768, -32760}, {32760, 32767}, {0, 199}};
  // One generator serves all the cases, so changing their order or number changes the draws the
  // later ones see.
  RandomGenerator g;
  g.SeedRandom("03-04-202101:02:03");
  for (const auto& c : cases) {
    std::set<int16_t> seen;
    // The widest range has 200 values, so each is expected about 100 times, and a value never seen
    // points to an end that cannot be reached.
    for (int k = 0; k < 20000; ++k) {
      int16_t v = g.RandomInt(c.lo, c.hi);
      ASSERT_GE(v, c.lo);
      ASSERT_LE(v, c.hi);
      seen.insert(v);
    }
    EXPECT_EQ(int(seen.size()), c.hi - c.lo + 1) << c.lo << ".." << c.hi;
  }
}

TEST(RandomGeneratorTest, DegenerateRangesDoNotFail) {
  RandomGenerator g;
  g.SeedRandom("03-04-202101:02:03");
  // When the upper end lies below the lower one, the lower end is returned. The full range checks
  // that the width is computed in more than 16 bits.
  for (int k = 0; k < 100; ++k) {
    ASSERT_EQ(g.RandomInt(5, 5), 5);
    ASSERT_EQ(g.RandomInt(0, -1), 0);  // a draw from an empty list
    ASSERT_EQ(g.RandomInt(5, -100), 5);
    int16_t v = g.RandomInt(-32768, 32767);  // width 65536 does not fit 16 bits
    ASSERT_GE(v, -32768);
    ASSERT_LE(v, 32767);
  }
}

TEST(RandomGeneratorTest, DealCardDealsEachCardOnceThenZeros) {
  struct Case {
    int16_t n;
    int dealt;  // distinct cards 0..dealt-1 before the deck runs dry
  } cases[] = {{3, 3}, {1, 1}, {99, 99}, {100, 100}, {150, 100}, {32767, 100}, {0, 0}, {-7, 0}};
  for (const auto& c : cases) {
    RandomGenerator g;
    g.SeedRandom("05-06-200708:09:10");
    // RESET lays out the deck and returns 0, which is not a dealt card. Counts above 100 are held
    // to 100, and negative ones give an empty deck.
    EXPECT_EQ(g.DealCard("RESET", c.n), 0);
    std::vector<int16_t> got;
    for (int k = 0; k < c.dealt; ++k) got.push_back(g.DealCard("GET", 0));
    // Sorted, the cards must read 0, 1, 2 and so on, which shows at once that none is missing or
    // dealt twice.
    std::sort(got.begin(), got.end());
    for (int k = 0; k < c.dealt; ++k) ASSERT_EQ(got[k], k) << "n=" << c.n;
    for (int k = 0; k < 5; ++k) EXPECT_EQ(g.DealCard("GET", 0), 0) << "n=" << c.n;
  }
}

// The deck starts empty, so the first call resets it whatever it asks for.
TEST(RandomGeneratorTest, FirstGetResetsTheDeckWithItsOwnCount) {
  RandomGenerator g;
  g.SeedRandom("05-06-200708:09:10");
  // This 0 is the answer to the reset, not a card. The two calls after it deal cards 0 and 1 in
  // either order.
  EXPECT_EQ(g.DealCard("GET", 2), 0);
  std::set<int16_t> got{g.DealCard("GET", 0), g.DealCard("GET", 0)};
  EXPECT_EQ(got, (std::set<int16_t>{0, 1}));
  EXPECT_EQ(g.DealCard("GET", 0), 0);
}

// The other deck tests ignore the order, so a deck dealt unshuffled would pass them; this one
// would catch it.
TEST(RandomGeneratorTest, DealOrderVariesWithTheSeed) {
  std::set<std::vector<int16_t>> orders;
  for (const auto& seed : {"a", "b", "c", "d"}) {
    RandomGenerator g;
    g.SeedRandom(seed);
    g.DealCard("RESET", 50);
    std::vector<int16_t> order;
    for (int k = 0; k < 50; ++k) order.push_back(g.DealCard("GET", 0));
    orders.insert(order);
  }
  EXPECT_EQ(orders.size(), 4u);
}

TEST(RandomGeneratorTest, CellGridCoversThePictureFromTheBottomRow) {
  struct Case {
    int16_t cell, width, height;
    int rows, columns;  // the rounded quotients
  } cases[] = {
      {128, 640, 480, 8, 10},                                          // 7.5 rounds to the even 8
      {128, 640, 416, 6, 10},                                          // 6.5 rounds to the even 6
      {256, 1280, 1024, 8, 10}, {5, 4, 4, 2, 2}, {100, 10, 10, 1, 1},  // quotients of 0 become 1
      {3, 3, 3, 2, 2},          {1, 3, 2, 4, 6},
  };
  for (const auto& c : cases) {
    RandomGenerator g;
    // Points lie half a cell apart, so 480 / 64 = 7.5 rows round to 8. Rows and columns count the
    // gaps, and there is one more point than gaps each way.
    const double half = c.cell / 2.0;
    int16_t n = g.CellGrid(c.cell, c.width, c.height);
    ASSERT_EQ(n, (c.rows + 1) * (c.columns + 1)) << "cell " << c.cell;
    ASSERT_EQ(g.CellX.size(), size_t(n));
    ASSERT_EQ(g.CellY.size(), size_t(n));
    // The points run along a row before moving up, so k keeps counting across both loops.
    for (int r = 0, k = 0; r <= c.rows; ++r)
      for (int col = 0; col <= c.columns; ++col, ++k) {
        ASSERT_EQ(g.CellX[k], int16_t(std::nearbyint(col * half))) << k;
        ASSERT_EQ(g.CellY[k], int16_t(std::nearbyint(c.height - r * half))) << k;
      }
  }
}

TEST(RandomGeneratorTest, CellGridOfTheRaindropsScreen) {
  RandomGenerator g;
  ASSERT_EQ(g.CellGrid(128, 640, 480), 99);
  EXPECT_EQ(g.CellX[0], 0);
  EXPECT_EQ(g.CellY[0], 480);
  EXPECT_EQ(g.CellX[1], 64);
  EXPECT_EQ(g.CellY[11], 416);
  EXPECT_EQ(g.CellX[98], 640);
  // Rounding 7.5 up to 8 rows carries the last one past the top edge: 480 - 8 * 64 = -32.
  EXPECT_EQ(g.CellY[98], -32);
  // Half-cells round to the even neighbour: 2.5 gives 2, 7.5 gives 8.
  ASSERT_EQ(g.CellGrid(5, 10, 5), 15);
  EXPECT_EQ(g.CellX[1], 2);
  EXPECT_EQ(g.CellX[3], 8);
  EXPECT_EQ(g.CellY[5], 2);
}

// A grid that cannot be laid, or counted in 16 bits, lays no cells and keeps none of
// an earlier grid.
TEST(RandomGeneratorTest, CellGridWithoutACountableGridIsEmpty) {
  struct Case {
    int16_t cell, width, height;
  } cases[] = {{0, 640, 480}, {-4, 640, 480}, {1, 32767, 32767}, {2, 640, -480}};
  for (const auto& c : cases) {
    RandomGenerator g;
    // Lays 99 points first, so the empty lists below prove that a refused grid clears the old one.
    g.CellGrid(128, 640, 480);
    EXPECT_EQ(g.CellGrid(c.cell, c.width, c.height), 0) << c.cell;
    EXPECT_TRUE(g.CellX.empty());
    EXPECT_TRUE(g.CellY.empty());
  }
}

}  // namespace
}  // namespace bf
