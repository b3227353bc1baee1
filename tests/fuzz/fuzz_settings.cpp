// tovan.INI as the saver and its dialogs meet it: each input is the file, read through
// the settings store on the real profile and files, then written key by key. Reads
// must agree with the profile rules (first section and first key of a name, without
// case, values trimmed), and every write the store accepts must read back.
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "support/folder_desktop.h"
#include "platform/ini_profile.h"
#include "platform/local_files.h"
#include "settings/data_file.h"
#include "settings/settings.h"

namespace {

using bf::fuzz::Check;

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The profile rules read straight off the text, line by line, as a second opinion.
std::optional<std::string> Lookup(const std::string& text, const std::string& section, const std::string& key) {
  bool in = false, seen = false;
  for (size_t start = 0; start < text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = Trim(text.substr(start, nl - start));
    start = nl + 1;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      if (seen) return std::nullopt;
      in = SameName(Trim(line.substr(1, line.size() - 2)), section);
      seen = in;
      continue;
    }
    if (!in || line.empty() || line[0] == ';' || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq != std::string::npos && SameName(Trim(line.substr(0, eq)), key)) return Trim(line.substr(eq + 1));
  }
  return std::nullopt;
}

// A key the store accepts and the file can hold as it is.
bool PlainKey(const std::string& k) {
  return !k.empty() && k == Trim(k) && k.find_first_of(std::string("=\r\n\0", 4)) == std::string::npos &&
         k[0] != '[' && k[0] != ';' && k[0] != '#';
}

bool PlainValue(const std::string& v) { return v.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

const char* const kKeys[] = {"DelayFactor", "delayfactor", "SoundOff", "AllImageFiles", "Flag1_a.jpg",
                             "a.jpg",       "Se007",       "ImgDir",   "x y",           "[x]", "k=v"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = bf::fuzz::ScratchFolder("fuzz_settings");
  const std::string ini = dir + "tovan.INI";
  std::filesystem::remove(dir + "tovan.dat");
  Check(bf::fuzz::WriteFile(ini, data, size), "cannot write the input");
  const std::string text(reinterpret_cast<const char*>(data), size);

  bf::LocalFiles files;
  bf::IniProfile profile(files);
  bf::fuzz::CountingMessages messages;
  bf::test::FolderDesktop desktop(dir);
  bf::Settings s;
  bf::DataRecord record;
  bf::BackupFlags flags;
  bf::DataFile dataFile(files, messages, s, record, flags);
  bf::SettingsStore store(profile, files, messages, desktop, s, dataFile);

  // Start-up, as the saver reads it.
  s.SettingsDir = store.SettingsFolder();
  store.LoadSettings(s.SettingsDir);
  store.ReadWallpaperStyle(s.SettingsDir);
  store.ReadEffectFlags();
  Check(s.EnabledEffectCount >= 1 && s.EnabledEffectCount <= bf::EffectCount, "effect count out of range");
  Check(s.SeOption == bf::RandomEffect || (s.SeOption >= 1 && s.SeOption <= bf::EffectCount),
        "effect option out of range");

  // A key and a value taken from the input, and two of the fixed keys picked by it.
  const size_t cut = size / 2;
  const std::string ownKey = text.substr(0, std::min<size_t>(cut, 24));
  const std::string ownValue = text.substr(cut, 60);
  const size_t pick = size + (size ? data[size - 1] : 0);
  const std::vector<std::string> keys = {ownKey, kKeys[pick % std::size(kKeys)],
                                         kKeys[(pick / 7 + 3) % std::size(kKeys)]};
  for (const std::string& key : keys) {
    for (const char* section : {"csound", "tovan"})
      Check(profile.Read(section, key, ini) == Lookup(text, section, key), "a read disagrees with the profile rules");
    store.ReadSoundFile(s.SettingsDir, key);
    store.ReadLoopFlag(s.SettingsDir, key);
  }

  // Writes, each of which must read back.
  s.DelayFactor = int16_t(size % 200 - 100);
  s.ImgOrder = int16_t(size % 3);
  store.Save({&bf::Settings::DelayFactor});
  store.Save({&bf::Settings::ImgOrder});
  for (const std::string& key : {keys[0], keys[1]}) {
    const int before = messages.shown;
    store.WriteSoundText(key, ownValue);
    if (!PlainKey(key) || !PlainValue(ownValue)) {
      Check(messages.shown == before + 1, "an unsafe write was not refused");
      continue;
    }
    Check(messages.shown == before, "a plain write failed");
    Check(profile.Read("csound", key, ini) == Trim(ownValue), "a write does not read back");
  }
  const int16_t delay = s.DelayFactor, order = s.ImgOrder;
  store.LoadSettings(s.SettingsDir);
  Check(s.DelayFactor == delay && s.ImgOrder == order, "saved numbers do not read back");
  return 0;
}
