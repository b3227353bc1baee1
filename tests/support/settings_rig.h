// What tests of the settings side share: a settings store with its data file on the
// virtual host (rigs derive from it), a layout row by name, and a written BMP's
// header.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "settings/data_file.h"
#include "settings/settings.h"
#include "support/virtual_host.h"

namespace bf::test {

struct StoreRig {
  VirtualHost host;
  Settings s;
  DataRecord record;
  BackupFlags flags;
  DataFile data{host.files, host.messages, s, record, flags};
  SettingsStore store{host.profile, host.files, host.messages, host.desktop, s, data};
};

// The layout's row named name, or null.
inline const ControlLayout* Row(const FormLayout& f, const std::string& name) {
  for (const ControlLayout& c : f.controls)
    if (c.name == name) return &c;
  return nullptr;
}

// Width, height and bits per pixel from a BMP file's header; zeros when it is none.
struct BmpHeader {
  int32_t w = 0, h = 0, bpp = 0;
  bool operator==(const BmpHeader&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const BmpHeader& b) {
  return o << b.w << "x" << b.h << "x" << b.bpp;
}
inline BmpHeader ReadHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 30 || b[0] != 'B' || b[1] != 'M') return {};
  auto i32 = [&](size_t at) {
    return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
  };
  return {i32(18), std::abs(i32(22)), int32_t(b[28] | b[29] << 8)};
}

}  // namespace bf::test
