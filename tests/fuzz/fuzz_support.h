// What the fuzz targets share: a scratch folder (in memory where there is one, since
// every run writes files), a check that aborts with a reason, and the message boxes
// the settings code asks for (its desktop is support/folder_desktop.h).
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/platform.h"

namespace bf::fuzz {

// A fresh folder for the process, removed when it exits; ends in '/'. Never destroyed,
// so the removal at exit still has its name.
inline const std::string& ScratchFolder(const char* name) {
  static const std::string* dir = [name] {
    const std::filesystem::path base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = (base / (std::string(name) + "_XXXXXX")).string();
    Check(mkdtemp(tmpl.data()) != nullptr, "cannot make a scratch folder");
    std::atexit([] { std::filesystem::remove_all(ScratchFolder(nullptr)); });
    return new std::string(tmpl + "/");
  }();
  return *dir;
}

inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

class CountingMessages : public Messages {
 public:
  MsgAnswer Show(const std::string&, const std::string&, MsgButtons, MsgIcon) override {
    ++shown;
    return MsgAnswer::Ok;
  }
  int shown = 0;
};

}  // namespace bf::fuzz
