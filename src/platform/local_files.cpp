#include "platform/local_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace bf {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

constexpr const char* kTemporaryMark = ".tmp-";
constexpr size_t kTemporaryRandom = 6;  // what mkstemp puts in place of XXXXXX

std::error_code LastError() { return {errno ? errno : EIO, std::generic_category()}; }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new temporary file for path, locked; -1 (errno set) when none can be made. A
// cleaner in another process may remove the name between its making and its lock,
// so the lock counts only while the name still leads to the file. A file system
// without locks gets the write unlocked: a cleaner there takes nothing.
int LockedTemporary(const std::string& path, std::string& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string pattern = path + kTemporaryMark + std::string(kTemporaryRandom, 'X');
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return -1;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat mine {}, named {};
    if (::fstat(fd, &mine) == 0 && ::lstat(pattern.c_str(), &named) == 0 && SameFile(mine, named)) {
      name = pattern;
      return fd;
    }
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// Where a write of path lands: a symbolic link (a settings file kept in a dotfiles
// folder) is followed to its target, so that the link stays a link and its target
// gets the change; nullopt for a loop of links.
std::optional<std::string> WriteTarget(const std::string& path) {
  fs::path p(path);
  std::error_code ec;
  for (int hops = 0; hops < 40; ++hops) {
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p.string();
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) return p.string();
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return std::nullopt;
}

}  // namespace

std::string LocalFiles::Resolve(const std::string& path) {
  std::error_code ec;
  fs::path p(path);
  if (fs::exists(p, ec) || !p.has_filename()) return path;
  fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
  const std::string want = Lower(p.filename().string());
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (Lower(it->path().filename().string()) == want)
      return (p.parent_path() / it->path().filename()).string();
  }
  return path;
}

bool LocalFiles::Exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool LocalFiles::IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool LocalFiles::Delete(const std::string& path) {
  std::error_code ec;
  return fs::remove(path, ec) && !ec;
}

bool LocalFiles::Copy(const std::string& from, const std::string& to) {
  auto bytes = ReadAll(from);
  if (!bytes) return false;
  struct stat st {};
  bool ownerOnly = ::stat(from.c_str(), &st) == 0 && (st.st_mode & 077) == 0;
  return bool(WriteAll(to, *bytes, ownerOnly));
}

std::optional<std::vector<uint8_t>> LocalFiles::ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return out;
}

WriteResult LocalFiles::WriteAll(const std::string& linkOrPath, const std::vector<uint8_t>& bytes,
                                 bool ownerOnly) {
  const std::optional<std::string> target = WriteTarget(linkOrPath);
  if (!target) return WriteResult::Failed({ELOOP, std::generic_category()});
  const std::string& path = *target;
  // The file it replaces keeps its mode and owner (owner-only files stay 0600 whatever
  // they were).
  struct stat old {};
  const bool replaces = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = ownerOnly ? 0600 : replaces ? (old.st_mode & 0777) : 0644;
  std::string name;
  const int fd = LockedTemporary(path, name);
  if (fd < 0) return WriteResult::Failed(LastError());
  std::error_code error;
  auto step = [&error](bool done) {
    if (!done && !error) error = LastError();
  };
  step(::fchmod(fd, mode) == 0);
  // Only a privileged writer can give a file away; anyone else's write makes it theirs.
  if (replaces && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
    [[maybe_unused]] const int given = ::fchown(fd, old.st_uid, old.st_gid);
  for (size_t done = 0; !error && done < bytes.size();) {
    errno = 0;
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    step(n > 0);
    if (n > 0) done += size_t(n);
  }
  if (!error) step(::fsync(fd) == 0);
  // Renamed while still locked: a cleaner never takes a file that is being put in place.
  if (!error) step(::rename(name.c_str(), path.c_str()) == 0);
  if (error) ::unlink(name.c_str());
  step(::close(fd) == 0);
  return {error};
}

void LocalFiles::RemoveStaleTemporaries(const std::string& linkOrPath) {
  // A write through a link leaves its temporaries beside the link's target.
  const std::optional<std::string> resolved = WriteTarget(linkOrPath);
  if (!resolved) return;
  const fs::path target(*resolved);
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string prefix = Lower(target.filename().string()) + kTemporaryMark;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string leaf = it->path().filename().string();
    if (leaf.size() != prefix.size() + kTemporaryRandom || Lower(leaf).rfind(prefix, 0) != 0) continue;
    const std::string name = it->path().string();
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held {}, named {};
    // A free lock: its writer is gone. The name must still be that file's, or it
    // has been renamed into place meanwhile.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(name.c_str(), &named) == 0 && SameFile(held, named))
      ::unlink(name.c_str());
    ::close(fd);
  }
}

std::optional<std::vector<std::string>> LocalFiles::ListFiles(const std::string& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? "." : folder, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string n = it->path().filename().string();
    if (n.empty() || n[0] == '.') continue;
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    out.push_back(n);
  }
  return out;
}

bool LocalFiles::MakeFolders(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

std::optional<FileStamp> LocalFiles::Stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                   int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

}  // namespace bf
