#include "platform/browsing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>
#include <sstream>
#include <string_view>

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

// ASCII letters only, as a file name's bytes are compared whatever the locale (and
// without its look-up per character, which a sort of 100,000 names feels).
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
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

namespace {

// A name's key (its letters in lower case) in one buffer shared by all keys, and
// where the name stands.
struct Key {
  const char* p;
  uint32_t size, index;
  // The key's byte at depth, or -1 past its end.
  int At(size_t depth) const { return depth < size ? static_cast<unsigned char>(p[depth]) : -1; }
};

bool KeyBefore(const Key& a, const Key& b, size_t depth) {
  const std::string_view x(a.p + std::min<size_t>(depth, a.size), a.size - std::min<size_t>(depth, a.size));
  const std::string_view y(b.p + std::min<size_t>(depth, b.size), b.size - std::min<size_t>(depth, b.size));
  return x < y;
}

// Keys sorted byte by byte from depth on, dividing at each byte into smaller, equal
// and greater (multikey quicksort): the prefix a folder's names share ("IMG_0") is
// looked at once per division rather than in every comparison.
void SortKeys(Key* a, size_t n, size_t depth) {
  while (n > 1) {
    if (n < 12) {
      for (size_t i = 1; i < n; ++i)
        for (size_t j = i; j > 0 && KeyBefore(a[j], a[j - 1], depth); --j) std::swap(a[j], a[j - 1]);
      return;
    }
    std::swap(a[0], a[n / 2]);
    const int pivot = a[0].At(depth);
    size_t lo = 0, i = 1, hi = n;
    while (i < hi) {
      const int c = a[i].At(depth);
      if (c < pivot)
        std::swap(a[lo++], a[i++]);
      else if (c > pivot)
        std::swap(a[i], a[--hi]);
      else
        ++i;
    }
    SortKeys(a, lo, depth);
    SortKeys(a + hi, n - hi, depth);
    if (pivot < 0) return;  // the equal ones ended here: one key
    a += lo;
    n = hi - lo;
    ++depth;
  }
}

}  // namespace

void SortWithoutCase(std::vector<std::string>& names) {
  size_t bytes = 0;
  for (const std::string& n : names) bytes += n.size();
  std::string buffer(bytes, '\0');
  std::vector<Key> keys(names.size());
  for (size_t i = 0, at = 0; i < names.size(); ++i) {
    const std::string lower = Lower(names[i]);
    std::copy(lower.begin(), lower.end(), buffer.begin() + long(at));
    keys[i] = {buffer.data() + at, uint32_t(lower.size()), uint32_t(i)};
    at += lower.size();
  }
  SortKeys(keys.data(), keys.size(), 0);
  // Names that differ only in case: by their bytes.
  for (size_t i = 0; i < keys.size();) {
    size_t j = i + 1;
    while (j < keys.size() && std::string_view(keys[j].p, keys[j].size) == std::string_view(keys[i].p, keys[i].size)) ++j;
    if (j - i > 1)
      std::sort(keys.begin() + long(i), keys.begin() + long(j),
                [&](const Key& a, const Key& b) { return names[a.index] < names[b.index]; });
    i = j;
  }
  // Into that order in place, a cycle at a time.
  std::vector<uint32_t> order(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == i) continue;
    std::string held = std::move(names[i]);
    size_t at = i;
    while (order[at] != i) {
      const size_t from = order[at];
      names[at] = std::move(names[from]);
      order[at] = uint32_t(at);
      at = from;
    }
    names[at] = std::move(held);
    order[at] = uint32_t(at);
  }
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
