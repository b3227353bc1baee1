// The real host's uniform source: one generator for the process, seeded once from the
// system's entropy when the host is built, so every run draws differently.
#pragma once
#include <cstdint>
#include <random>

#include "platform/platform.h"

namespace bf::qt {

class QtRandom : public UniformSource {
 public:
  // The top 53 bits as a fraction: exactly [0, 1), whatever the library's distributions do.
  double Uniform() override { return double(gen_() >> 11) * 0x1.0p-53; }

 private:
  std::mt19937_64 gen_{std::random_device{}()};
};

}  // namespace bf::qt
