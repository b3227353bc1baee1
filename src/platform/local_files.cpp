#include "platform/local_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace bf {

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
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
  return WriteAll(to, *bytes, ownerOnly);
}

std::optional<std::vector<uint8_t>> LocalFiles::ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return out;
}

bool LocalFiles::WriteAll(const std::string& path, const std::vector<uint8_t>& bytes,
                          bool ownerOnly) {
  const std::string tmp = path + ".tmp-XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, ownerOnly ? 0600 : 0644) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(name.data(), path.c_str()) == 0;
  if (!ok) ::unlink(name.data());
  return ok;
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
