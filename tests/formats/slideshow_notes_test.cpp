// The notes between the guard and its slideshow: what one side writes the other reads
// back, a line that is no note is refused whole, a line too long is told, a socket's
// worth of notes comes out whole, and the flood meter counts within its window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "formats/slideshow_notes.h"

namespace bf {
namespace {

using K = SlideshowNote::Kind;

SlideshowNote Note(K kind) { return NoteOf(kind); }

TEST(SlideshowNotes, EveryNoteReadsBackAsWritten) {
  SlideshowNote pos = Note(K::Position);
  pos.position = 199;
  SlideshowNote pic = Note(K::Picture);
  pic.x = -20, pic.y = 7, pic.w = 1920, pic.h = 1080, pic.visible = true;
  SlideshowNote msg = Note(K::Message);
  msg.text = "Can not display /home/u/a b\\c\n.jpg";
  for (const SlideshowNote& n : {Note(K::Alive), pos, Note(K::Moving), pic, msg, Note(K::Halt),
                                 Note(K::Answered)}) {
    const std::string line = EncodeNote(n);
    ASSERT_EQ(line.back(), '\n');
    ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    const auto back = DecodeNote(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(back->kind, n.kind) << line;
    EXPECT_EQ(back->position, n.position) << line;
    EXPECT_EQ(std::tie(back->x, back->y, back->w, back->h, back->visible),
              std::tie(n.x, n.y, n.w, n.h, n.visible))
        << line;
    EXPECT_EQ(back->text, n.text) << line;
  }
}

TEST(SlideshowNotes, LinesThatAreNoNoteAreRefused) {
  const char* lines[] = {
      "",
      "alive ",
      "alive now",
      "Alive",
      "position",
      "position -1",
      "position 32768",
      "position 12x",
      "position  3",
      "picture 1 2 3 4",
      "picture 1 2 3 4 2",
      "picture 1 2 -3 4 1",
      "picture 1 2 3 4 1 5",
      "picture 99999999 2 3 4 1",
      "message",
      "message bad \\q escape",
      "message ends in \\",
      "message tab\there",
      "halt please",
      "unlock",
  };
  for (const char* l : lines) EXPECT_FALSE(DecodeNote(l)) << "'" << l << "'";
}

TEST(SlideshowNotes, ControlCharactersNeverReachTheText) {
  SlideshowNote msg = Note(K::Message);
  msg.text = std::string("a\x1b[2Jb\tc\rd\x7f", 11);
  const std::string line = EncodeNote(msg);
  const auto back = DecodeNote(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text, "a[2Jb cd");
}

TEST(SlideshowNotes, ALongMessageIsCutToOneLine) {
  SlideshowNote msg = Note(K::Message);
  msg.text = std::string(3 * kNoteLineMax, '\\');
  const std::string line = EncodeNote(msg);
  EXPECT_LE(line.size(), kNoteLineMax);
  const auto back = DecodeNote(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text, std::string(back->text.size(), '\\'));
  EXPECT_GT(back->text.size(), kNoteLineMax / 3);
}

TEST(SlideshowNotes, LinesComeWholeWhateverTheChunks) {
  const std::string stream = "alive\nposition 4\nmov" "ing\n" + std::string(kNoteLineMax, 'x') +
                             "\nhalt\n" + std::string(kNoteLineMax - 1, 'y') + "\nalive\npart";
  for (size_t chunk : {size_t(1), size_t(3), size_t(700), stream.size()}) {
    NoteLines lines;
    std::vector<std::string> got;
    for (size_t i = 0; i < stream.size(); i += chunk) {
      lines.Feed(stream.data() + i, std::min(chunk, stream.size() - i));
      while (auto l = lines.Next()) got.push_back(*l);
    }
    // The line one byte too long is dropped up to its end, the longest allowed comes
    // whole, the unfinished one waits.
    EXPECT_EQ(got, (std::vector<std::string>{"alive", "position 4", "moving", "halt",
                                             std::string(kNoteLineMax - 1, 'y'), "alive"}))
        << "chunks of " << chunk;
  }
}

TEST(SlideshowNotes, ALineTooLongIsToldTheLongestAllowedIsNot) {
  struct Case {
    std::string stream;
    bool overlong;
  } cases[] = {
      {std::string(kNoteLineMax - 1, 'y') + "\nalive\n", false},
      {std::string(kNoteLineMax, 'x') + "\nalive\n", true},
      {"alive\n" + std::string(kNoteLineMax, 'x'), true},  // not yet ended: told already
      {"alive\n" + std::string(kNoteLineMax - 1, 'x'), false},
  };
  for (const Case& c : cases)
    for (size_t chunk : {size_t(1), size_t(4096), c.stream.size()}) {
      SCOPED_TRACE(std::to_string(c.stream.size()) + " in chunks of " + std::to_string(chunk));
      NoteLines lines;
      for (size_t i = 0; i < c.stream.size(); i += chunk) {
        lines.Feed(c.stream.data() + i, std::min(chunk, c.stream.size() - i));
        while (lines.Next()) {
        }
      }
      EXPECT_EQ(lines.Overlong(), c.overlong);
    }
}

// A slideshow that fills a 4 MiB socket buffer at once: every note comes out, in
// order, whether it is read in the guard's 4 KiB reads or in one piece.
TEST(SlideshowNotes, ASocketsWorthOfNotesComesOutWhole) {
  std::string stream;
  size_t written = 0;
  while (stream.size() < 4u << 20) {
    SlideshowNote n = NoteOf(written % 3 ? K::Alive : K::Position);
    n.position = int32_t(written % 30000);
    stream += EncodeNote(n);
    ++written;
  }
  for (size_t chunk : {size_t(4096), stream.size()}) {
    SCOPED_TRACE(chunk);
    const auto t0 = std::chrono::steady_clock::now();
    NoteLines lines;
    size_t read = 0, wrong = 0;
    for (size_t i = 0; i < stream.size(); i += chunk) {
      lines.Feed(stream.data() + i, std::min(chunk, stream.size() - i));
      while (auto l = lines.Next()) {
        const auto n = DecodeNote(*l);
        const K kind = read % 3 ? K::Alive : K::Position;
        if (!n || n->kind != kind || (kind == K::Position && n->position != int32_t(read % 30000)))
          ++wrong;
        ++read;
      }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%zu notes, %zu bytes in chunks of %zu: %.1f ms\n", read, stream.size(), chunk, ms);
    EXPECT_EQ(read, written);
    EXPECT_EQ(wrong, 0u);
    EXPECT_FALSE(lines.Overlong());
  }
}

TEST(SlideshowNotes, TheFloodMeterCountsWithinItsWindow) {
  struct Case {
    const char* what;
    std::vector<std::pair<int64_t, uint64_t>> adds;  // at, how many
    std::vector<bool> floods;
  } cases[] = {
      {"up to the limit", {{0, 5}, {999, 5}}, {false, false}},
      {"one over within the window", {{0, 5}, {999, 6}}, {false, true}},
      {"a new window starts afresh", {{0, 10}, {1000, 10}, {1500, 1}}, {false, false, true}},
      {"one add over the limit", {{7, 11}}, {true}},
      {"the window starts with its first count", {{500, 10}, {1499, 1}, {1500, 1}}, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FloodMeter m(1000, 10);
    std::vector<bool> got;
    for (auto [at, n] : c.adds) got.push_back(m.Add(at, n));
    EXPECT_EQ(got, c.floods);
    m.Reset();
    EXPECT_FALSE(m.Add(c.adds.back().first, 10));
  }
}

}  // namespace
}  // namespace bf
