#include "platform/ini_profile.h"

// Plain bytes: no UTF-8 conversion, so any file content loads.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace bf {

namespace {

// Bytes of arbitrary content must not be taken for UTF-8 or rejected: plain bytes in,
// plain bytes out, multi-line values off.
void Configure(CSimpleIniA& ini) {
  ini.SetUnicode(false);
  ini.SetMultiKey(false);
  ini.SetMultiLine(false);
  ini.SetSpaces(false);
  ini.SetQuotes(false);
}

bool LoadInto(Files& files, const std::string& path, CSimpleIniA& ini) {
  auto bytes = files.ReadAll(files.Resolve(path));
  if (!bytes) return false;
  if (bytes->empty()) return true;
  return ini.LoadData(reinterpret_cast<const char*>(bytes->data()), bytes->size()) >= 0;
}

}  // namespace

std::optional<std::string> IniProfile::Read(const std::string& section, const std::string& key,
                                            const std::string& file) {
  CSimpleIniA ini(false, false, false);  // case-insensitive names
  Configure(ini);
  if (!LoadInto(files_, file, ini)) return std::nullopt;
  const char* v = ini.GetValue(section.c_str(), key.c_str(), nullptr);
  if (!v) return std::nullopt;
  std::string s(v);
  auto b = s.find_first_not_of(" \t\r");
  auto e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool IniProfile::Write(const std::string& section, const std::string& key,
                       const std::string& value, const std::string& file) {
  CSimpleIniA ini(false, false, false);
  Configure(ini);
  const std::string path = files_.Resolve(file);
  if (files_.Exists(path) && !LoadInto(files_, path, ini)) return false;
  if (ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0) return false;
  std::string out;
  if (ini.Save(out) < 0) return false;
  return files_.WriteAll(path, std::vector<uint8_t>(out.begin(), out.end()));
}

}  // namespace bf
