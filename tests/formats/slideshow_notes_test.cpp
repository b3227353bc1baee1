// The notes between the guard and its slideshow: what one side writes the other reads
// back, and a line that is no note is refused whole.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace bf
