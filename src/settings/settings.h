// The settings record mirrored from tovan.INI, and its store: one read per key with
// the key's default, one small write per key, each replacing the file atomically.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace bf {

constexpr int EffectCount = 25;
constexpr int16_t RandomEffect = 99;
constexpr int16_t OrderAlphabetical = 1;
constexpr int16_t OrderRandom = 2;

struct EffectSlot {
  int16_t Enabled = -1;  // -1: the effect may be used
};

struct Settings {
  std::string SettingsDir;  // ends in '/'
  std::string HomeDir;
  std::string ImgDir;
  int16_t SeOption = 2;
  int16_t DelayFactor = 5;
  int16_t DelayOption = 8;
  int16_t UseDemoImgs = -1;
  int16_t ImgOrder = OrderAlphabetical;
  int16_t NT4_Flag = 0;
  std::string WPCreateDate;
  int16_t WPCreateType = 0;
  int16_t EnlargeImage = 0;
  int16_t WPStyle = 0;
  int16_t SoundOff = 0;
  std::string AllImagesSound;
  std::array<EffectSlot, EffectCount> EffectTable{};
  int16_t EnabledEffectCount = EffectCount;
};

// The password record of tovan.dat, texts in plain form.
struct DataRecord {
  std::string Reserved1, Reserved2, Reserved3;
  std::string Password;
  int16_t PassProt = 0;
};

// Owned by the settings dialog; both false each time it opens.
struct BackupFlags {
  bool BackupTaken = false;
  bool PasswordChanged = false;
};

class DataFile;

class SettingsStore {
 public:
  SettingsStore(Profile& profile, Files& files, Messages& messages, Desktop& desktop,
                Settings& settings, DataFile& data);

  // The settings folder, ending in '/'.
  std::string GetWindowsDir();
  void LoadSettings(const std::string& folder);
  void ReadWallpaperStyle(const std::string& folder);
  void ReadEffectFlags();
  void ReadSoundOff(const std::string& folder);
  // Sets AllImagesSound; returns the sound file for the image (maybe empty).
  std::string ReadSoundFile(const std::string& folder, const std::string& imageKey);
  int16_t ReadLoopFlag(const std::string& folder, const std::string& imageKey);

  void SaveDelayFactor();
  void SaveDelayOption();
  void SaveUseDemoImgs();
  void SaveImgOrder();
  void SaveSeOption();
  void SaveEnlargeImage();
  void SaveWPCreateType();
  void SaveWPCreateDate();
  void SaveImgDir();
  void SaveEffectFlags();
  void SaveSoundOff();
  void WriteSoundText(const std::string& key, const std::string& value);
  void WriteSoundNumber(const std::string& key, int16_t value);

  // Number text as stored: " 5", " 0", "-1".
  static std::string NumberText(int32_t v);
  // A stored number; text that is not a decimal 16-bit number gives fallback.
  static int16_t ParseNumber(const std::string& text, int16_t fallback);

  Settings& settings() { return s_; }

 private:
  std::string IniPath() const;
  // Reads a key as the profile functions do: at most 80 characters, "" when missing.
  // Values are cut at limit characters (80, as the profile functions read).
  std::string ReadKey(const std::string& folder, const std::string& section,
                      const std::string& key, size_t limit = 80);
  int16_t ReadNumber(const std::string& folder, const std::string& section,
                     const std::string& key, int16_t dflt);
  void WriteKey(const std::string& section, const std::string& key, const std::string& value);

  Profile& profile_;
  Files& files_;
  Messages& messages_;
  Desktop& desktop_;
  Settings& s_;
  DataFile& data_;
};

}  // namespace bf
