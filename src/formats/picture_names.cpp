#include "formats/picture_names.h"

#include <cctype>

namespace bf {

namespace {

struct Ending {
  std::string_view text;  // with the dot, lower case
  PictureKind kind;
};

constexpr Ending kEndings[] = {
    {".bmp", PictureKind::kBmp},  {".gif", PictureKind::kGif},   {".jpg", PictureKind::kJpeg},
    {".jpeg", PictureKind::kJpeg}, {".jpe", PictureKind::kJpeg}, {".tif", PictureKind::kTiff},
    {".tiff", PictureKind::kTiff}, {".png", PictureKind::kPng},  {".webp", PictureKind::kWebp},
};

bool EndsWithFolded(std::string_view name, std::string_view end) {
  if (name.size() < end.size()) return false;
  const std::string_view tail = name.substr(name.size() - end.size());
  for (size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != end[i]) return false;
  return true;
}

}  // namespace

PictureKind PictureKindOfName(std::string_view name) {
  for (const Ending& e : kEndings)
    if (EndsWithFolded(name, e.text)) return e.kind;
  return PictureKind::kUnknown;
}

bool PatternMeansSameFormat(std::string_view pattern, std::string_view name) {
  if (pattern.size() < 3 || pattern.substr(0, 2) != "*." || pattern.find_first_of("*?", 1) != std::string_view::npos)
    return false;
  const std::string_view ending = pattern.substr(1);
  for (const Ending& e : kEndings)
    if (ending.size() == e.text.size() && EndsWithFolded(ending, e.text)) return PictureKindOfName(name) == e.kind;
  return false;
}

}  // namespace bf
