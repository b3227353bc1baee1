// The parts of a platform the guard has no use for: it decodes no picture, plays no
// sound, opens no saver window, draws no wallpaper and draws no random numbers. Each refuses or does nothing,
// so that a call that should never come harms nothing.
#pragma once
#include <memory>
#include <string>

#include "platform/imaging.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/sound.h"

namespace bf {

class NoImaging : public Imaging {
 public:
  std::unique_ptr<ImageInstance> Create() override { return nullptr; }
};

class NoSound : public SoundDevice {
 public:
  int SendCommand(const std::string&, std::string* reply) override {
    if (reply) reply->clear();
    return 1;
  }
  bool PlayWave(const std::string&, int) override { return false; }
};

class NoWallpaper : public Wallpaper {
 public:
  void Set(const std::string&, bool) override {}
  void Clear() override {}
};

// The guard's screen is its covers, not a saver window.
class NoSaverWindow : public SaverWindowHost {
 public:
  void Open(Scene&, WindowEvents) override {}
  void Close() override {}
  bool IsOpen() override { return false; }
};

// Its failures are message boxes of its own; no run of its is inside a host's window.
class NoFailureReport : public FailureReport {
 public:
  void Report(const std::string&) override {}
};

class NoUniform : public UniformSource {
 public:
  double Uniform() override { return 0; }
};

}  // namespace bf
