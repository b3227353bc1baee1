// The settings store. Every read goes to the file through the profile, one key at a
// time, so a second copy of the saver always sees what the dialog last wrote; every
// write is one key, replaced atomically by the profile. Bad stored values fall back to
// the key's default rather than stopping anything, and a failed write is reported and
// then ignored, as the dialogs expect to go on with their next write.
#include "settings/settings.h"

#include <climits>
#include <cstdio>

#include "settings/data_file.h"

namespace bf {

namespace {

constexpr const char* kIniName = "tovan.INI";
constexpr const char* kMain = "tovan";
constexpr const char* kSound = "csound";
constexpr size_t kReadLimit = 80;
// Keys that hold a path read up to the system's limit: an 80-character cut would send
// the saver to another folder than the one the user chose.
constexpr size_t kPathReadLimit = PATH_MAX;
constexpr const char* kWriteError = "Error while writing profile string";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Text the file format cannot hold as one key or one value: a line break would start a
// new line of the file (another key, another section), so writing it would corrupt
// whatever follows. Such a write is refused and reported like any failed write.
// A key with blanks around it is refused too: the reader trims names, so it would never
// read back (a sound set for a picture named " a.jpg" would be lost unreported).
bool SafeKey(const std::string& key) {
  if (key.empty() || key[0] == '[' || key[0] == ';' || key[0] == '#') return false;
  if (IsBlank(key.front()) || IsBlank(key.back())) return false;
  return key.find_first_of(std::string("=\r\n\0", 4)) == std::string::npos;
}

bool SafeValue(const std::string& value) {
  return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace

SettingsStore::SettingsStore(Profile& profile, Files& files, Messages& messages, Desktop& desktop,
                             Settings& settings, DataFile& data)
    : profile_(profile),
      files_(files),
      messages_(messages),
      desktop_(desktop),
      s_(settings),
      data_(data) {}

std::string SettingsStore::GetWindowsDir() {
  // No length limit: a cut folder would send every write somewhere else.
  std::string dir = desktop_.SettingsFolder();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string SettingsStore::NumberText(int32_t v) {
  return v < 0 ? std::to_string(v) : " " + std::to_string(v);
}

int16_t SettingsStore::ParseNumber(const std::string& text, int16_t fallback) {
  size_t i = 0, n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const size_t digits = i;
  int32_t value = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    if (value > 32768) return fallback;  // stops growth long before int32 overflows
  }
  if (i == digits) return fallback;
  while (i < n && IsBlank(text[i])) ++i;
  if (i != n) return fallback;
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return fallback;
  return int16_t(value);
}

std::string SettingsStore::IniPath() const { return files_.Resolve(s_.SettingsDir + kIniName); }

std::string SettingsStore::ReadKey(const std::string& folder, const std::string& section,
                                   const std::string& key, size_t limit) {
  auto v = profile_.Read(section, key, files_.Resolve(folder + kIniName));
  if (!v) return {};
  std::string s = v->substr(0, limit);
  return s.substr(0, s.find('\0'));
}

int16_t SettingsStore::ReadNumber(const std::string& folder, const std::string& section,
                                  const std::string& key, int16_t dflt) {
  std::string v = ReadKey(folder, section, key);
  return v.empty() ? dflt : ParseNumber(v, dflt);
}

void SettingsStore::WriteKey(const std::string& section, const std::string& key,
                             const std::string& value) {
  if (!SafeKey(key) || !SafeValue(value) || !profile_.Write(section, key, value, IniPath()))
    messages_.Show(kWriteError);
}

void SettingsStore::LoadSettings(const std::string& folder) {
  s_.HomeDir = ReadKey(folder, kMain, "HomeDir", kPathReadLimit);
  data_.ReadDataFile();
  s_.ImgDir = ReadKey(folder, kMain, "ImgDir", kPathReadLimit);
  if (s_.ImgDir.empty()) s_.ImgDir = s_.SettingsDir;
  s_.SeOption = ReadNumber(folder, kMain, "SeOption", 2);
  if (s_.SeOption <= 0 || (s_.SeOption > EffectCount && s_.SeOption != RandomEffect))
    s_.SeOption = 2;
  s_.DelayFactor = ReadNumber(folder, kMain, "DelayFactor", 5);
  s_.DelayOption = ReadNumber(folder, kMain, "DelayOption", 8);
  s_.UseDemoImgs = ReadNumber(folder, kMain, "UseDemoImgs", -1);
  s_.ImgOrder = ReadNumber(folder, kMain, "ImgOrder", OrderAlphabetical);
  s_.NT4_Flag = ReadNumber(folder, kMain, "NT4_Flag", 0);
  s_.WPCreateDate = ReadKey(folder, kMain, "WPCreateDate");
  s_.WPCreateType = ReadNumber(folder, kMain, "WPCreateType", 0);
  s_.EnlargeImage = ReadNumber(folder, kMain, "EnlargeImage", 0);
  ReadSoundOff(s_.SettingsDir);
}

void SettingsStore::ReadWallpaperStyle(const std::string& folder) {
  s_.WPStyle = ReadNumber(folder, kMain, "WPStyle", 0);
}

void SettingsStore::ReadEffectFlags() {
  int16_t count = 0, last = 0;
  for (int slot = 0; slot < EffectCount; ++slot) {
    char key[16];
    std::snprintf(key, sizeof key, "Se%03d", slot);
    // A missing key, or one that is not a number, leaves the effect available.
    int16_t enabled = ReadNumber(s_.SettingsDir, kMain, key, -1);
    s_.EffectTable[slot].Enabled = enabled;
    if (enabled == -1) {
      ++count;
      last = int16_t(slot);
    }
  }
  s_.EnabledEffectCount = count;
  if (count > 1) {
    s_.SeOption = RandomEffect;
  } else if (count == 0) {
    s_.SeOption = 2;
    s_.EnabledEffectCount = 1;
  } else {
    s_.SeOption = int16_t(last + 1);
  }
}

void SettingsStore::ReadSoundOff(const std::string& folder) {
  s_.SoundOff = ReadNumber(folder, kSound, "SoundOff", 0);
}

std::string SettingsStore::ReadSoundFile(const std::string& folder, const std::string& imageKey) {
  std::string all = ReadKey(folder, kSound, "AllImageFiles", kPathReadLimit);
  if (!all.empty()) {
    s_.AllImagesSound = all;
    return all;
  }
  s_.AllImagesSound.clear();
  return imageKey.empty() ? std::string() : ReadKey(folder, kSound, imageKey, kPathReadLimit);
}

int16_t SettingsStore::ReadLoopFlag(const std::string& folder, const std::string& imageKey) {
  const std::string key = s_.AllImagesSound.empty() ? "Flag1_" + imageKey : "Flag1_All_Images";
  return ReadNumber(folder, kSound, key, 0);
}

void SettingsStore::SaveDelayFactor() {
  WriteKey(kMain, "DelayFactor", NumberText(s_.DelayFactor));
}
void SettingsStore::SaveDelayOption() {
  WriteKey(kMain, "DelayOption", NumberText(s_.DelayOption));
}
void SettingsStore::SaveUseDemoImgs() {
  WriteKey(kMain, "UseDemoImgs", NumberText(s_.UseDemoImgs));
}
void SettingsStore::SaveImgOrder() { WriteKey(kMain, "ImgOrder", NumberText(s_.ImgOrder)); }
void SettingsStore::SaveSeOption() { WriteKey(kMain, "SeOption", NumberText(s_.SeOption)); }
void SettingsStore::SaveEnlargeImage() {
  WriteKey(kMain, "EnlargeImage", NumberText(s_.EnlargeImage));
}
void SettingsStore::SaveWPCreateType() {
  WriteKey(kMain, "WPCreateType", NumberText(s_.WPCreateType));
}
void SettingsStore::SaveWPCreateDate() { WriteKey(kMain, "WPCreateDate", s_.WPCreateDate); }
void SettingsStore::SaveImgDir() { WriteKey(kMain, "ImgDir", s_.ImgDir); }

void SettingsStore::SaveEffectFlags() {
  for (int slot = 0; slot < EffectCount; ++slot) {
    char key[16];
    std::snprintf(key, sizeof key, "Se%03d", slot);
    WriteKey(kMain, key, NumberText(s_.EffectTable[slot].Enabled));
  }
}

void SettingsStore::SaveSoundOff() { WriteKey(kSound, "SOUNDOFF", NumberText(s_.SoundOff)); }

void SettingsStore::WriteSoundText(const std::string& key, const std::string& value) {
  WriteKey(kSound, key, value);
}

void SettingsStore::WriteSoundNumber(const std::string& key, int16_t value) {
  WriteKey(kSound, key, NumberText(value));
}

}  // namespace bf
