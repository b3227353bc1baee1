// The text of a private-profile (INI) file, held in memory and edited the way the
// profile functions do: section and key names without case, values trimmed, the first
// section and key of a name win, and a change rewrites only the line it concerns, so
// every other byte (number formats, comments, even binary junk) stays as it was.
// Pure bytes in, bytes out: the disk is the caller's business.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace bf {

class IniText {
 public:
  IniText() = default;
  static IniText Parse(const std::vector<uint8_t>& bytes);

  // The trimmed value, or nullopt when the section or key is missing.
  std::optional<std::string> Find(const std::string& section, const std::string& key) const;
  // Replaces the key's line, or adds it at the end of its section (a new section at
  // the end of the text when there is none).
  void Set(const std::string& section, const std::string& key, const std::string& value);
  // The file's bytes, with the line ends it was read with.
  std::vector<uint8_t> Bytes() const;

 private:
  void Index();
  std::vector<std::string> lines_;
  bool crlf_ = false;
  // "section\nkey" in lower case -> the line a read finds, by the first-wins rules.
  std::unordered_map<std::string, size_t> keyLines_;
};

}  // namespace bf
