#include "platform/ini_profile.h"

#include <cctype>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace bf {

namespace {

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// "[name]" -> name, or nullopt for any other line.
std::optional<std::string> SectionOf(const std::string& line) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  return Trim(t.substr(1, t.size() - 2));
}

// The value of a "key = value" line for this key, or nullopt.
std::optional<std::string> ValueOf(const std::string& line, const std::string& key) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#') return std::nullopt;
  auto eq = t.find('=');
  if (eq == std::string::npos || !SameName(Trim(t.substr(0, eq)), key)) return std::nullopt;
  return Trim(t.substr(eq + 1));
}

struct IniText {
  std::vector<std::string> lines;
  bool crlf = false;
};

std::optional<IniText> Load(Files& files, const std::string& path) {
  auto bytes = files.ReadAll(path);
  if (!bytes) return std::nullopt;
  IniText ini;
  const std::string text(bytes->begin(), bytes->end());
  ini.crlf = text.find("\r\n") != std::string::npos;
  for (size_t start = 0; start < text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ini.lines.push_back(std::move(line));
    start = nl + 1;
  }
  return ini;
}

// Where a key stands: its line, or where a new one would go.
struct Place {
  std::optional<size_t> keyLine;
  std::optional<size_t> sectionEnd;  // after the section's last non-blank line
};

Place Locate(const IniText& ini, const std::string& section, const std::string& key) {
  Place p;
  bool inSection = false;
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    if (auto name = SectionOf(ini.lines[i])) {
      if (p.sectionEnd) break;  // only the first section of that name counts
      inSection = SameName(*name, section);
      if (inSection) p.sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    if (ValueOf(ini.lines[i], key)) {
      p.keyLine = i;
      return p;
    }
    if (!Trim(ini.lines[i]).empty()) p.sectionEnd = i + 1;
  }
  return p;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "section\nkey", both lower case: where a read finds its key.
std::string IndexKey(const std::string& section, const std::string& key) {
  return Lower(section) + '\n' + Lower(key);
}

}  // namespace

// The lines, and where each key stands by the rules Locate follows (the first
// section of a name, the first key in it), so that a burst of reads of a large file
// costs one pass.
struct IniProfile::Parsed {
  std::string path;
  FileStamp stamp;
  IniText ini;
  std::unordered_map<std::string, size_t> keyLines;

  void Index() {
    std::unordered_set<std::string> seen;
    std::optional<std::string> section;  // the section being read, if it counts
    for (size_t i = 0; i < ini.lines.size(); ++i) {
      if (auto name = SectionOf(ini.lines[i])) {
        const std::string lower = Lower(*name);
        section = seen.insert(lower).second ? std::optional(lower) : std::nullopt;
        continue;
      }
      if (!section) continue;
      const std::string t = Trim(ini.lines[i]);
      if (t.empty() || t[0] == ';' || t[0] == '#') continue;
      const auto eq = t.find('=');
      if (eq == std::string::npos) continue;
      keyLines.emplace(*section + '\n' + Lower(Trim(t.substr(0, eq))), i);
    }
  }
};

IniProfile::IniProfile(Files& files) : files_(files) {}

IniProfile::~IniProfile() = default;

std::shared_ptr<const IniProfile::Parsed> IniProfile::Parse(const std::string& path) {
  const std::optional<FileStamp> stamp = files_.Stamp(path);
  if (stamp && cache_ && cache_->path == path && cache_->stamp == *stamp) return cache_;
  auto ini = Load(files_, path);
  if (!ini) return nullptr;
  auto parsed = std::make_shared<Parsed>(Parsed{path, stamp.value_or(FileStamp{}), std::move(*ini), {}});
  parsed->Index();
  // Without a stamp there is no telling a later version apart: no reuse.
  cache_ = stamp ? parsed : nullptr;
  return parsed;
}

std::optional<std::string> IniProfile::Read(const std::string& section, const std::string& key,
                                            const std::string& file) {
  const std::string path = files_.Resolve(file);
  if (!files_.Exists(path)) return std::nullopt;
  const auto parsed = Parse(path);
  if (!parsed) return std::nullopt;
  const auto at = parsed->keyLines.find(IndexKey(section, key));
  if (at == parsed->keyLines.end()) return std::nullopt;
  return ValueOf(parsed->ini.lines[at->second], key);
}

bool IniProfile::Write(const std::string& section, const std::string& key,
                       const std::string& value, const std::string& file) {
  const std::string path = files_.Resolve(file);
  IniText ini;
  if (files_.Exists(path)) {
    const auto parsed = Parse(path);
    if (!parsed) return false;
    ini = parsed->ini;
  }
  const std::string entry = key + "=" + value;
  Place p = Locate(ini, section, key);
  if (p.keyLine) {
    ini.lines[*p.keyLine] = entry;
  } else if (p.sectionEnd) {
    ini.lines.insert(ini.lines.begin() + std::ptrdiff_t(*p.sectionEnd), entry);
  } else {
    if (!ini.lines.empty() && !Trim(ini.lines.back()).empty()) ini.lines.push_back("");
    ini.lines.push_back("[" + section + "]");
    ini.lines.push_back(entry);
  }
  std::string out;
  for (const auto& l : ini.lines) out += l + (ini.crlf ? "\r\n" : "\n");
  cache_ = nullptr;
  return files_.WriteAll(path, std::vector<uint8_t>(out.begin(), out.end()));
}

}  // namespace bf
