#include "platform/browsing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>
#include <sstream>

namespace bf {

namespace {

const std::set<std::string>& PseudoTypes() {
  static const std::set<std::string> types = {
      "proc",     "sysfs",      "tmpfs",    "devtmpfs",  "devpts",    "cgroup",   "cgroup2",
      "securityfs", "pstore",   "debugfs",  "tracefs",   "configfs",  "fusectl",  "mqueue",
      "hugetlbfs", "bpf",       "autofs",   "binfmt_misc", "ramfs",   "rpc_pipefs", "nsfs",
      "efivarfs", "selinuxfs",  "fuse.gvfsd-fuse", "fuse.portal", "nfsd", "overlay", "squashfs"};
  return types;
}

// The table writes blanks, tabs, line breaks and backslashes in names as octal escapes.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
        std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
        std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
      out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool AtOrUnder(const std::string& path, const std::string& top) {
  return path == top || path.rfind(top + "/", 0) == 0;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string FolderPath(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p.empty() ? "/" : p;
}

std::vector<Volume> UserVolumes(const std::string& mountTable, const std::string& home) {
  std::vector<Volume> out{{"/"}};
  auto add = [&out](const std::string& root) {
    if (std::none_of(out.begin(), out.end(), [&](const Volume& v) { return v.root == root; }))
      out.push_back({root});
  };
  if (!home.empty() && home[0] == '/') add(FolderPath(home));
  std::istringstream in(mountTable);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, where, type;
    if (!(fields >> device >> where >> type)) continue;
    if (PseudoTypes().count(type)) continue;
    where = FolderPath(Unescape(where));
    if (AtOrUnder(where, "/home") || AtOrUnder(where, "/media") || AtOrUnder(where, "/run/media") ||
        AtOrUnder(where, "/mnt"))
      add(where);
  }
  return out;
}

int VolumeOf(const std::vector<Volume>& volumes, const std::string& folder) {
  const std::string f = FolderPath(folder);
  int best = -1;
  size_t bestLength = 0;
  for (size_t i = 0; i < volumes.size(); ++i) {
    const std::string& r = volumes[i].root;
    const bool holds = r == "/" ? !f.empty() && f[0] == '/' : AtOrUnder(f, r);
    if (holds && (best < 0 || r.size() > bestLength)) {
      best = int(i);
      bestLength = r.size();
    }
  }
  return best;
}

void SortWithoutCase(std::vector<std::string>& names) {
  struct Keyed {
    std::string key, name;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(names.size());
  for (std::string& n : names) keyed.push_back({Lower(n), std::move(n)});
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    const int c = a.key.compare(b.key);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  for (size_t i = 0; i < keyed.size(); ++i) names[i] = std::move(keyed[i].name);
}

std::optional<FolderEntries> ReadFolderEntries(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  FolderEntries out;
  bool failed = false;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      failed = errno != 0;
      break;
    }
    if (e->d_name[0] == '.') continue;
    unsigned char type = e->d_type;
    if (type == DT_LNK || type == DT_UNKNOWN) {
      // Where a link points (or what a file system that gives no types holds).
      struct stat st {};
      if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) out.folders.emplace_back(e->d_name);
    if (type == DT_REG) out.files.emplace_back(e->d_name);
  }
  ::closedir(dir);
  if (failed) return std::nullopt;
  SortWithoutCase(out.folders);
  SortWithoutCase(out.files);
  return out;
}

}  // namespace bf
