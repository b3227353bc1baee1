// The image catalogue: the picture files of the image folder, built once per run on
// first use, handed out alphabetically (round and round) or at random without an
// immediate repeat. The daily-wallpaper draw leaves the slideshow position alone.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "settings/random.h"
#include "settings/settings.h"

namespace bf {

constexpr int16_t MaxImages = 200;

class Catalogue {
 public:
  Catalogue(Files& files, Messages& messages, Settings& settings, RandomGenerator& rng);

  std::string NextImageName();
  // For the daily wallpaper: leaves the slideshow's position alone.
  std::string RandomImageName();
  void BuildImageList();
  void SortImageNames();
  static bool Accepted(const std::string& name);

  std::vector<std::string> ImageNames;
  int16_t ImageCount = 0;
  bool built = false;
  int16_t current = 0;
  // In random order, the share of the pictures this one draws from (those whose index
  // leaves it over when divided by shares): slideshows beside each other never show
  // the same picture while each share holds two or more.
  int16_t share = 0, shares = 1;
  // Called after "No Files To Display": the saver window closes.
  std::function<void()> onEmpty;

 private:
  void EnsureBuilt();
  int16_t RandomIndex();
  Files& files_;
  Messages& messages_;
  Settings& s_;
  RandomGenerator& rng_;
};

}  // namespace bf
