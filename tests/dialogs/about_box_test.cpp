// The about box on the virtual host: its credits, its title and how it closes.
#include "dialogs/about_box.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/surface.h"
#include "support/settings_rig.h"
#include "support/virtual_host.h"

namespace bf::test {
namespace {

// The leading blank is part of the expected text, as the label is compared whole.
constexpr const char* kTitle = " Brightfolio Screen Saver V3.5C";

struct Rig {
  // Looked up afresh at each call, because the form is gone once the box closes and a new one is
  // made at the next opening.
  VirtualForm* Box() { return host.forms.Find("About"); }
  VirtualHost host;
  AboutBox about{host.platform};
};

// Every other row is a credit, inside the window between the two lines, and together
// they name everything the build is made with.
TEST(AboutLayout, CreditsSitBetweenTheLines) {
  const FormLayout& f = AboutLayout();
  const int32_t top = Row(f, "Line1(0)")->twips.y, bottom = Row(f, "Line1(2)")->twips.y;
  std::string all;
  for (const ControlLayout& c : f.controls) {
    // Skips the title, the icon, the button and the lines; whatever row is left has to be a credit
    // label.
    if (c.name == "Label1" || c.name == "Picture1" || c.name == "Ok" || c.kind == ControlKind::Line) continue;
    EXPECT_EQ(c.kind, ControlKind::Label) << c.name;
    EXPECT_GT(c.twips.y, top) << c.name;
    EXPECT_LE(c.twips.Bottom(), bottom) << c.name;
    EXPECT_GE(c.twips.x, 0) << c.name;
    EXPECT_LE(c.twips.Right(), f.widthTw) << c.name;
    // Not over the icon.
    EXPECT_TRUE(c.twips.Intersect(Row(f, "Picture1")->twips).Empty()) << c.name;
    // The line break keeps a name from being matched across the end of one caption and the start
    // of the next.
    all += c.caption + "\n";
  }
  for (const char* used : {"Qt", "SDL2_mixer", "FluidSynth", "TimGM6mb", "libjpeg-turbo", "libtiff", "Sample pictures"})
    EXPECT_NE(all.find(used), std::string::npos) << used;
}

TEST(AboutBox, OpensWithTheVersionAfterTheTitle) {
  Rig r;
  r.about.Open();
  ASSERT_TRUE(r.about.IsOpen());
  ASSERT_NE(r.Box(), nullptr);
  EXPECT_EQ(r.Box()->Text("Label1"), kTitle);
  EXPECT_EQ(r.Box()->Focused(), "Ok");
  EXPECT_EQ(r.Box()->shows, 1);
}

TEST(AboutBox, EveryOpeningShowsTheVersionOnce) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> close;
  } cases[] = {
      {"OK", [](Rig& r) { r.Box()->Click("Ok"); }},
      {"Enter", [](Rig& r) { r.Box()->PressEnter(); }},
      {"Escape", [](Rig& r) { r.Box()->PressEscape(); }},
      {"window manager's close", [](Rig& r) { r.Box()->CloseByUser(); }},
      {"closed by the settings dialog", [](Rig& r) { r.about.Close(); }},
  };
  for (const auto& c : cases) {
    // A new rig for each way of closing, so the counts of forms and messages start at zero.
    Rig r;
    for (int opening = 1; opening <= 3; ++opening) {
      r.about.Open();
      // The second call must raise the open form and leave its title alone; a version added again
      // would break the comparison below.
      r.about.Open();  // only brought forward
      ASSERT_NE(r.Box(), nullptr) << c.what;
      EXPECT_EQ(r.Box()->Text("Label1"), kTitle) << c.what << ", opening " << opening;
      EXPECT_EQ(r.Box()->raises, 1) << c.what;
      c.close(r);
      EXPECT_FALSE(r.about.IsOpen()) << c.what;
      EXPECT_EQ(r.Box(), nullptr) << c.what;
    }
    // Six calls to Open make three forms, one for each opening.
    EXPECT_EQ(r.host.forms.created.size(), 3u) << c.what;
    EXPECT_TRUE(r.host.messages.shown.empty()) << c.what;
  }
}

}  // namespace
}  // namespace bf::test
