#include "qt/imaging/qt_imaging.h"

namespace bf::qt {

QtImaging::QtImaging(Size twipsPerPixel, ThreadStarter startThread)
    : twipsPerPixel_(twipsPerPixel), startThread_(std::move(startThread)) {
  PrepareDecoders();
}

std::unique_ptr<ImageInstance> QtImaging::Create() { return std::make_unique<QtImage>(twipsPerPixel_, startThread_); }

}  // namespace bf::qt
