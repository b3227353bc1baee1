// The notes a slideshow sends its guard, as the guard reads them: any bytes, fed in
// chunks the input picks. Beyond memory safety the reader keeps its promises: no line
// it returns holds a line end or reaches the longest a note may be, the chunks change
// nothing (the same lines come whether the bytes come at once or piece by piece, and
// the same overlong line is told), and a note read back encodes to a line that reads
// back as the same note (a message's text cut to fit at most).
#include <cstdint>
#include <string>
#include <vector>

#include "formats/slideshow_notes.h"
#include "fuzz/fuzz_check.h"

namespace {

using bf::fuzz::Check;
using K = bf::SlideshowNote::Kind;

struct Read {
  std::vector<std::string> lines;
  bool overlong = false;
};

Read ReadAll(const uint8_t* data, size_t size, size_t chunk) {
  Read r;
  bf::NoteLines lines;
  for (size_t i = 0; i < size; i += chunk) {
    lines.Feed(reinterpret_cast<const char*>(data) + i, std::min(chunk, size - i));
    while (auto l = lines.Next()) r.lines.push_back(std::move(*l));
  }
  r.overlong = lines.Overlong();
  return r;
}

void CheckNote(const std::string& line) {
  const auto note = bf::DecodeNote(line);
  if (!note) return;
  const std::string again = bf::EncodeNote(*note);
  Check(again.size() <= bf::kNoteLineMax, "an encoded note longer than a line");
  Check(again.find('\n') == again.size() - 1, "an encoded note is not one line");
  const auto back = bf::DecodeNote(std::string_view(again).substr(0, again.size() - 1));
  Check(back.has_value(), "an encoded note does not read back");
  Check(back->kind == note->kind && back->position == note->position && back->x == note->x &&
            back->y == note->y && back->w == note->w && back->h == note->h && back->visible == note->visible,
        "a note reads back other than it was");
  if (note->kind == K::Message)
    Check(note->text.compare(0, back->text.size(), back->text) == 0, "a message reads back as another text");
  else
    Check(back->text.empty(), "a text on a note without one");
  for (unsigned char c : note->text) Check(c >= 0x20 || c == '\n', "a control character in a text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t pick = 2166136261u;  // FNV-1a over the input: the chunk size
  for (size_t i = 0; i < size; ++i) pick = (pick ^ data[i]) * 16777619u;
  const size_t chunk = 1 + pick % 97;

  const Read whole = ReadAll(data, size, size ? size : 1);
  const Read pieces = ReadAll(data, size, chunk);
  Check(whole.lines == pieces.lines, "the chunks changed the lines");
  Check(whole.overlong == pieces.overlong, "the chunks changed whether a line was too long");
  for (const std::string& l : whole.lines) {
    Check(l.find('\n') == std::string::npos, "a line with a line end");
    Check(l.size() < bf::kNoteLineMax, "a line as long as the longest note or longer");
    CheckNote(l);
  }
  return 0;
}
