// The names picture files go under: which format a file name's ending stands for, in
// any case. .BMP, .GIF, .JPG and .TIF, the endings the file type lists show, stand for
// their formats; so do .jpeg and .jpe (JPEG) and .tiff (TIFF), the names Linux
// programs give them; .png and .webp are the two formats beyond those four. The
// catalogue accepts a name by it, and a file list's "*.jpg" stands for every JPEG name.
#pragma once
#include <string_view>

#include "formats/picture_kind.h"

namespace bf {

// The format a name's ending stands for; kUnknown for any other name (also one that is
// nothing but the ending's letters, without the dot).
PictureKind PictureKindOfName(std::string_view name);

// Whether a pattern of the form "*.ext" stands for name's format: "*.jpg" for
// "IMG.JPEG", "*.tif" for "scan.tiff". False for any other pattern, and for endings
// that are no picture format's.
bool PatternMeansSameFormat(std::string_view pattern, std::string_view name);

}  // namespace bf
