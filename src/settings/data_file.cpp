// tovan.dat holds four length-prefixed texts and the protection flag, little-endian,
// with no header. The scrambling only keeps the password from being read at a glance,
// so the file is written for its owner alone. Decoding never trusts a length: a
// damaged file gives the fields that are whole and empty ones after them.
//
// A write overlays the new record on the old bytes and replaces the whole file in one
// step, so bytes after the record survive and a failed write leaves the old file.
#include "settings/data_file.h"

#include "settings/file_names.h"

namespace bf {

namespace {

constexpr const char* kCopyFailed = "Cannot copy settings files.";
constexpr const char* kRestoreFailed = "Cannot Restore Settings files.";
constexpr const char* kWriteFailed = "Cannot write the password file.";
constexpr size_t kMaxText = 0xFFFF;  // what a 16-bit length can announce

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t(v >> 8));
}

void PutText(std::vector<uint8_t>& out, const std::string& plain) {
  std::string t = plain.substr(0, kMaxText);
  DataFile::XorText(t, DataFileKey);
  PutU16(out, uint16_t(t.size()));
  out.insert(out.end(), t.begin(), t.end());
}

// Reads one field at pos; false (pos unchanged) when the field is not whole.
bool GetU16(const std::vector<uint8_t>& in, size_t& pos, uint16_t& v) {
  if (in.size() - pos < 2) return false;
  v = uint16_t(in[pos] | (in[pos + 1] << 8));
  pos += 2;
  return true;
}

bool GetText(const std::vector<uint8_t>& in, size_t& pos, std::string& text) {
  size_t at = pos;
  uint16_t len;
  if (!GetU16(in, at, len) || in.size() - at < len) return false;
  text.assign(in.begin() + at, in.begin() + at + len);
  DataFile::XorText(text, DataFileKey);
  pos = at + len;
  return true;
}

}  // namespace

DataFile::DataFile(Files& files, Messages& messages, Settings& settings, DataRecord& record,
                   BackupFlags& flags)
    : files_(files), messages_(messages), s_(settings), r_(record), flags_(flags) {}

std::string DataFile::PathOf(const char* name) const {
  return files_.Resolve(s_.SettingsDir + name);
}

void DataFile::XorText(std::string& text, const std::string& key) {
  if (key.empty()) return;
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = char(uint8_t(text[i]) ^ uint8_t(key[i % key.size()]));
}

std::vector<uint8_t> DataFile::Encode(const DataRecord& r) {
  std::vector<uint8_t> out;
  PutText(out, r.Reserved1);
  PutText(out, r.Reserved2);
  PutText(out, r.Reserved3);
  PutText(out, r.Password);
  PutU16(out, uint16_t(r.PassProt));
  return out;
}

DataRecord DataFile::Decode(const std::vector<uint8_t>& bytes) {
  DataRecord r;
  size_t pos = 0;
  uint16_t prot;
  if (GetText(bytes, pos, r.Reserved1) && GetText(bytes, pos, r.Reserved2) &&
      GetText(bytes, pos, r.Reserved3) && GetText(bytes, pos, r.Password) &&
      GetU16(bytes, pos, prot))
    r.PassProt = int16_t(prot);
  return r;
}

void DataFile::ReadDataFile() {
  const std::string path = PathOf(kDataFile);
  if (!files_.Exists(path)) return;
  auto bytes = files_.ReadAll(path);
  if (!bytes) return;
  r_ = Decode(*bytes);
}

bool DataFile::Exists() const { return files_.Exists(PathOf(kDataFile)); }

bool DataFile::WriteDataFile() {
  WriteReport report(messages_);
  return WriteDataFile(report);
}

bool DataFile::WriteDataFileWithoutTail() {
  WriteReport report(messages_);
  return Write(report, false);
}

bool DataFile::WriteDataFile(WriteReport& report) { return Write(report, true); }

bool DataFile::Write(WriteReport& report, bool keepTail) {
  const std::string path = PathOf(kDataFile);
  // Longer texts cannot be announced by their length; storing them cut would change
  // the password behind the user's back.
  for (const std::string* t : {&r_.Reserved1, &r_.Reserved2, &r_.Reserved3, &r_.Password})
    if (t->size() > kMaxText) {
      report.Failed(kWriteFailed, std::make_error_code(std::errc::value_too_large));
      return false;
    }
  std::vector<uint8_t> bytes = Encode(r_);
  if (keepTail && files_.Exists(path)) {
    // Without the old bytes their tail would be lost, so nothing is written.
    auto old = files_.ReadAll(path);
    if (!old) {
      report.Failed(kWriteFailed, std::make_error_code(std::errc::io_error));
      return false;
    }
    if (old->size() > bytes.size())
      bytes.insert(bytes.end(), old->begin() + bytes.size(), old->end());
  }
  const WriteResult written = files_.WriteAll(path, bytes, /*ownerOnly=*/true);
  if (!written) report.Failed(kWriteFailed, written.error);
  return bool(written);
}

void DataFile::BackupSettingsFiles() {
  if (flags_.BackupTaken) return;
  auto replace = [this](const char* from, const char* to) {
    const std::string target = PathOf(to), source = PathOf(from);
    if (files_.Exists(target) && !files_.Delete(target)) return false;
    return !files_.Exists(source) || files_.Copy(source, target);
  };
  bool ok = replace(kSettingsFile, kSettingsBackup);
  if (ok && !flags_.PasswordChanged) ok = replace(kDataFile, kDataBackup);
  if (!ok) messages_.Show(kCopyFailed);
}

bool DataFile::RestoreSettingsFiles() {
  bool restored = true;
  for (auto [from, to] : {std::pair{kSettingsBackup, kSettingsFile}, std::pair{kDataBackup, kDataFile}}) {
    const std::string source = PathOf(from);
    if (files_.Exists(source) && !files_.Copy(source, PathOf(to))) {
      messages_.Show(kRestoreFailed);
      restored = false;
    }
  }
  return restored;
}

void DataFile::DiscardSettingsBackup() {
  files_.Delete(PathOf(kSettingsBackup));
  files_.Delete(PathOf(kDataBackup));
}

}  // namespace bf
