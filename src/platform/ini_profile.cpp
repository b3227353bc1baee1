#include "platform/ini_profile.h"

namespace bf {

IniProfile::IniProfile(Files& files) : files_(files) {}

IniProfile::~IniProfile() = default;

std::shared_ptr<const IniProfile::Parsed> IniProfile::Parse(const std::string& path) {
  const std::optional<FileStamp> stamp = files_.Stamp(path);
  if (stamp && cache_ && cache_->path == path && cache_->stamp == *stamp) return cache_;
  auto bytes = files_.ReadAll(path);
  if (!bytes) return nullptr;
  auto parsed = std::make_shared<const Parsed>(Parsed{path, stamp.value_or(FileStamp{}), IniText::Parse(*bytes)});
  // Without a stamp there is no telling a later version apart: no reuse.
  cache_ = stamp ? parsed : nullptr;
  return parsed;
}

std::optional<std::string> IniProfile::Read(const std::string& section, const std::string& key,
                                            const std::string& file) {
  const std::string path = files_.Resolve(file);
  if (!files_.Exists(path)) return std::nullopt;
  const auto parsed = Parse(path);
  if (!parsed) return std::nullopt;
  return parsed->text.Find(section, key);
}

WriteResult IniProfile::WriteEntries(const std::vector<ProfileEntry>& entries,
                                     const std::string& file) {
  const std::string path = files_.Resolve(file);
  IniText text;
  if (files_.Exists(path)) {
    const auto parsed = Parse(path);
    if (!parsed) return WriteResult::Failed(std::make_error_code(std::errc::io_error));
    text = parsed->text;
  }
  for (const ProfileEntry& e : entries) text.Set(e.section, e.key, e.value);
  cache_ = nullptr;
  return files_.WriteAll(path, text.Bytes());
}

}  // namespace bf
