// The settings store. Every read goes to the file through the profile, so a second
// copy of the saver always sees what the dialog last wrote. Bad stored values fall
// back to the key's default rather than stopping anything, and a failed write is
// reported and then ignored, as the dialogs expect to go on with their next write.
#include "settings/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "formats/picture_names.h"
#include "settings/data_file.h"
#include "settings/file_names.h"

namespace bf {

namespace {

constexpr const char* kMain = "tovan";

using R = SettingReader;
using T = TextDefault;

constexpr ValueRange kAny{INT16_MIN, INT16_MAX, std::nullopt};
// The effects by number, or random among the enabled ones.
constexpr ValueRange kEffectChoice{1, EffectCount, RandomEffect};

using O = OutOfRange;

// clang-format off
constexpr SettingRow kRows[] = {
  // section      key              field                     default            range              outside         read limit      read by
  {kMain,         "ImgDir",        &Settings::ImgDir,        T::PictureFolder,  kAny,              O::Kept,        kPathReadLimit, R::LoadSettings},
  {kMain,         "SeOption",      &Settings::SeOption,      2,                 kEffectChoice,     O::ReadDefault, kReadLimit,     R::LoadSettings},
  {kMain,         "DelayFactor",   &Settings::DelayFactor,   5,                 kAny,              O::Kept,        kReadLimit,     R::LoadSettings},
  {kMain,         "DelayOption",   &Settings::DelayOption,   8,                 kDisplayTimeRange, O::ShowMinimum, kReadLimit,     R::LoadSettings},
  {kMain,         "UseDemoImgs",   &Settings::UseDemoImgs,   -1,                kAny,              O::Kept,        kReadLimit,     R::LoadSettings},
  {kMain,         "ImgOrder",      &Settings::ImgOrder,      OrderAlphabetical, kAny,              O::Kept,        kReadLimit,     R::LoadSettings},
  {kMain,         "NT4_Flag",      &Settings::NT4_Flag,      0,                 kAny,              O::Kept,        kReadLimit,     R::LoadSettings, nullptr, false},
  {kMain,         "WPCreateDate",  &Settings::WPCreateDate,  T::Empty,          kAny,              O::Kept,        kReadLimit,     R::LoadSettings},
  {kMain,         "WPCreateType",  &Settings::WPCreateType,  0,                 kAny,              O::Kept,        kReadLimit,     R::LoadSettings},
  {kMain,         "EnlargeImage",  &Settings::EnlargeImage,  0,                 kAny,              O::Kept,        kReadLimit,     R::LoadSettings},
  // The lock checks the login password; anything but 1 is the stored password.
  {kMain,         "UseLoginPassword", &Settings::UseLoginPassword, 0,           kAny,              O::Kept,        kReadLimit,     R::LoadSettings},
  {kMain,         "AllMonitors",   &Settings::AllMonitors,   1,                 kAny,              O::Kept,        kReadLimit,     R::LoadSettings},
  {kMain,         "WPStyle",       &Settings::WPStyle,       0,                 kAny,              O::Kept,        kReadLimit,     R::WallpaperStyle},
  // A missing slot key, or one that is not a number, leaves the effect available.
  {kMain,         "Se",            &Settings::EffectTable,   -1,                kAny,              O::Kept,        kReadLimit,     R::EffectFlags},
  // Read as "SoundOff" and written as "SOUNDOFF": one key, names being without case.
  {kSoundSection, "SoundOff",      &Settings::SoundOff,      0,                 kAny,              O::Kept,        kReadLimit,     R::SoundOff, "SOUNDOFF"},
  {kSoundSection, kAllImagesSoundKey, &Settings::AllImagesSound, T::Empty,      kAny,              O::Kept,        kPathReadLimit, R::SoundFile},
};
// clang-format on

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

const SettingRow& RowOf(const SettingField& field) {
  for (const SettingRow& row : kRows)
    if (row.field == field) return row;
  throw std::logic_error("a settings field without a row");
}

}  // namespace

std::span<const SettingRow> SettingsTable() { return kRows; }

int16_t Corrected(const SettingRow& row, int16_t value, ValueUse use) {
  if (row.range.Holds(value)) return value;
  switch (row.outside) {
    case OutOfRange::Kept: break;
    case OutOfRange::ReadDefault:
      if (use == ValueUse::Read) return row.dflt.number;
      break;
    case OutOfRange::ShowMinimum:
      if (use == ValueUse::Show && value < row.range.min) return row.range.min;
      break;
  }
  return value;
}

void CorrectForShow(Settings& settings) {
  for (const SettingRow& row : kRows)
    if (auto* n = std::get_if<int16_t Settings::*>(&row.field))
      settings.*(*n) = Corrected(row, settings.*(*n), ValueUse::Show);
}

Settings::Settings() {
  for (const SettingRow& row : kRows) {
    if (auto* n = std::get_if<int16_t Settings::*>(&row.field)) {
      this->*(*n) = row.dflt.number;
    } else if (auto* slots = std::get_if<std::array<EffectSlot, EffectCount> Settings::*>(&row.field)) {
      for (EffectSlot& slot : this->*(*slots)) slot.Enabled = row.dflt.number;
      EnabledEffectCount = row.dflt.number == -1 ? EffectCount : 1;
    }
  }
}

void WriteReport::Failed(const std::string& text, const std::error_code& why) {
  if (std::find(reported_.begin(), reported_.end(), why) != reported_.end()) return;
  reported_.push_back(why);
  messages_.Show(text);
}

SettingsStore::SettingsStore(Profile& profile, Files& files, Messages& messages, Desktop& desktop,
                             Settings& settings, DataFile& data)
    : profile_(profile),
      files_(files),
      messages_(messages),
      desktop_(desktop),
      s_(settings),
      data_(data) {}

std::string SettingsStore::SettingsFolder() {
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

std::string SettingsStore::SlotKey(int slot) {
  char key[16];
  std::snprintf(key, sizeof key, "Se%03d", slot);
  return key;
}

std::string SettingsStore::FileInSettings(const char* name) const {
  return files_.Resolve(s_.SettingsDir + name);
}

void SettingsStore::RemoveStaleTemporaries() {
  // The files' own names need no look-up: their temporaries are matched without regard
  // to case.
  for (const char* name : kWrittenFiles) files_.RemoveStaleTemporaries(s_.SettingsDir + name);
}

std::string SettingsStore::ReadKey(const std::string& folder, const std::string& section,
                                   const std::string& key, size_t limit) {
  auto v = profile_.Read(section, key, files_.Resolve(folder + kSettingsFile));
  if (!v) return {};
  std::string s = v->substr(0, limit);
  return s.substr(0, s.find('\0'));
}

namespace {

bool SameNameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool SettingsStore::SettingsFolderHoldsPictures() const {
  const auto names = files_.ListFiles(s_.SettingsDir);
  if (!names) return false;
  // The daily wallpaper's bitmap is the program's own copy of a picture, not one of
  // the user's.
  return std::any_of(names->begin(), names->end(), [](const std::string& n) {
    return PictureKindOfName(n) != PictureKind::kUnknown && !SameNameNoCase(n, kWallpaperFile);
  });
}

std::string SettingsStore::DefaultText(TextDefault d) const {
  if (d == TextDefault::Empty) return {};
  // The settings folder is the picture folder; while it holds no picture, the pictures
  // installed with the program stand in, so that a first run shows some.
  if (SettingsFolderHoldsPictures()) return s_.SettingsDir;
  std::string samples = desktop_.SamplePictures();
  if (!samples.empty() && samples.back() != '/') samples += '/';
  return !samples.empty() && files_.IsFolder(samples) ? samples : s_.SettingsDir;
}

void SettingsStore::ReadRow(const std::string& folder, const SettingRow& row) {
  auto number = [&](const std::string& key) {
    const std::string v = ReadKey(folder, row.section, key, row.readLimit);
    return v.empty() ? row.dflt.number : ParseNumber(v, row.dflt.number);
  };
  if (auto* n = std::get_if<int16_t Settings::*>(&row.field)) {
    s_.*(*n) = Corrected(row, number(row.key), ValueUse::Read);
  } else if (auto* t = std::get_if<std::string Settings::*>(&row.field)) {
    std::string v = ReadKey(folder, row.section, row.key, row.readLimit);
    s_.*(*t) = v.empty() ? DefaultText(row.dflt.text) : std::move(v);
  } else {
    auto& slots = s_.*std::get<std::array<EffectSlot, EffectCount> Settings::*>(row.field);
    for (int slot = 0; slot < EffectCount; ++slot) slots[size_t(slot)].Enabled = number(SlotKey(slot));
  }
}

void SettingsStore::ReadRows(const std::string& folder, SettingReader reader) {
  for (const SettingRow& row : kRows)
    if (row.reader == reader) ReadRow(folder, row);
}

void SettingsStore::LoadSettings(const std::string& folder) {
  data_.ReadDataFile();
  ReadRows(folder, SettingReader::LoadSettings);
  data_.record().LoginPassword = s_.UseLoginPassword == 1;
  ReadSoundOff(s_.SettingsDir);
}

void SettingsStore::ReadWallpaperStyle(const std::string& folder) {
  ReadRows(folder, SettingReader::WallpaperStyle);
}

void SettingsStore::ReadEffectFlags() {
  ReadRows(s_.SettingsDir, SettingReader::EffectFlags);
  int16_t count = 0, last = 0;
  for (int slot = 0; slot < EffectCount; ++slot)
    if (s_.EffectTable[size_t(slot)].Enabled == -1) {
      ++count;
      last = int16_t(slot);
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
  ReadRows(folder, SettingReader::SoundOff);
}

std::string SettingsStore::ReadSoundFile(const std::string& folder, const std::string& imageKey) {
  ReadRows(folder, SettingReader::SoundFile);
  if (!s_.AllImagesSound.empty()) return s_.AllImagesSound;
  return imageKey.empty() ? std::string() : ReadKey(folder, kSoundSection, imageKey, kPathReadLimit);
}

int16_t SettingsStore::ReadLoopFlag(const std::string& folder, const std::string& imageKey) {
  const std::string key = s_.AllImagesSound.empty() ? kLoopKeyPrefix + imageKey : kAllImagesLoopKey;
  const std::string v = ReadKey(folder, kSoundSection, key);
  return v.empty() ? 0 : ParseNumber(v, 0);
}

bool SettingsStore::Entries(const SettingRow& row, std::vector<ProfileEntry>& out) const {
  if (!row.saved) throw std::logic_error(std::string("the program never writes ") + row.key);
  const std::string key = row.writtenAs ? row.writtenAs : row.key;
  if (auto* n = std::get_if<int16_t Settings::*>(&row.field)) {
    out.push_back({row.section, key, NumberText(s_.*(*n))});
  } else if (auto* t = std::get_if<std::string Settings::*>(&row.field)) {
    if (!SafeValue(s_.*(*t))) return false;
    out.push_back({row.section, key, s_.*(*t)});
  } else {
    const auto& slots = s_.*std::get<std::array<EffectSlot, EffectCount> Settings::*>(row.field);
    for (int slot = 0; slot < EffectCount; ++slot)
      out.push_back({row.section, SlotKey(slot), NumberText(slots[size_t(slot)].Enabled)});
  }
  return true;
}

bool SettingsStore::Write(const std::vector<ProfileEntry>& entries, bool safe, WriteReport& report) {
  // What cannot be written safely is left out and reported; the rest is still written.
  if (!safe) report.Failed(kProfileWriteError, std::make_error_code(std::errc::invalid_argument));
  if (entries.empty()) return safe;
  const WriteResult written = profile_.WriteEntries(entries, FileInSettings(kSettingsFile));
  if (!written) report.Failed(kProfileWriteError, written.error);
  return safe && bool(written);
}

bool SettingsStore::Save(std::initializer_list<SettingField> fields) {
  WriteReport report(messages_);
  return Save(fields, report);
}

bool SettingsStore::Save(std::initializer_list<SettingField> fields, WriteReport& report) {
  return Save(fields, {}, report);
}

bool SettingsStore::Save(std::initializer_list<SettingField> fields, const SoundKeys& sounds,
                         WriteReport& report) {
  std::vector<ProfileEntry> entries;
  bool safe = true;
  for (const SettingField& field : fields) safe = Entries(RowOf(field), entries) && safe;
  for (const auto& [key, value] : sounds) {
    if (SafeKey(key) && SafeValue(value))
      entries.push_back({kSoundSection, key, value});
    else
      safe = false;
  }
  return Write(entries, safe, report);
}

void SettingsStore::WriteSoundText(const std::string& key, const std::string& value) {
  WriteReport report(messages_);
  Save({}, {{key, value}}, report);
}

void SettingsStore::WriteSoundNumber(const std::string& key, int16_t value) {
  WriteSoundText(key, NumberText(value));
}

}  // namespace bf
