#include "dialogs/folder_lists.h"

#include <algorithm>

#include "formats/picture_names.h"

namespace bf {

namespace {

constexpr size_t kLongestShown = 22;

// ASCII letters only: a file name's bytes, whatever the locale (and no look-up per
// character for a folder of 100,000 names).
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool Glob(const char* p, const char* n) {
  // Iterative, with one back-track point: no blow-up on names full of '*'.
  const char *star = nullptr, *resume = nullptr;
  while (*n) {
    if (*p == '?' || (*p && *p != '*' && Lower(*p) == Lower(*n))) {
      ++p;
      ++n;
    } else if (*p == '*') {
      star = p++;
      resume = n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

// The ";"-separated patterns, blanks around each taken off.
std::vector<std::string> SplitPatterns(const std::string& patterns) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string one = patterns.substr(start, end - start);
    one.erase(0, one.find_first_not_of(' '));
    one.erase(one.find_last_not_of(' ') + 1);
    if (!one.empty()) out.push_back(std::move(one));
    start = end + 1;
  }
  return out;
}

bool MatchesAny(const std::string& name, const std::vector<std::string>& patterns) {
  // "*.*" is every file, also one without a dot, as the standard list has it.
  for (const std::string& p : patterns)
    if (p == "*.*" || Glob(p.c_str(), name.c_str())) return true;
  // A picture ending stands for every name of its format ("*.jpg" for a.jpeg); asked
  // only of the names the patterns do not match as they stand.
  for (const std::string& p : patterns)
    if (PatternMeansSameFormat(p, name)) return true;
  return false;
}

std::string Indent(int depth) { return std::string(size_t(std::max(0, depth)) * 2, ' '); }

std::string Joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

std::string PatternOf(const std::string& typeEntry) {
  const size_t open = typeEntry.find('(');
  const size_t close = typeEntry.find(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return "*.*";
  std::string p = typeEntry.substr(open + 1, close - open - 1);
  for (char& c : p) c = Lower(c);
  return p;
}

std::string ChosenType(const Control& typeList) {
  const auto items = typeList.Items();
  const int i = typeList.Value();
  return i >= 0 && size_t(i) < items.size() ? items[size_t(i)] : std::string();
}

bool MatchesPattern(const std::string& name, const std::string& patterns) {
  return MatchesAny(name, SplitPatterns(patterns));
}

std::string ShortFolderName(const std::string& folder) {
  if (size_t(Utf8Length(folder)) <= kLongestShown) return folder;  // characters, not bytes
  return "/.../" + folder.substr(folder.rfind('/') + 1);
}

FolderLists::FolderLists(Form& form, FolderBrowsing& browsing)
    : driveList_(form, "Drive1"), folderList_(form, "Dir1"), fileList_(form, "File1"),
      folderCaption_(form, "SelDirName"), browsing_(browsing) {}

std::optional<FolderEntries> FolderLists::Reading(const std::string& folder, bool keep) {
  std::optional<FolderEntries> r;
  if (kept_ && keptFolder_ == folder) r = std::move(kept_);
  else r = browsing_.ReadFolder(folder);
  kept_.reset();
  if (keep && r) {
    keptFolder_ = folder;
    kept_ = r;
  }
  return r;
}

bool FolderLists::Readable(const std::string& folder) {
  const std::string target = FolderPath(folder);
  return !target.empty() && target[0] == '/' && Reading(target, true).has_value();
}

bool FolderLists::SetPath(const std::string& folder) {
  if (folder.empty()) return false;
  const std::string target = FolderPath(folder);
  if (target.empty() || target[0] != '/') return false;
  const auto read = Reading(target, true);
  if (!read) return false;
  const std::vector<std::string>& subs = read->folders;
  std::vector<std::string> items, entries;
  entries.push_back("/");
  items.push_back("/");
  size_t at = 1;
  int depth = 0;
  while (at < target.size()) {
    const size_t next = std::min(target.find('/', at), target.size());
    ++depth;
    entries.push_back(target.substr(0, next));
    items.push_back(Indent(depth) + target.substr(at, next - at));
    at = next + 1;
  }
  const int current = int(entries.size()) - 1;
  for (const std::string& name : subs) {
    entries.push_back(Joined(target, name));
    items.push_back(Indent(depth + 1) + name);
  }
  path_ = target;
  entries_ = std::move(entries);
  folderList_.SetItems(items);
  folderList_.SetValue(current);
  if (volumes_.empty()) volumes_ = browsing_.Volumes();
  const int v = VolumeOf(volumes_, path_);
  if (v >= 0) lastShown_[volumes_[size_t(v)].root] = path_;
  return true;
}

std::string FolderLists::EntryPath(int index) const {
  return index >= 0 && size_t(index) < entries_.size() ? entries_[size_t(index)] : std::string();
}

std::string FolderLists::Highlighted() const { return EntryPath(folderList_.Value()); }

void FolderLists::SetFilePath(const std::string& folder) {
  filePath_ = FolderPath(folder);
  std::vector<std::string> names;
  if (auto read = Reading(filePath_, false)) {
    // Already sorted: the matching ones keep their order.
    names = std::move(read->files);
    const std::vector<std::string> patterns = SplitPatterns(pattern_);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& n) { return !MatchesAny(n, patterns); }),
                names.end());
  }
  fileList_.SetItems(names);
}

void FolderLists::SetPattern(const std::string& pattern) {
  // The same pattern again keeps the list and its selection.
  if (pattern == pattern_) return;
  pattern_ = pattern;
  if (filePath_.empty()) return;
  // Another type for the list shown: its folder is read afresh.
  kept_.reset();
  SetFilePath(filePath_);
}

std::string FolderLists::SelectedName() const {
  return fileList_.Value() >= 0 ? fileList_.Text() : std::string();
}

std::string FolderLists::FullName(const std::string& name) const {
  return filePath_.empty() || filePath_.back() != '/' ? filePath_ + "/" + name : filePath_ + name;
}

void FolderLists::ShowDriveOf(const std::string& folder) {
  volumes_ = browsing_.Volumes();
  std::vector<std::string> items;
  for (const Volume& v : volumes_) items.push_back(v.root);
  driveList_.SetItems(items);
  driveList_.SetValue(VolumeOf(volumes_, folder));
}

std::string FolderLists::FolderOfChosenDrive() const {
  const int i = driveList_.Value();
  if (i < 0 || size_t(i) >= volumes_.size()) return {};
  const std::string& root = volumes_[size_t(i)].root;
  auto it = lastShown_.find(root);
  return it != lastShown_.end() ? it->second : root;
}

std::string FolderLists::ChosenDriveRoot() const {
  const int i = driveList_.Value();
  return i >= 0 && size_t(i) < volumes_.size() ? volumes_[size_t(i)].root : std::string();
}

void FolderLists::RefuseDrive() {
  browsing_.Beep();
  ShowDriveOf(path_);
}

std::string FolderLists::DoubleClickedFolder() const {
  const std::string folder = Highlighted();
  return folder == path_ ? std::string() : folder;
}

void FolderLists::RefuseFolder() {
  browsing_.Beep();
  SetPath(path_);
}

void FolderLists::UpdateCaption() { folderCaption_.SetText(ShortFolderName(path_)); }

}  // namespace bf
