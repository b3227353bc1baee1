// Files on the local file system (std::filesystem); both hosts use it.
//
// A write goes to a temporary file beside its target (the target's name followed by
// ".tmp-" and six characters), which is renamed over the target once it is whole.
// The writer holds a lock on the temporary file until the rename is done, so what a
// killed writer left is told from a write going on in another process: its lock is
// free.
#pragma once
#include "platform/platform.h"

namespace bf {

class LocalFiles : public Files {
 public:
  std::string Resolve(const std::string& path) override;
  bool Exists(const std::string& path) override;
  bool IsFolder(const std::string& path) override;
  bool Delete(const std::string& path) override;
  bool Copy(const std::string& from, const std::string& to) override;
  std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) override;
  WriteResult WriteAll(const std::string& path, const std::vector<uint8_t>& bytes,
                       bool ownerOnly = false) override;
  void RemoveStaleTemporaries(const std::string& path) override;
  std::optional<std::vector<std::string>> ListFiles(const std::string& folder) override;
  bool MakeFolders(const std::string& path) override;
  std::optional<FileStamp> Stamp(const std::string& path) override;
};

}  // namespace bf
