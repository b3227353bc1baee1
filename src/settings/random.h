// The program's own random generator: a subtractive lagged generator over a table
// of 100 long integers with a shuffle stage, and the draws built on it.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bf {

inline constexpr const char* SeedPrefix = "Quixotelamp";

class RandomGenerator {
 public:
  RandomGenerator();
  void SeedRandom(const std::string& seed);
  int32_t NextRandom();
  int16_t RandomInt(int16_t lo, int16_t hi);
  int16_t DealCard(const std::string& command, int16_t n);
  // Lays the Raindrops grid; fills CellX and CellY; returns the cell count.
  int16_t CellGrid(int16_t cell, int16_t width, int16_t height);
  std::vector<int16_t> CellX, CellY;

 private:
  std::array<int32_t, 101> T_{};  // 1-based
  std::array<int16_t, 100> deck_{};
  int16_t left_ = 0;
};

}  // namespace bf
