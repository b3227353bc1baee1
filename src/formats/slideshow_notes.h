// The notes between the guard of a protected run and the slideshow it runs as a
// child, one line each over a socket. The slideshow parses pictures and sound, so the
// guard reads what it sends as it would read any outside input: a line is one short
// keyword and bounded fields, a field out of range or a line too long is refused
// whole, and a text carries no control character once decoded but the line ends a
// message may need.
//
// slideshow -> guard
//   alive                 a sign of life, at least once a second
//   position N            the catalogue's position after the picture now loading
//   moving                Picture2 is about to move under a pointer that may stand still
//   picture X Y W H V     Picture2 on screen: device pixels in the window, V 1 shown
//   message TEXT          a message box for the user; the slideshow waits for "answered"
//   halt                  a failure stopped the show (no pictures, one that cannot be shown)
// guard -> slideshow
//   answered              the message box was closed
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bf {

struct SlideshowNote {
  enum class Kind { Alive, Position, Moving, Picture, Message, Halt, Answered };
  Kind kind = Kind::Alive;
  int32_t position = 0;
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool visible = false;
  std::string text;
};

inline SlideshowNote NoteOf(SlideshowNote::Kind kind) {
  SlideshowNote n;
  n.kind = kind;
  return n;
}

// The longest line either side sends, its end included; a message text is cut to fit.
inline constexpr size_t kNoteLineMax = 4096;

// One line, ending in '\n'.
std::string EncodeNote(const SlideshowNote& note);
// The note a line (without its '\n') stands for; nullopt when it stands for none.
std::optional<SlideshowNote> DecodeNote(std::string_view line);

// Splits a byte stream into lines, in time linear in the bytes fed whatever the
// chunks. A line longer than kNoteLineMax is dropped up to its end, so one bad line
// never shifts the ones after it, and is remembered (Overlong): no note is that long,
// so its sender broke the protocol. What waits for its end never holds more than a
// line's worth besides the chunk last fed.
class NoteLines {
 public:
  void Feed(const char* bytes, size_t n);
  // The next whole line, without its '\n'.
  std::optional<std::string> Next();
  bool Overlong() const { return overlong_; }

 private:
  void Drop();

  std::string pending_;
  size_t start_ = 0;    // where the part not yet returned begins
  size_t scanned_ = 0;  // no '\n' in [start_, scanned_)
  bool skipping_ = false;
  bool overlong_ = false;
};

// What a slideshow may send within kNoteWindowMs before it counts as a flood. A real
// one sends at most about 65 notes a second: a picture note for each 60 Hz frame while
// Picture2 moves, a moving and a position note for each picture, two signs of life;
// that is under 3 KiB, and a message of at most kNoteLineMax waits for its answer.
inline constexpr int64_t kNoteWindowMs = 1000;
inline constexpr uint64_t kNotesPerWindow = 500;
inline constexpr uint64_t kNoteBytesPerWindow = 64 * 1024;

// Counts what comes within a window of time that starts with the first count after
// the last window ended.
class FloodMeter {
 public:
  FloodMeter(int64_t windowMs, uint64_t limit) : windowMs_(windowMs), limit_(limit) {}
  // Counts n at nowMs; true when more than the limit came within the window.
  bool Add(int64_t nowMs, uint64_t n = 1);
  void Reset() { count_ = 0, started_ = false; }
  uint64_t count() const { return count_; }

 private:
  int64_t windowMs_;
  uint64_t limit_;
  int64_t since_ = 0;
  uint64_t count_ = 0;
  bool started_ = false;
};

}  // namespace bf
