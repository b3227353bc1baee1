// The profile calls over real files: the text is parsed and edited by IniText, and
// a write replaces the file atomically through Files::WriteAll, so a failed write
// leaves the old file.
//
// Reads come in bursts (start-up reads some forty keys): the parse of the file is
// kept and used again while the file's stamp stays the same.
#pragma once
#include <memory>
#include <string>

#include "formats/ini_text.h"
#include "platform/platform.h"

namespace bf {

class IniProfile : public Profile {
 public:
  explicit IniProfile(Files& files);
  ~IniProfile() override;
  std::optional<std::string> Read(const std::string& section, const std::string& key,
                                  const std::string& file) override;
  WriteResult WriteEntries(const std::vector<ProfileEntry>& entries,
                           const std::string& file) override;

 private:
  struct Parsed {
    std::string path;
    FileStamp stamp;
    IniText text;
  };
  std::shared_ptr<const Parsed> Parse(const std::string& path);
  Files& files_;
  std::shared_ptr<const Parsed> cache_;
};

}  // namespace bf
