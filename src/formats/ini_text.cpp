#include "formats/ini_text.h"

#include <cctype>
#include <unordered_set>

namespace bf {

namespace {

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "[name]" -> name, or nullopt for any other line.
std::optional<std::string> SectionOf(const std::string& line) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  return Trim(t.substr(1, t.size() - 2));
}

// The (key, value) of a "key = value" line; comments and other lines have none.
std::optional<std::pair<std::string, std::string>> EntryOf(const std::string& line) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#') return std::nullopt;
  auto eq = t.find('=');
  if (eq == std::string::npos) return std::nullopt;
  return std::pair{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

std::string IndexKey(const std::string& section, const std::string& key) {
  return Lower(section) + '\n' + Lower(key);
}

}  // namespace

IniText IniText::Parse(const std::vector<uint8_t>& bytes) {
  IniText ini;
  const std::string text(bytes.begin(), bytes.end());
  ini.crlf_ = text.find("\r\n") != std::string::npos;
  for (size_t start = 0; start < text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ini.lines_.push_back(std::move(line));
    start = nl + 1;
  }
  ini.Index();
  return ini;
}

void IniText::Index() {
  keyLines_.clear();
  std::unordered_set<std::string> seen;
  std::optional<std::string> section;  // the section being read, if it counts
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = SectionOf(lines_[i])) {
      const std::string lower = Lower(*name);
      section = seen.insert(lower).second ? std::optional(lower) : std::nullopt;
      continue;
    }
    if (!section) continue;
    if (auto entry = EntryOf(lines_[i])) keyLines_.emplace(*section + '\n' + Lower(entry->first), i);
  }
}

std::optional<std::string> IniText::Find(const std::string& section, const std::string& key) const {
  const auto at = keyLines_.find(IndexKey(section, key));
  if (at == keyLines_.end()) return std::nullopt;
  return EntryOf(lines_[at->second])->second;
}

void IniText::Set(const std::string& section, const std::string& key, const std::string& value) {
  const std::string entry = key + "=" + value;
  if (const auto at = keyLines_.find(IndexKey(section, key)); at != keyLines_.end()) {
    lines_[at->second] = entry;
    return;
  }
  // After the last non-blank line of the first section of that name.
  std::optional<size_t> sectionEnd;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = SectionOf(lines_[i])) {
      if (sectionEnd) break;
      if (Lower(*name) == Lower(section)) sectionEnd = i + 1;
      continue;
    }
    if (sectionEnd && !Trim(lines_[i]).empty()) sectionEnd = i + 1;
  }
  if (sectionEnd) {
    lines_.insert(lines_.begin() + std::ptrdiff_t(*sectionEnd), entry);
  } else {
    if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.push_back("");
    lines_.push_back("[" + section + "]");
    lines_.push_back(entry);
  }
  Index();
}

std::vector<uint8_t> IniText::Bytes() const {
  std::string out;
  for (const auto& l : lines_) out += l + (crlf_ ? "\r\n" : "\n");
  return {out.begin(), out.end()};
}

}  // namespace bf
