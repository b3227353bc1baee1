#include "formats/slideshow_notes.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace bf {

namespace {

using K = SlideshowNote::Kind;

struct Word {
  K kind;
  const char* text;
};
constexpr Word kWords[] = {{K::Alive, "alive"},     {K::Position, "position"}, {K::Moving, "moving"},
                           {K::Picture, "picture"}, {K::Message, "message"},   {K::Halt, "halt"},
                           {K::Answered, "answered"}};

// Coordinates far beyond any screen are no picture's.
constexpr int32_t kCoordMax = 1 << 20;

std::optional<int32_t> Number(std::string_view s, int32_t lo, int32_t hi) {
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i <= s.size()) {
    const size_t j = s.find(' ', i);
    out.push_back(s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return out;
}

std::string Escaped(const std::string& text, size_t room) {
  std::string out;
  for (unsigned char c : text) {
    std::string piece;
    if (c == '\\') piece = "\\\\";
    else if (c == '\n') piece = "\\n";
    else if (c == '\t') piece = " ";
    else if (c < 0x20 || c == 0x7f) continue;
    else piece.assign(1, char(c));
    if (out.size() + piece.size() > room) break;
    out += piece;
  }
  return out;
}

std::optional<std::string> Unescaped(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return std::nullopt;
    if (c != '\\') {
      out += char(c);
      continue;
    }
    if (++i == s.size()) return std::nullopt;
    if (s[i] == '\\') out += '\\';
    else if (s[i] == 'n') out += '\n';
    else return std::nullopt;
  }
  return out;
}

}  // namespace

std::string EncodeNote(const SlideshowNote& n) {
  std::string line;
  for (const Word& w : kWords)
    if (w.kind == n.kind) line = w.text;
  switch (n.kind) {
    case K::Position: line += " " + std::to_string(n.position); break;
    case K::Picture:
      line += " " + std::to_string(n.x) + " " + std::to_string(n.y) + " " + std::to_string(n.w) + " " +
              std::to_string(n.h) + (n.visible ? " 1" : " 0");
      break;
    case K::Message: line += " " + Escaped(n.text, kNoteLineMax - line.size() - 2); break;
    default: break;
  }
  return line + "\n";
}

std::optional<SlideshowNote> DecodeNote(std::string_view line) {
  if (line.size() >= kNoteLineMax) return std::nullopt;
  const size_t space = line.find(' ');
  const std::string_view word = line.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  SlideshowNote n;
  bool known = false;
  for (const Word& w : kWords)
    if (word == w.text) {
      n.kind = w.kind;
      known = true;
    }
  if (!known) return std::nullopt;
  const bool bare = space == std::string_view::npos;
  switch (n.kind) {
    case K::Position: {
      if (bare) return std::nullopt;
      const auto p = Number(rest, 0, INT16_MAX);
      if (!p) return std::nullopt;
      n.position = *p;
      return n;
    }
    case K::Picture: {
      if (bare) return std::nullopt;
      const auto f = Fields(rest);
      if (f.size() != 5) return std::nullopt;
      const auto x = Number(f[0], -kCoordMax, kCoordMax), y = Number(f[1], -kCoordMax, kCoordMax);
      const auto w = Number(f[2], 0, kCoordMax), h = Number(f[3], 0, kCoordMax);
      const auto v = Number(f[4], 0, 1);
      if (!x || !y || !w || !h || !v) return std::nullopt;
      n.x = *x;
      n.y = *y;
      n.w = *w;
      n.h = *h;
      n.visible = *v == 1;
      return n;
    }
    case K::Message: {
      if (bare) return std::nullopt;
      auto text = Unescaped(rest);
      if (!text) return std::nullopt;
      n.text = std::move(*text);
      return n;
    }
    default:
      if (!bare) return std::nullopt;
      return n;
  }
}

void NoteLines::Feed(const char* bytes, size_t n) {
  if (skipping_) {
    // The rest of an overlong line is never kept.
    const char* end = static_cast<const char*>(std::memchr(bytes, '\n', n));
    if (!end) return;
    skipping_ = false;
    n -= size_t(end + 1 - bytes);
    bytes = end + 1;
  }
  // What was returned goes once, when it is the larger part: each byte moves a
  // bounded number of times.
  if (start_ > 0 && start_ >= pending_.size() - start_) {
    pending_.erase(0, start_);
    scanned_ -= start_;
    start_ = 0;
  }
  pending_.append(bytes, n);
}

void NoteLines::Drop() {
  pending_.clear();
  start_ = scanned_ = 0;
}

std::optional<std::string> NoteLines::Next() {
  for (;;) {
    const size_t end = pending_.find('\n', scanned_);
    if (end == std::string::npos) {
      scanned_ = pending_.size();
      if (pending_.size() - start_ >= kNoteLineMax) {
        // Far too long to be a note: what came of it so far goes, and the rest of it
        // up to its end.
        overlong_ = true;
        skipping_ = true;
        Drop();
      }
      return std::nullopt;
    }
    const size_t length = end - start_;
    std::string line;
    if (length < kNoteLineMax) line.assign(pending_, start_, length);
    else overlong_ = true;
    start_ = scanned_ = end + 1;
    if (start_ == pending_.size()) Drop();
    if (length < kNoteLineMax) return line;
  }
}

bool FloodMeter::Add(int64_t nowMs, uint64_t n) {
  if (!started_ || nowMs - since_ >= windowMs_) {
    started_ = true;
    since_ = nowMs;
    count_ = 0;
  }
  count_ += n;
  return count_ > limit_;
}

}  // namespace bf
