// Private-profile files on SimpleIni: section and key names without case, values
// trimmed, the file parsed and written in memory and replaced as a whole through
// Files::WriteAll (temporary file and rename), so a failed write leaves the old file.
#pragma once
#include "platform/platform.h"

namespace bf {

class IniProfile : public Profile {
 public:
  explicit IniProfile(Files& files) : files_(files) {}
  std::optional<std::string> Read(const std::string& section, const std::string& key,
                                  const std::string& file) override;
  bool Write(const std::string& section, const std::string& key, const std::string& value,
             const std::string& file) override;

 private:
  Files& files_;
};

}  // namespace bf
