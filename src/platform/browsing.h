// What a file-browsing dialog needs beyond Files: the volumes a user would browse
// (the stand-in for drives), the sub-folders of a folder, and a short beep. The
// volumes come from the mount table's text, which each host reads its own way (the
// real one from /proc/self/mounts), so the choice of volumes is made here once.
//
// Folder paths here have no trailing '/', except the root "/" itself.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace bf {

struct Volume {
  std::string root;  // the folder the volume is mounted on (or the home folder)
  bool operator==(const Volume&) const = default;
};

// The volumes of a mount table (the format of /proc/self/mounts) that hold a user's
// files: the root file system always, then the home folder, then what is mounted at
// or under /home, /media, /run/media and /mnt, in the table's order, each once. Pseudo
// file systems (proc, sysfs, tmpfs and the like) are left out.
std::vector<Volume> UserVolumes(const std::string& mountTable, const std::string& home);
// Index of the volume that holds folder: the one with the longest root that is the
// folder or one of its parents; -1 when none does.
int VolumeOf(const std::vector<Volume>& volumes, const std::string& folder);
// A folder path as kept here: no trailing '/' (except "/"), never empty.
std::string FolderPath(const std::string& path);
// Names sorted without regard to case (ASCII letters), names that differ only in case
// by their bytes. Each name's key is made once, not at every comparison: folders
// of 100,000 pictures are sorted in a blink.
void SortWithoutCase(std::vector<std::string>& names);

// What one reading of a folder gives the lists: its non-hidden sub-folders (links
// to folders included) and its non-hidden plain files (links to files included),
// each sorted without regard to case.
struct FolderEntries {
  std::vector<std::string> folders, files;
};
// Reads the folder once: the types come with the entries, and only links are looked
// up; nullopt when the folder cannot be listed. Both hosts' reading.
std::optional<FolderEntries> ReadFolderEntries(const std::string& folder);

class FolderBrowsing {
 public:
  virtual ~FolderBrowsing() = default;
  // The text of the mount table.
  virtual std::string MountTable() = 0;
  virtual std::string HomeFolder() = 0;
  virtual std::optional<FolderEntries> ReadFolder(const std::string& folder) = 0;
  // The desktop's short warning sound.
  virtual void Beep() = 0;

  std::vector<Volume> Volumes() { return UserVolumes(MountTable(), HomeFolder()); }
};

}  // namespace bf
