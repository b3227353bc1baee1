// tovan.dat as it may be found: each input is the file. Decoding must take the fields
// that are whole and nothing else, encoding what was decoded must decode the same
// again, a write through the data file keeps the bytes after the record and reads
// back, and the backup copies give the files back as they were. The files live in
// memory: the local file system has its own tests, and this way a run takes
// microseconds rather than a millisecond.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "settings/data_file.h"
#include "settings/settings.h"

namespace {

using bf::fuzz::Check;

// Plain files by full path; a last component matches without case, as on the host.
class MemoryFiles : public bf::Files {
 public:
  std::string Resolve(const std::string& path) override {
    if (files_.count(path)) return path;
    const size_t slash = path.rfind('/') + 1;
    for (const auto& [name, bytes] : files_)
      if (name.size() == path.size() && name.compare(0, slash, path, 0, slash) == 0 &&
          std::equal(name.begin() + std::ptrdiff_t(slash), name.end(), path.begin() + std::ptrdiff_t(slash),
                     [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); }))
        return name;
    return path;
  }
  bool Exists(const std::string& path) override { return files_.count(path) > 0; }
  bool IsFolder(const std::string&) override { return false; }
  bool Delete(const std::string& path) override { return files_.erase(path) > 0; }
  bool Copy(const std::string& from, const std::string& to) override {
    auto at = files_.find(from);
    if (at == files_.end()) return false;
    files_[to] = at->second;
    return true;
  }
  std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) override {
    auto at = files_.find(path);
    if (at == files_.end()) return std::nullopt;
    return at->second;
  }
  bf::WriteResult WriteAll(const std::string& path, const std::vector<uint8_t>& bytes, bool) override {
    files_[path] = bytes;
    return {};
  }
  void RemoveStaleTemporaries(const std::string&) override {}
  std::optional<std::vector<std::string>> ListFiles(const std::string&) override { return std::nullopt; }
  bool MakeFolders(const std::string&) override { return true; }

 private:
  std::map<std::string, std::vector<uint8_t>> files_;
};

bool Same(const bf::DataRecord& a, const bf::DataRecord& b) {
  return a.Reserved1 == b.Reserved1 && a.Reserved2 == b.Reserved2 && a.Reserved3 == b.Reserved3 &&
         a.Password == b.Password && a.PassProt == b.PassProt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const bf::DataRecord decoded = bf::DataFile::Decode(bytes);
  Check(Same(bf::DataFile::Decode(bf::DataFile::Encode(decoded)), decoded),
        "a decoded record does not survive encoding");

  // The fields that are whole, walked here by their lengths: those and no others.
  std::vector<std::string> whole;
  size_t pos = 0;
  while (whole.size() < 4 && size - pos >= 2) {
    const size_t len = size_t(data[pos]) | size_t(data[pos + 1]) << 8;
    if (size - pos - 2 < len) break;
    std::string t(reinterpret_cast<const char*>(data) + pos + 2, len);
    bf::DataFile::XorText(t, bf::DataFileKey);
    whole.push_back(t);
    pos += 2 + len;
  }
  const bool complete = whole.size() == 4 && size - pos >= 2;
  whole.resize(4);
  Check(decoded.Reserved1 == whole[0] && decoded.Reserved2 == whole[1] && decoded.Reserved3 == whole[2] &&
            decoded.Password == whole[3],
        "the decoded texts are not the whole fields");
  if (complete) {
    Check(decoded.PassProt == int16_t(data[pos] | data[pos + 1] << 8), "the flag is not the one stored");
    const std::vector<uint8_t> encoded = bf::DataFile::Encode(decoded);
    Check(std::equal(encoded.begin(), encoded.end(), bytes.begin()), "a whole record encodes to other bytes");
  } else {
    Check(decoded.PassProt == 0, "a flag read from a damaged record");
  }

  const std::string dir = "/settings/";
  const std::string dat = dir + "tovan.dat", ini = dir + "tovan.INI";
  const std::string iniText = "[tovan]\nDelayFactor= 5\n";
  MemoryFiles files;
  files.WriteAll(dat, bytes, true);
  files.WriteAll(ini, std::vector<uint8_t>(iniText.begin(), iniText.end()), false);
  bf::fuzz::CountingMessages messages;
  bf::Settings s;
  s.SettingsDir = dir;
  bf::DataRecord record;
  bf::BackupFlags flags;
  bf::DataFile file(files, messages, s, record, flags);
  file.ReadDataFile();
  Check(Same(record, decoded), "reading the file differs from decoding its bytes");

  // The dialog's round: back up, change the password, write, then undo.
  file.BackupSettingsFiles();
  Check(messages.shown == 0, "the backup failed");
  record.Password = std::string(reinterpret_cast<const char*>(data), size / 3);
  record.PassProt = record.Password.empty() ? 0 : -1;
  file.WriteDataFile();
  Check(messages.shown == 0, "the write failed");
  const bf::DataRecord wanted = record;
  file.ReadDataFile();
  Check(Same(record, wanted), "a written record does not read back");
  const auto written = files.ReadAll(dat);
  Check(written.has_value(), "the written file cannot be read");
  const std::vector<uint8_t> fresh = bf::DataFile::Encode(wanted);
  Check(written->size() == std::max(fresh.size(), size), "the write lost or added bytes");
  Check(std::equal(fresh.begin(), fresh.end(), written->begin()), "the record was not written first");
  if (size > fresh.size())
    Check(std::equal(bytes.begin() + std::ptrdiff_t(fresh.size()), bytes.end(),
                     written->begin() + std::ptrdiff_t(fresh.size())),
          "the bytes after the record changed");

  file.RestoreSettingsFiles();
  Check(messages.shown == 0, "the restore failed");
  Check(files.ReadAll(dat) == bytes, "the restored file differs from the original");
  file.DiscardSettingsBackup();
  return 0;
}
