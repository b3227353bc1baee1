// The volumes and folders of the real system for the file-browsing dialogs: the
// mount table from /proc/self/mounts, the home folder from Qt, the desktop's beep.
#pragma once
#include "platform/browsing.h"

namespace bf::qt {

class QtBrowsing : public FolderBrowsing {
 public:
  std::string MountTable() override;
  std::string HomeFolder() override;
  std::optional<FolderEntries> ReadFolder(const std::string& folder) override;
  void Beep() override;
};

}  // namespace bf::qt
