// The standard drive, folder and file lists of the file-browsing dialogs, kept over a
// form's controls Drive1 (drive list), Dir1 (folder list), File1 (file list) and the
// label SelDirName. Drives are the volumes a user browses; the drive of a folder is
// the volume that holds it. The folder list shows the current folder with its parents
// and its sub-folders, each indented by its depth; a single click only highlights an
// entry, opening one is the caller's (a double click). The file list shows the files
// of its path matching its pattern ("*.bmp;*.gif", without regard to case), sorted.
//
// Setting a list from here raises no event: each dialog runs its own change handling
// after calling, in the order its design gives.
//
// A folder is read once per change: the reading that fills the folder list (or that
// found the folder readable) also fills the file list that follows it, since folders
// of a hundred thousand pictures take a noticeable time to read.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/browsing.h"
#include "platform/forms.h"

namespace bf {

// The pattern of a type-list entry: what stands between its first "(" and the first
// ")", in lower case; "*.*" when it holds no such pair.
std::string PatternOf(const std::string& typeEntry);
// The entry a type list shows, or "".
std::string ChosenType(const Control& typeList);
// Whether a file name matches one of the ";"-separated patterns ('*' and '?'), without
// regard to case; a picture ending stands for all its format's ("*.tif" for a.tiff).
bool MatchesPattern(const std::string& name, const std::string& patterns);
// SelDirName's text for a folder: the folder itself up to 22 characters; a longer one
// as the root "/", then ".../", then its last part.
std::string ShortFolderName(const std::string& folder);

class FolderLists {
 public:
  FolderLists(Form& form, FolderBrowsing& browsing);

  // Whether folder can be listed. Its reading serves the lists opened on it next.
  bool Readable(const std::string& folder);
  // The folder list's path (no trailing '/', except "/").
  const std::string& Path() const { return path_; }
  // Opens folder in the folder list: its parents, itself (highlighted) and its
  // sub-folders. False, with nothing changed, when it cannot be listed.
  bool SetPath(const std::string& folder);
  // The entry the folder list highlights (its path), or "" when none.
  std::string Highlighted() const;
  // The folder an entry of the folder list stands for.
  std::string EntryPath(int index) const;

  const std::string& FilePath() const { return filePath_; }
  // Lists folder's matching files; nothing is selected afterwards.
  void SetFilePath(const std::string& folder);
  void SetPattern(const std::string& pattern);
  // The file list's selected name, or "".
  std::string SelectedName() const;
  // The file list's path, a '/' and name.
  std::string FullName(const std::string& name) const;

  // Puts the drive list at the volume holding folder (the list is read afresh).
  void ShowDriveOf(const std::string& folder);
  // The folder to open for the drive list's chosen entry: the one last shown on that
  // volume, else its root.
  std::string FolderOfChosenDrive() const;
  // The root of the drive list's chosen volume, or "".
  std::string ChosenDriveRoot() const;
  // A drive change that could not be read: a short beep, and the drive list back at the
  // volume of the folder shown.
  void RefuseDrive();
  // A double click on the folder list: the folder it opens, or "" when that is the
  // shown one already. RefuseFolder when it cannot be opened: a short beep, and the
  // list shows its folder again.
  std::string DoubleClickedFolder() const;
  void RefuseFolder();
  void UpdateCaption();

 private:
  // The folder's reading: the one kept from the last Readable or SetPath when it is
  // of this folder, else a new one. Kept for the file list when keep is set; a kept
  // reading serves once.
  std::optional<FolderEntries> Reading(const std::string& folder, bool keep);

  Control driveList_, folderList_, fileList_, folderCaption_;
  FolderBrowsing& browsing_;
  std::vector<Volume> volumes_;
  std::string path_, filePath_, pattern_ = "*.*";
  std::vector<std::string> entries_;         // the folder list's entries as paths
  std::map<std::string, std::string> lastShown_;  // volume root -> folder last shown on it
  std::string keptFolder_;
  std::optional<FolderEntries> kept_;
};

}  // namespace bf
