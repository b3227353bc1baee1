// Running inside a screen-saver host's window, and a window that changes size, on
// the virtual host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "support/pixels.h"
#include "support/saver_harness.h"

namespace bf::test {
namespace {

TEST(HostSwitchTest, Forms) {
  const std::optional<std::string> none;
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> env;  // XSCREENSAVER_WINDOW
    bool given;
    uint32_t id;           // 0: a problem is reported
    const char* problem;   // part of the text, when id is 0 and the form is given
  } cases[] = {
      {{"--root"}, "0x1a00007", true, 0x1a00007, ""},
      {{"-root"}, "27262983", true, 27262983, ""},
      {{"--ROOT"}, "0X1A", true, 0x1a, ""},
      {{"-root"}, " 0x20\n", true, 0x20, ""},
      {{"--root"}, none, true, 0, "XSCREENSAVER_WINDOW is not set"},
      {{"--root"}, "", true, 0, "XSCREENSAVER_WINDOW is not set"},
      {{"--root"}, "window", true, 0, "XSCREENSAVER_WINDOW is not a window id: 'window'"},
      {{"--root"}, "0", true, 0, "not a window id"},
      {{"--window-id", "0x400001"}, none, true, 0x400001, ""},
      {{"-window-id", "4194305"}, "0x99", true, 4194305, ""},
      {{"--Window-Id", "0xffffffff"}, none, true, 0xffffffff, ""},
      {{"--window-id"}, none, true, 0, "--window-id needs a window id"},
      {{"--window-id", "0"}, none, true, 0, "not a window id: '0'"},
      {{"--window-id", "0x"}, none, true, 0, "not a window id"},
      {{"--window-id", "12ab"}, none, true, 0, "not a window id"},
      {{"--window-id", "-5"}, none, true, 0, "not a window id"},
      {{"--window-id", "0x100000000"}, none, true, 0, "not a window id"},
      {{"--window-id", "99999999999999999999"}, none, true, 0, "not a window id"},
      // XScreenSaver's settings preview: the list's command, then -window-id.
      {{"--root", "-window-id", "0x400001"}, "0x99", true, 0x400001, ""},
      {{"-root", "-window-id", "0x400001"}, none, true, 0x400001, ""},
      {{"--window-id", "0x400001", "--root"}, none, true, 0x400001, ""},
      {{"--root", "--window-id"}, "0x99", true, 0, "--window-id needs a window id"},
      {{"--root", "--window-id", "x"}, "0x99", true, 0, "not a window id: 'x'"},
      // Everything else is the usual command line.
      {{}, "0x20", false, 0, ""},
      {{"/s"}, "0x20", false, 0, ""},
      {{"/c"}, none, false, 0, ""},
      {{"--root", "/s"}, "0x20", false, 0, ""},
      {{"--root", "--root"}, "0x20", false, 0, ""},
      {{"--root", "--window-id", "1", "2"}, none, false, 0, ""},
      {{"/s", "--window-id", "1"}, none, false, 0, ""},
      {{"--window-id", "1", "2"}, none, false, 0, ""},
      {{"root"}, "0x20", false, 0, ""},
      {{"--window"}, none, false, 0, ""},
      {{"/p", "1234"}, none, false, 0, ""},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    what += c.env ? "XSCREENSAVER_WINDOW='" + *c.env + "'" : "(unset)";
    const HostWindowSwitch s = ParseHostWindowSwitch(c.args, c.env);
    EXPECT_EQ(s.given, c.given) << what;
    EXPECT_EQ(s.windowId, c.id) << what;
    if (c.given && c.id == 0) {
      EXPECT_NE(s.problem.find(c.problem), std::string::npos) << what << ": " << s.problem;
    } else {
      EXPECT_EQ(s.problem, "") << what;
    }
  }
}

// A run inside a 320 x 200 host's window, protected and with a key blocker at hand,
// while another instance holds the lock: none of that applies there.
struct HostedRun {
  HostedRun() {
    h.AddPicture("A.BMP", 640, 400);
    h.AddPicture("B.BMP", 100, 80, 2);
    h.Configure(EffectKeys({1}) + "DelayOption=2\n");
    h.WriteRecord("secret", 1);
    h.host.dir.Write("config/riz232.exe", "#!/bin/sh\n");
    h.host.desktop.locksHeldElsewhere.insert("brightfolio");
    h.host.window.hostWindow = Size{320, 200};
    h.Start("--root");
  }
  SaverHarness h;
};

TEST(HostWindowTest, ThePicturesFillTheHostsWindowAndInputIsLeftToTheHost) {
  HostedRun r;
  SaverHarness& h = r.h;
  ASSERT_EQ(h.host.window.opens, 1) << "neither the lock nor the command line stops it";
  EXPECT_EQ(h.dialogs.optionsOpened, 0);
  EXPECT_EQ(h.saver->data().PassProt, 0);
  int cursorDuringRun = 99;
  Surface frame;
  const int64_t t0 = h.NowMs();
  h.host.pump.At(t0 + 500, [&] {
    cursorDuringRun = h.host.desktop.cursorCount;
    frame = h.host.window.Frame();
  });
  // Everything that would end or lock a run of its own.
  for (int i = 0; i < 6; ++i) {
    h.host.pump.At(t0 + 600 + i * 100, [&h, i] {
      h.host.window.MoveMouse(InputTarget::Form1, 300 + 40 * i, 200);
      h.host.window.MoveMouse(InputTarget::Picture2, 10 + i, 10);
      h.host.window.Click(i % 2 ? InputTarget::Form1 : InputTarget::Picture2);
      h.host.window.Key(InputTarget::Form1);
    });
  }
  bool runningAfterInput = false;
  h.host.pump.At(t0 + 5000, [&] {
    runningAfterInput = h.host.window.IsOpen() && !h.saver->run().ExitRequested;
    h.saver->Terminate();
  });
  h.RunUntilFinished();

  EXPECT_TRUE(runningAfterInput);
  EXPECT_EQ(h.dialogs.passwordChecks, 0);
  EXPECT_EQ(cursorDuringRun, 0) << "the pointer is the host's";
  EXPECT_EQ(h.host.desktop.cursorCount, 0);
  EXPECT_TRUE(h.host.desktop.topmostCalls.empty());
  EXPECT_EQ(h.host.desktop.grabRequests, 0);
  EXPECT_TRUE(h.host.launcher.launches.empty()) << "no key blocker";
  // The first picture, 640 x 400, fitted to the window and filling it.
  EXPECT_EQ(frame.width(), 320);
  EXPECT_EQ(frame.height(), 200);
  ASSERT_FALSE(h.host.imaging.resizes.empty());
  EXPECT_EQ(h.host.imaging.resizes.front(), (Size{320, 200}));
  const auto& cmds = h.host.sound.commands;
  ASSERT_GE(cmds.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(cmds.end() - 4, cmds.end()),
            (std::vector<std::string>{"stop mdev_1", "close mdev_1", "stop mdev_2", "close mdev_2"}));
}

TEST(HostWindowTest, TheHostsWindowGoingAwayEndsTheRun) {
  struct Case {
    const char* what;
    int64_t afterMs;
  } cases[] = {{"before the first picture", 0}, {"while a picture shows", 800},
               {"during a change", 2100}};
  for (const auto& c : cases) {
    HostedRun r;
    SaverHarness& h = r.h;
    const int64_t t0 = h.NowMs();
    if (c.afterMs == 0) h.host.window.DestroyHostWindow();
    else h.host.pump.At(t0 + c.afterMs, [&h] { h.host.window.DestroyHostWindow(); });
    EXPECT_NO_THROW(h.RunUntilFinished(t0 + 60000)) << c.what;
    EXPECT_TRUE(h.saver->Finished()) << c.what;
    EXPECT_LE(h.NowMs() - t0 - c.afterMs, 200) << c.what;
    EXPECT_EQ(h.dialogs.passwordChecks, 0) << c.what;
    EXPECT_FALSE(h.saver->timers().midiRepeat.enabled()) << c.what;
    EXPECT_TRUE(h.host.messages.shown.empty()) << c.what;
  }
}

TEST(HostWindowTest, AFailureStopsTheShowAndTheRunWaitsForTheHost) {
  // XScreenSaver takes a saver that ends on its own for one that crashed and shows
  // its crash box: the run stays, black, and the failure's text goes to the report.
  struct Case {
    const char* what;
    bool hosted;
    std::function<void(SaverHarness&)> arrange;
    std::function<std::string(SaverHarness&)> text;  // the failure's
  } cases[] = {
      {"an empty folder", true, [](SaverHarness& h) { h.host.dir.Write("images/notes.txt", "x"); },
       [](SaverHarness&) { return std::string("No Files To Display"); }},
      {"a folder that is not there", true,
       [](SaverHarness& h) {
         h.host.WriteIni("[tovan]\nImgDir=" + h.host.dir.path() + "gone/\n" + EffectKeys({1}));
       },
       [](SaverHarness&) { return std::string("No Files To Display"); }},
      {"a first picture that cannot be read", true,
       [](SaverHarness& h) { h.AddPicture("A.BMP", 64, 48).failLoad = true; },
       [](SaverHarness& h) { return "Can not display " + h.ImgDir() + "A.BMP"; }},
      {"a later picture that cannot be read", true,
       [](SaverHarness& h) {
         h.AddPicture("A.BMP", 64, 48);
         h.AddPicture("B.BMP", 64, 48, 2).failLoad = true;
       },
       [](SaverHarness& h) { return "Can not display " + h.ImgDir() + "B.BMP"; }},
      {"the folder taken away during the run", true,
       [](SaverHarness& h) {
         h.AddPicture("A.BMP", 64, 48);
         h.AddPicture("B.BMP", 64, 48, 2);
         h.host.pump.At(h.NowMs() + 1000, [&h] {
           std::filesystem::remove_all(h.ImgDir());
           h.host.imaging.files.clear();
         });
       },
       [](SaverHarness& h) { return "Can not display " + h.ImgDir() + "B.BMP"; }},
      // A run of its own says so in a box and ends, as before.
      {"an empty folder, in a run of its own", false,
       [](SaverHarness& h) { h.host.dir.Write("images/notes.txt", "x"); },
       [](SaverHarness&) { return std::string("No Files To Display"); }},
  };
  for (const auto& c : cases) {
    SaverHarness h;
    h.Configure(EffectKeys({1}) + "DelayOption=2\n");
    c.arrange(h);
    if (c.hosted) h.host.window.hostWindow = Size{320, 200};
    h.Start(c.hosted ? "--root" : "/s");
    const int64_t t0 = h.NowMs();
    bool waiting = false;
    std::vector<std::string> reportsBefore;
    Surface frame;
    h.host.pump.At(t0 + 30000, [&] {
      waiting = h.host.window.IsOpen() && !h.saver->Finished();
      reportsBefore = h.host.failures.reports;
      frame = h.host.window.Frame();
      h.saver->Terminate();
    });
    EXPECT_NO_THROW(h.RunUntilFinished(t0 + 40000)) << c.what;
    const std::string text = c.text(h);
    const auto& said = h.host.messages.Texts();
    EXPECT_EQ(std::count(said.begin(), said.end(), text), 1) << c.what;
    EXPECT_EQ(said.back(), text) << c.what;
    EXPECT_TRUE(h.saver->Finished()) << c.what;
    EXPECT_EQ(h.dialogs.passwordChecks, 0) << c.what;
    if (!c.hosted) {
      EXPECT_FALSE(waiting) << c.what << ": it did not end by itself";
      EXPECT_TRUE(h.host.failures.reports.empty()) << c.what;
      continue;
    }
    EXPECT_TRUE(waiting) << c.what << ": the run ended on its own";
    EXPECT_EQ(reportsBefore, std::vector<std::string>{text}) << c.what;
    EXPECT_EQ(h.host.failures.reports, std::vector<std::string>{text}) << c.what;
    ASSERT_EQ(frame.width(), 320) << c.what;
    int lit = 0;
    for (int32_t y = 0; y < frame.height(); ++y)
      for (int32_t x = 0; x < frame.width(); ++x) lit += frame.Pixel(x, y) != kBlack;
    EXPECT_EQ(lit, 0) << c.what << ": the window is black under the text";
    EXPECT_FALSE(h.saver->timers().slideshow.enabled()) << c.what;
    EXPECT_FALSE(h.saver->timers().midiRepeat.enabled()) << c.what;
  }
}

TEST(HostWindowTest, APreviewStartsBesideARunningSaver) {
  SaverHarness h;
  h.AddPicture("A.BMP", 64, 48);
  h.Configure(EffectKeys({1}));
  h.host.desktop.locksHeldElsewhere.insert("brightfolio");
  h.host.window.hostWindow = Size{160, 120};
  h.Start("--window-id 0x400001");
  EXPECT_EQ(h.host.window.opens, 1);
  EXPECT_EQ(h.host.window.scene()->form1.width(), 160);
  EXPECT_EQ(h.host.window.scene()->form1.height(), 120);
}

// A run of its own or in a host's window that shows one picture, then takes a new
// window size half a second later.
struct ResizeRun {
  ResizeRun(bool hosted, Size picture, Size start, Size next) {
    h.AddPicture("A.BMP", picture.w, picture.h);
    h.Configure(EffectKeys({1}) + "DelayOption=30\n");
    if (hosted) h.host.window.hostWindow = start;
    else h.host.desktop.screen = {start.w, start.h, 15, 15, 24};
    h.Start(hosted ? "--root" : "/s");
    h.host.pump.At(h.NowMs() + 500, [this, next] { h.host.window.Resize(next.w, next.h); });
    h.host.pump.At(h.NowMs() + 3000, [this] { frame = h.host.window.Frame(); });
    h.host.pump.At(h.NowMs() + 3100, [this] { h.saver->Terminate(); });
    h.RunUntilFinished();
  }
  SaverHarness h;
  Surface frame;
};

TEST(ResizeTest, TheShownPictureIsReCentredAndShrunkWhenItNoLongerFits) {
  struct Case {
    const char* what;
    bool hosted;
    Size picture, start, next;
    Rect shown;  // where the picture lies in the new frame
  } cases[] = {
      {"smaller window", true, {400, 300}, {640, 480}, {200, 150}, {0, 0, 200, 150}},
      {"larger window", true, {400, 300}, {640, 480}, {800, 600}, {200, 150, 400, 300}},
      {"taller than wide", true, {400, 300}, {640, 480}, {300, 400}, {0, 88, 300, 225}},
      {"same size", true, {400, 300}, {640, 480}, {640, 480}, {120, 90, 400, 300}},
      {"odd sizes", true, {101, 51}, {640, 480}, {333, 77}, {116, 13, 101, 51}},
      {"the saver's own screen", false, {400, 300}, {640, 480}, {1024, 768}, {312, 234, 400, 300}},
  };
  for (const auto& c : cases) {
    ResizeRun r(c.hosted, c.picture, c.start, c.next);
    ASSERT_EQ(r.frame.width(), c.next.w) << c.what;
    ASSERT_EQ(r.frame.height(), c.next.h) << c.what;
    const Rect pic = r.h.host.window.scene()->ShownRectPx();
    EXPECT_EQ(pic, c.shown) << c.what;
    // Black around the picture, the picture's own pixels (not black) inside it.
    int blackOutside = 0, outside = 0, litInside = 0;
    for (int32_t y = 0; y < r.frame.height(); ++y)
      for (int32_t x = 0; x < r.frame.width(); ++x) {
        const bool in = x >= pic.x && y >= pic.y && x < pic.Right() && y < pic.Bottom();
        const bool black = r.frame.Pixel(x, y) == kBlack;
        if (!in) {
          ++outside;
          blackOutside += black;
        } else {
          litInside += !black;
        }
      }
    EXPECT_EQ(blackOutside, outside) << c.what;
    EXPECT_GT(litInside, pic.w * pic.h * 9 / 10) << c.what;
  }
}

TEST(ResizeTest, ThePicturesAfterASizeChangeAreFittedToTheNewSize) {
  SaverHarness h;
  h.AddPicture("A.BMP", 640, 480);
  h.AddPicture("B.BMP", 640, 480, 2);
  h.Configure(EffectKeys({1}) + "DelayOption=2\n");
  h.host.window.hostWindow = Size{800, 600};
  h.Start("--root");
  EXPECT_EQ(h.saver->window().GrowthPercent, 4);
  h.host.pump.At(h.NowMs() + 500, [&] { h.host.window.Resize(320, 200); });
  h.host.pump.At(h.NowMs() + 6000, [&] { h.saver->Terminate(); });
  h.RunUntilFinished();
  ASSERT_GE(h.host.imaging.loads.size(), 2u);
  ASSERT_FALSE(h.host.imaging.resizes.empty()) << "the first one fitted the window as it was";
  EXPECT_EQ(h.host.imaging.resizes.back(), (Size{267, 200}));
  EXPECT_EQ(h.host.window.scene()->form1.width(), 320);
  EXPECT_EQ(h.saver->window().GrowthPercent, 2) << "the width's tuning";
}

TEST(ResizeTest, ASizeArrivingDuringAChangeWaitsForItsEnd) {
  SaverHarness h;
  h.AddPicture("A.BMP", 400, 300);
  h.AddPicture("B.BMP", 400, 300, 2);
  // Slow transitions, so the change takes many yields.
  h.Configure(EffectKeys({4}) + "SeOption=4\nDelayOption=2\nDelayFactor=10\n");
  h.host.window.hostWindow = Size{640, 480};
  h.Start("--root");
  bool sent = false;
  size_t loadsAtSend = 0;
  int changedInside = 0, yieldsAfterSend = 0;
  h.host.pump.onYield = [&] {
    if (!h.saver) return;
    const Timer& slideshow = h.saver->timers().slideshow;
    if (slideshow.enabled() || !slideshow.running()) return;
    // Inside a change; the first one is watched.
    if (!sent) {
      h.host.window.Resize(200, 150);
      sent = true;
      loadsAtSend = h.host.imaging.loads.size();
      return;
    }
    if (h.host.imaging.loads.size() != loadsAtSend) return;
    ++yieldsAfterSend;
    if (h.host.window.scene()->form1.width() != 640) ++changedInside;
  };
  h.host.pump.At(h.NowMs() + 8000, [&] { h.saver->Terminate(); });
  h.RunUntilFinished();
  h.host.pump.onYield = nullptr;
  ASSERT_TRUE(sent);
  EXPECT_GT(yieldsAfterSend, 10);
  EXPECT_EQ(changedInside, 0);
  EXPECT_EQ(h.host.window.scene()->form1.width(), 200);
  EXPECT_EQ(h.host.window.scene()->form1.height(), 150);
}

TEST(ResizeTest, NonsenseSizesAreIgnored) {
  for (Size s : {Size{0, 100}, Size{100, 0}, Size{-5, -5}}) {
    ResizeRun r(true, {100, 80}, {320, 200}, s);
    EXPECT_EQ(r.frame.width(), 320);
    EXPECT_EQ(r.frame.height(), 200);
  }
}

}  // namespace
}  // namespace bf::test
