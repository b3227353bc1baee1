// Private-profile (INI) files, read and written the way the profile functions do:
// section and key names without case, values trimmed, the first section and key of
// a name win, and a write edits the one line it concerns and leaves every other
// byte of the file as it was (number formats, comments, even binary junk). The new
// text replaces the file atomically through Files::WriteAll, so a failed write
// leaves the old file.
//
// Reads come in bursts (start-up reads some forty keys): the parse of the file is
// kept and used again while the file's stamp stays the same.
#pragma once
#include <memory>
#include <string>

#include "platform/platform.h"

namespace bf {

class IniProfile : public Profile {
 public:
  explicit IniProfile(Files& files);
  ~IniProfile() override;
  std::optional<std::string> Read(const std::string& section, const std::string& key,
                                  const std::string& file) override;
  bool Write(const std::string& section, const std::string& key, const std::string& value,
             const std::string& file) override;

 private:
  struct Parsed;
  std::shared_ptr<const Parsed> Parse(const std::string& path);
  Files& files_;
  std::shared_ptr<const Parsed> cache_;
};

}  // namespace bf
