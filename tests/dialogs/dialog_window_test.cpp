// The one window helper every dialog keeps its window in.
#include "platform/dialog_window.h"

#include <gtest/gtest.h>

#include "support/virtual_host.h"

namespace bf::test {
namespace {

const FormLayout& Layout() {
  static const FormLayout layout{
      .name = "Probe",
      .caption = "Probe",
      .widthTw = 3000,
      .heightTw = 2000,
      .controls = {{.name = "Text1", .kind = ControlKind::TextBox, .twips = {120, 120, 1200, 300}},
                   {.name = "Command1", .kind = ControlKind::Button, .caption = "OK", .twips = {120, 600, 900, 375}}}};
  return layout;
}

struct Bound {
  explicit Bound(Form& f) : entry(f, "Text1"), okButton(f, "Command1") {}
  Control entry, okButton;
};

struct Missing {
  explicit Missing(Form& f) : gone(f, "Command9") {}
  Control gone;
};

TEST(DialogWindow, OpensFreshRaisesWhenOpenAndClosesThroughItsCloseEvent) {
  VirtualHost host;
  DialogWindow<Bound> window(host.platform, Layout(), "the probe");
  std::vector<std::string> events;
  const auto onEvent = [&](const FormEvent& e) { events.push_back(e.type == FormEvent::Type::Close ? "Close" : e.control); };

  ASSERT_TRUE(window.OpenOrRaise(onEvent));
  window.form().Show();
  window.controls().entry.SetText("typed");
  EXPECT_FALSE(window.OpenOrRaise(onEvent)) << "open: only brought forward";
  EXPECT_EQ(host.forms.Find("Probe")->raises, 1);
  EXPECT_EQ(window.controls().entry.Text(), "typed");
  window.Close();
  EXPECT_FALSE(window.IsOpen());
  EXPECT_EQ(events, (std::vector<std::string>{"Text1", "Close"}));

  ASSERT_TRUE(window.OpenOrRaise(onEvent));
  window.form().Show();
  EXPECT_EQ(window.controls().entry.Text(), "") << "nothing of the last opening survives";
  EXPECT_EQ(host.forms.created.size(), 2u);
  window.Drop();
  EXPECT_EQ(events.back(), "Close") << "dropped without its closing handler";
  EXPECT_EQ(host.forms.Find("Probe"), nullptr);
  window.Close();  // nothing to close
}

TEST(DialogWindow, AControlTheLayoutLacksFailsAtTheOpening) {
  VirtualHost host;
  DialogWindow<Missing> window(host.platform, Layout(), "the probe");
  EXPECT_THROW(window.OpenOrRaise([](const FormEvent&) {}), std::logic_error);
  Platform noForms = host.platform;
  noForms.forms = nullptr;
  EXPECT_THROW(DialogWindow<Bound>(noForms, Layout(), "the probe"), std::logic_error);
}

}  // namespace
}  // namespace bf::test
