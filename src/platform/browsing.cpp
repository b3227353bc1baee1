#include "platform/browsing.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>

namespace bf {

namespace {

namespace fs = std::filesystem;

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

std::optional<std::vector<std::string>> ListSubFolders(const std::string& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code typeError;
    if (fs::is_directory(it->path(), typeError)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = Lower(a), lb = Lower(b);
    return la != lb ? la < lb : a < b;
  });
  return names;
}

}  // namespace bf
