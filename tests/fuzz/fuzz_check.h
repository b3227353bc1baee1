// The fuzz targets' one assertion: a broken promise aborts with its reason, which
// libFuzzer (and the replay) reports with the input that broke it. Plain C++, for the
// targets that link no platform.
#pragma once
#include <cstdio>
#include <cstdlib>

namespace bf::fuzz {

inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace bf::fuzz
