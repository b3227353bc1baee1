// The settings record mirrored from tovan.INI, and its store. One table of rows says
// for every key of the file its section, its name, the field of the record it fills,
// its default, the numbers it may hold and where one outside them is corrected, and
// how much of it a read takes; the reads and the saves walk that table, so a key is
// added in one row. A save gathers the keys of one confirmed action and replaces the
// file once, atomically, with what the same keys written one by one would have left: a
// crash in the middle leaves the old file or the new one.
#pragma once
#include <array>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/platform.h"

namespace bf {

constexpr int EffectCount = 25;
constexpr int16_t RandomEffect = 99;
constexpr int16_t OrderAlphabetical = 1;
constexpr int16_t OrderRandom = 2;

struct EffectSlot {
  int16_t Enabled;  // -1: the effect may be used
};

// A fresh record holds the defaults of the settings table's rows, as a run without a
// settings file reads them (texts are empty: the picture folder's default is found
// when the file is read).
struct Settings {
  Settings();
  std::string SettingsDir;  // ends in '/'
  std::string ImgDir;
  int16_t SeOption;
  int16_t DelayFactor;
  int16_t DelayOption;
  int16_t UseDemoImgs;
  int16_t ImgOrder;
  int16_t NT4_Flag;
  std::string WPCreateDate;
  int16_t WPCreateType;
  int16_t EnlargeImage;
  int16_t WPStyle;
  int16_t SoundOff;
  int16_t AllMonitors;  // 0: the slideshow on the primary monitor only, the others black
  std::string AllImagesSound;
  std::array<EffectSlot, EffectCount> EffectTable;
  int16_t EnabledEffectCount;  // of the slots enabled, at least 1
  int16_t UseLoginPassword;    // 1: the lock asks for the login password
};

// The password record of tovan.dat, texts in plain form.
struct DataRecord {
  std::string Reserved1, Reserved2, Reserved3;
  std::string Password;
  int16_t PassProt = 0;
  // Not in tovan.dat: the run checks the login password instead of Password (then
  // empty). Set from tovan.INI's UseLoginPassword whenever the settings are read.
  bool LoginPassword = false;
};

// Owned by the settings dialog; both false each time it opens.
struct BackupFlags {
  bool BackupTaken = false;
  bool PasswordChanged = false;
};

inline constexpr const char* kProfileWriteError = "Error while writing profile string";

// What one confirmed action reports of its failed writes: one message for each
// reason, whichever file or key it hit (a folder that refuses one write refuses all).
class WriteReport {
 public:
  explicit WriteReport(Messages& messages) : messages_(messages) {}
  void Failed(const std::string& text, const std::error_code& why);

 private:
  Messages& messages_;
  std::vector<std::error_code> reported_;
};

// A field of the record that a row fills.
using SettingField = std::variant<int16_t Settings::*, std::string Settings::*,
                                  std::array<EffectSlot, EffectCount> Settings::*>;

// The read operation that reads a row; each reads its rows in table order.
enum class SettingReader { LoadSettings, WallpaperStyle, EffectFlags, SoundOff, SoundFile };

// A text key's value when it is missing or empty.
enum class TextDefault { Empty, PictureFolder };

struct SettingDefault {
  constexpr SettingDefault(int16_t n) : number(n) {}
  constexpr SettingDefault(TextDefault t) : text(t) {}
  int16_t number = 0;
  TextDefault text = TextDefault::Empty;
};

// The numbers a key may hold.
struct ValueRange {
  int16_t min = INT16_MIN, max = INT16_MAX;
  std::optional<int16_t> alsoValid;  // one value outside min..max (an effect's "random")
  constexpr bool Holds(int16_t v) const { return (v >= min && v <= max) || v == alsoValid; }
};

// The display times the options window offers, in seconds.
inline constexpr ValueRange kDisplayTimeRange{2, 180, std::nullopt};

// Where a stored number outside its key's range is corrected.
enum class OutOfRange {
  Kept,         // nowhere: the record holds what the file says
  ReadDefault,  // when the file is read: the key's default stands in
  ShowMinimum,  // when the show starts, and only below the range: its minimum stands
                // in. The record keeps what the file says, which the options window
                // refuses to open on.
};

// Profile values are read up to 80 characters; paths up to the system's limit, since
// a cut one would send the saver to another folder than the one the user chose.
inline constexpr size_t kReadLimit = 80;
inline constexpr size_t kPathReadLimit = PATH_MAX;

struct SettingRow {
  const char* section;
  const char* key;  // the effect slots: the prefix of "Se000" to "Se024"
  SettingField field;
  SettingDefault dflt;
  ValueRange range;
  OutOfRange outside;
  size_t readLimit;
  SettingReader reader;
  const char* writtenAs = nullptr;  // the key in the case a save writes it, when not key's
  bool saved = true;                // false: read, never written by the program
};

// The rows of tovan.INI.
std::span<const SettingRow> SettingsTable();

// The point of use a value is corrected for.
enum class ValueUse { Read, Show };
// A number of the row as that use takes it: the one place its range is enforced.
int16_t Corrected(const SettingRow& row, int16_t value, ValueUse use);
// The record as the show runs with it: every number below a ShowMinimum range raised.
void CorrectForShow(Settings& settings);

class DataFile;

class SettingsStore {
 public:
  SettingsStore(Profile& profile, Files& files, Messages& messages, Desktop& desktop,
                Settings& settings, DataFile& data);

  // The settings folder, ending in '/'.
  std::string SettingsFolder();
  // Removes the temporary files that writes killed in an earlier run left in the
  // settings folder.
  void RemoveStaleTemporaries();
  void LoadSettings(const std::string& folder);
  void ReadWallpaperStyle(const std::string& folder);
  void ReadEffectFlags();
  void ReadSoundOff(const std::string& folder);
  // Sets AllImagesSound; returns the sound file for the image (maybe empty).
  std::string ReadSoundFile(const std::string& folder, const std::string& imageKey);
  int16_t ReadLoopFlag(const std::string& folder, const std::string& imageKey);

  // Writes the rows of these fields from the record, in this order, as one
  // replacement of the file. A failure is reported ("Error while writing profile
  // string") and returns false; the record keeps its values.
  bool Save(std::initializer_list<SettingField> fields);
  bool Save(std::initializer_list<SettingField> fields, WriteReport& report);
  // The same with [csound] keys and their values after the fields: a key or value
  // that cannot be written safely is left out and reported, the rest written.
  using SoundKeys = std::vector<std::pair<std::string, std::string>>;
  bool Save(std::initializer_list<SettingField> fields, const SoundKeys& sounds, WriteReport& report);
  void WriteSoundText(const std::string& key, const std::string& value);
  void WriteSoundNumber(const std::string& key, int16_t value);

  // Number text as stored: " 5", " 0", "-1".
  static std::string NumberText(int32_t v);
  // A stored number; text that is not a decimal 16-bit number gives fallback.
  static int16_t ParseNumber(const std::string& text, int16_t fallback);
  // The effect slot's key: "Se" and the slot as three digits.
  static std::string SlotKey(int slot);

  Settings& settings() { return s_; }
  // SettingsDir + the name, found without regard to case.
  std::string FileInSettings(const char* name) const;

 private:
  // Reads a key as the profile functions do: "" when missing, cut at limit characters.
  std::string ReadKey(const std::string& folder, const std::string& section,
                      const std::string& key, size_t limit = kReadLimit);
  void ReadRow(const std::string& folder, const SettingRow& row);
  void ReadRows(const std::string& folder, SettingReader reader);
  std::string DefaultText(TextDefault d) const;
  bool SettingsFolderHoldsPictures() const;
  // The row's entries with the record's values; false when one cannot be written.
  bool Entries(const SettingRow& row, std::vector<ProfileEntry>& out) const;
  bool Write(const std::vector<ProfileEntry>& entries, bool safe, WriteReport& report);

  Profile& profile_;
  Files& files_;
  Messages& messages_;
  Desktop& desktop_;
  Settings& s_;
  DataFile& data_;
};

// The sound section's keys besides the table's: the loop flag of all images, and the
// prefix of an image's loop flag (its sound is stored under the image's own key).
inline constexpr const char* kSoundSection = "csound";
inline constexpr const char* kAllImagesSoundKey = "AllImageFiles";
inline constexpr const char* kAllImagesLoopKey = "Flag1_All_Images";
inline constexpr const char* kLoopKeyPrefix = "Flag1_";

}  // namespace bf
