#include "platform/ini_profile.h"

#include <cctype>
#include <optional>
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

}  // namespace

std::optional<std::string> IniProfile::Read(const std::string& section, const std::string& key,
                                            const std::string& file) {
  const std::string path = files_.Resolve(file);
  if (!files_.Exists(path)) return std::nullopt;
  auto ini = Load(files_, path);
  if (!ini) return std::nullopt;
  Place p = Locate(*ini, section, key);
  if (!p.keyLine) return std::nullopt;
  return ValueOf(ini->lines[*p.keyLine], key);
}

bool IniProfile::Write(const std::string& section, const std::string& key,
                       const std::string& value, const std::string& file) {
  const std::string path = files_.Resolve(file);
  IniText ini;
  if (files_.Exists(path)) {
    auto loaded = Load(files_, path);
    if (!loaded) return false;
    ini = std::move(*loaded);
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
  return files_.WriteAll(path, std::vector<uint8_t>(out.begin(), out.end()));
}

}  // namespace bf
