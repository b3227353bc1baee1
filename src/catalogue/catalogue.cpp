#include "catalogue/catalogue.h"

#include <algorithm>

#include "formats/picture_names.h"

namespace bf {

Catalogue::Catalogue(Files& files, Messages& messages, Settings& settings, RandomGenerator& rng)
    : files_(files), messages_(messages), s_(settings), rng_(rng) {}

bool Catalogue::Accepted(const std::string& name) { return PictureKindOfName(name) != PictureKind::kUnknown; }

void Catalogue::BuildImageList() {
  // Names are joined to the folder as they stand, so the folder must end in one; the
  // message names the folder as the user stored it.
  const std::string stored = s_.ImgDir;
  if (!s_.ImgDir.empty() && s_.ImgDir.back() != '/') s_.ImgDir += '/';
  auto listing = files_.ListFiles(s_.ImgDir);
  if (!listing) {
    messages_.Show(stored + " can not be accessed; using " + s_.SettingsDir);
    s_.ImgDir = s_.SettingsDir;
    listing = files_.ListFiles(s_.ImgDir);
  }
  ImageNames.clear();
  ImageCount = 0;
  for (const std::string& name : listing.value_or(std::vector<std::string>{})) {
    if (ImageCount >= MaxImages) break;
    if (!Accepted(name)) continue;
    ImageNames.push_back(name);
    ++ImageCount;
  }
  if (s_.ImgOrder == OrderAlphabetical) SortImageNames();
  if (ImageCount == 0) {
    messages_.Show("No Files To Display");
    if (onEmpty) onEmpty();
  }
}

void Catalogue::SortImageNames() {
  // Full passes, ordinal comparison: the order the user sees in the settings dialog.
  for (int pass = 0; pass < ImageCount; ++pass)
    for (int j = 0; j + 1 < ImageCount; ++j)
      if (ImageNames[j].compare(ImageNames[j + 1]) > 0) std::swap(ImageNames[j], ImageNames[j + 1]);
}

void Catalogue::EnsureBuilt() {
  if (built) return;
  BuildImageList();
  built = true;
}

std::string Catalogue::NextImageName() {
  if (!built) {
    EnsureBuilt();
    if (ImageCount == 0) return "";
    if (s_.ImgOrder == OrderRandom) {
      current = RandomIndex();
      return ImageNames[current];
    }
  }
  if (ImageCount == 0) return "";
  if (s_.ImgOrder == OrderRandom) {
    if (ImageCount > 1) {
      const int16_t previous = current;
      do {
        current = RandomIndex();
      } while (current == previous);
      return ImageNames[current];
    }
    return ImageNames[0];
  }
  std::string name;
  if (current < ImageCount && current >= 0) {
    name = ImageNames[current];
  } else {
    name = ImageNames[0];
    current = 0;
  }
  ++current;
  return name;
}

int16_t Catalogue::RandomIndex() {
  if (shares > 1 && share >= 0 && share < shares && ImageCount >= 2 * shares) {
    const int16_t inShare = int16_t((ImageCount - share + shares - 1) / shares);
    return int16_t(share + rng_.RandomInt(0, int16_t(inShare - 1)) * shares);
  }
  return rng_.RandomInt(0, int16_t(ImageCount - 1));
}

std::string Catalogue::RandomImageName() {
  EnsureBuilt();
  if (ImageCount == 0) return "";
  return ImageNames[rng_.RandomInt(0, int16_t(ImageCount - 1))];
}

}  // namespace bf
