// tovan.dat: the scrambled password record, and the backup copies that let the
// settings dialog undo what it wrote to both settings files.
#pragma once
#include <string>
#include <vector>

#include "platform/platform.h"
#include "settings/settings.h"

namespace bf {

inline constexpr const char* DataFileKey = "nobwalk";

class DataFile {
 public:
  DataFile(Files& files, Messages& messages, Settings& settings, DataRecord& record,
           BackupFlags& flags);

  static void XorText(std::string& text, const std::string& key);
  // The record as stored (scrambled texts, little-endian lengths).
  static std::vector<uint8_t> Encode(const DataRecord& r);
  // Reads the whole fields of a possibly damaged file; the rest stays empty.
  static DataRecord Decode(const std::vector<uint8_t>& bytes);

  bool Exists() const;
  void ReadDataFile();
  // False when the file could not be written (reported already); the old one stands.
  bool WriteDataFile();
  bool WriteDataFile(WriteReport& report);
  // The record alone: nothing of a longer file before it stays after it (that tail
  // holds what an older password left there).
  bool WriteDataFileWithoutTail();
  void BackupSettingsFiles();
  // False when a copy could not be put back (reported); the copies stay.
  bool RestoreSettingsFiles();
  void DiscardSettingsBackup();

  DataRecord& record() { return r_; }
  BackupFlags& flags() { return flags_; }

 private:
  std::string PathOf(const char* name) const;
  bool Write(WriteReport& report, bool keepTail);
  Files& files_;
  Messages& messages_;
  Settings& s_;
  DataRecord& r_;
  BackupFlags& flags_;
};

}  // namespace bf
