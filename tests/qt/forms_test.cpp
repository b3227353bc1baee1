// Forms realised with real Qt widgets, offscreen: layouts in pixels at 96, 144 and
// 192 DPI, captions that grow their controls, each kind of control with its value
// rules, and widget input coming back as form events.
#include "qt/forms/qt_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>
#include <cmath>
#include <map>
#include <stdexcept>

#include "dialogs/about_box.h"
#include "dialogs/conf_sound.h"
#include "dialogs/options.h"
#include "lock/password_check.h"
#include "dialogs/sel_dir.h"
#include "dialogs/set_password.h"
#include "dialogs/set_wp.h"
#include "qt/forms/qt_form_placement.h"
#include "qt/forms/qt_form_widgets.h"
#include "support/form_events.h"
#include "support/qt_dpi_child.h"
#include "support/virtual_host.h"

// Exported by Qt Gui for its test library: the shortcut check a key from the window
// system goes through before its key press is delivered.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods, const QString& text,
                                               bool autorep, ushort count);

namespace bf::qt {
namespace {

// A key as the window system delivers it to the focused widget.
void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
  static ulong timestamp = 1000;
  timestamp += 10;
  if (!qt_sendShortcutOverrideEvent(w, timestamp, key, mods, text, false, 1)) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    press.setTimestamp(timestamp);
    QApplication::sendEvent(w, &press);
  }
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  release.setTimestamp(timestamp + 5);
  QApplication::sendEvent(w, &release);
}

// Lets queued work run for a while (a mnemonic presses its button after a moment).
void Settle(int ms = 300) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void ClickWidget(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

struct FormsTest : ::testing::Test {
  void Open(const FormLayout& layout = ChkPassLayout()) {
    form = forms.Create(layout);
    qf = dynamic_cast<QtForm*>(form.get());
    ASSERT_NE(qf, nullptr);
    form->onEvent = [this](const FormEvent& e) {
      events.push_back(test::EventName(e.type) + " " + e.control + (e.alt ? " alt" : ""));
      if (onEvent) onEvent(e);
    };
    form->Show();
    QCoreApplication::processEvents();
  }
  QWidget* W(const std::string& name) { return qf->widget(name); }

  QtForms forms;
  std::unique_ptr<Form> form;
  QtForm* qf = nullptr;
  std::vector<std::string> events;
  std::function<void(const FormEvent&)> onEvent;
};

TEST_F(FormsTest, ControlsSitAtTheirTwipsInPixels) {
  Open();
  const double dpi = std::round(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
  ASSERT_EQ(qf->dpiX(), dpi);
  auto px = [&](int32_t tw) { return int(std::nearbyint(tw * dpi / 1440.0)); };
  for (const ControlLayout& c : ChkPassLayout().controls) {
    const QRect laid(px(c.twips.x), px(c.twips.y), px(c.twips.w), px(c.twips.h));
    if (c.kind == ControlKind::Label && !c.wrap)  // may grow to show its text
      EXPECT_TRUE(W(c.name)->geometry().contains(laid)) << c.name;
    else
      EXPECT_EQ(W(c.name)->geometry(), laid) << c.name;
  }
  EXPECT_EQ(qf->dialog()->size(), QSize(px(5010), px(3135)));
  if (dpi == 96) {
    EXPECT_EQ(W("Text1")->geometry(), QRect(152, 104, 153, 24));
    EXPECT_EQ(W("OkButton")->geometry(), QRect(64, 160, 73, 25));
    EXPECT_EQ(qf->dialog()->size(), QSize(334, 209));
  }
}

TEST_F(FormsTest, TheCheckDialogLooksAsItsLayoutSays) {
  Open();
  QDialog* d = qf->dialog();
  EXPECT_EQ(d->windowTitle(), "Password Protection");
  EXPECT_EQ(d->minimumSize(), d->maximumSize()) << "a fixed border does not resize";
  const Qt::WindowFlags f = d->windowFlags();
  EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(f & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(f & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  auto* label = qobject_cast<QLabel*>(W("Label1"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(),
            "This Screen Saver is password protected. Please enter your password to continue.");
  EXPECT_TRUE(label->wordWrap());
  EXPECT_EQ(qobject_cast<QLabel*>(W("Label2"))->text(), "Enter Password :");
  auto* ok = qobject_cast<QPushButton*>(W("OkButton"));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text(), "&OK");
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(qobject_cast<QPushButton*>(W("CancelButton"))->text(), "&Cancel");

  auto* text1 = qobject_cast<QLineEdit*>(W("Text1"));
  ASSERT_NE(text1, nullptr);
  EXPECT_EQ(text1->echoMode(), QLineEdit::Password);
  EXPECT_EQ(text1->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, text1), '*');
  EXPECT_EQ(text1->text(), "");
}

TEST_F(FormsTest, TheMessageLabelIsTwelvePointBoldAndCentred) {
  Open(PassMsgLayout());
  auto* label = qobject_cast<QLabel*>(W("Label1"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Incorrect Password");
  EXPECT_EQ(label->font().pointSize(), 12);
  EXPECT_TRUE(label->font().bold());
  EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
  EXPECT_FALSE(qobject_cast<QPushButton*>(W("Command1"))->font().bold());
}

TEST_F(FormsTest, AOneLineLabelShowsItsWholeText) {
  Open(PassMsgLayout());
  QWidget* label = W("Label1");
  const ControlLayout& layout = PassMsgLayout().controls.front();
  const int centre = int(std::nearbyint((layout.twips.x + layout.twips.w / 2.0) * qf->dpiX() / 1440));
  EXPECT_GE(label->width(), label->sizeHint().width());
  EXPECT_GE(label->height(), label->sizeHint().height());
  EXPECT_LE(std::abs(label->geometry().center().x() - centre), 1) << "still centred where the layout puts it";
  EXPECT_GE(label->x(), 0);
  EXPECT_LE(label->geometry().right(), qf->dialog()->width() - 1);
}

// The about box's title gets its version by code after the window is made: the label
// grows to show it whole, and a shorter text gives the room back.
TEST_F(FormsTest, ACaptionSetByCodeGrowsItsControl) {
  Open(AboutLayout());
  QWidget* title = W("Label1");
  const QRect laid = PixelRect(LayoutIndex(AboutLayout())["Label1"].twips, qf->dpiX(), qf->dpiY());
  const std::string design = form->Text("Label1");
  form->SetText("Label1", design + VersionText);
  EXPECT_EQ(qobject_cast<QLabel*>(title)->text().toStdString(), design + VersionText);
  EXPECT_GE(title->width(), title->sizeHint().width()) << "the version shows whole";
  EXPECT_EQ(title->x(), laid.x()) << "grown to the right";
  EXPECT_LE(title->geometry().right(), qf->dialog()->width() - 1);
  form->SetText("Label1", "V");
  EXPECT_EQ(title->x(), laid.x());
  EXPECT_EQ(title->width(), laid.width()) << "a short text takes the layout's room again";
}

TEST_F(FormsTest, ShowCentresOnTheScreenAboveTheOwner) {
  QWidget owner;
  owner.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  owner.show();
  QCoreApplication::processEvents();
  forms = QtForms([&owner] { return &owner; });
  Open();
  QDialog* d = qf->dialog();
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(form->IsOpen());
  ASSERT_NE(d->windowHandle(), nullptr);
  EXPECT_EQ(d->windowHandle()->transientParent(), owner.windowHandle());
  const QRect screen = owner.screen()->geometry();
  const QPoint off = d->frameGeometry().center() - screen.center();
  EXPECT_LE(std::abs(off.x()), 1);
  EXPECT_LE(std::abs(off.y()), 1);
  form.reset();
}

TEST_F(FormsTest, WidgetInputComesBackAsFormEvents) {
  Open();
  ClickWidget(W("OkButton"));
  EXPECT_EQ(events, (std::vector<std::string>{"Click OkButton"}));

  events.clear();
  form->SetFocus("Text1");
  EXPECT_EQ(form->Focused(), "Text1");
  Key(W("Text1"), Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_EQ(form->Text("Text1"), "a");
  EXPECT_EQ(events, (std::vector<std::string>{"KeyDown Text1", "Change Text1"}));

  // Enter in the box: the key first, then the default button.
  events.clear();
  Key(W("Text1"), Qt::Key_Return);
  EXPECT_EQ(events, (std::vector<std::string>{"KeyDown Text1", "Click OkButton"}));

  // The window manager's close and Escape (no cancel button here): only the first closes.
  events.clear();
  Key(W("Text1"), Qt::Key_Escape);
  EXPECT_TRUE(form->IsOpen());
  qf->dialog()->close();
  EXPECT_FALSE(form->IsOpen());
  EXPECT_FALSE(qf->dialog()->isVisible());
  EXPECT_EQ(events, (std::vector<std::string>{"KeyDown Text1", "Close "}));
  form->Close();  // closed already: no second Close
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(FormsTest, AKeyThatClosesTheFormIsSpentBeforeItsMnemonic) {
  Open();
  // Alt+C on OK, with a handler that closes on Alt as the check dialog does: Cancel's
  // mnemonic must not fire on the closed form.
  onEvent = [this](const FormEvent& e) {
    if (e.type == FormEvent::Type::KeyDown && e.alt) form->Close();
  };
  form->SetFocus("OkButton");
  Key(W("OkButton"), Qt::Key_C, Qt::AltModifier);
  Settle();
  EXPECT_FALSE(form->IsOpen());
  EXPECT_EQ(events, (std::vector<std::string>{"KeyDown OkButton alt", "Close "}));
}

TEST_F(FormsTest, AKeyThatLeavesTheFormOpenStillWorksTheMnemonic) {
  Open();
  qf->dialog()->activateWindow();
  QCoreApplication::processEvents();
  if (QApplication::activeWindow() != qf->dialog()) GTEST_SKIP() << "no active window offscreen";
  form->SetFocus("Text1");
  Key(W("Text1"), Qt::Key_C, Qt::AltModifier);
  Settle();
  EXPECT_EQ(events, (std::vector<std::string>{"KeyDown Text1 alt", "Click CancelButton"}));
}

TEST_F(FormsTest, EscapePressesTheCancelButtonWhereThereIsOne) {
  FormLayout layout{.name = "Ask", .caption = "Ask", .widthTw = 3000, .heightTw = 2000, .controls = {}};
  layout.controls = {
      {.name = "Text1", .kind = ControlKind::TextBox, .twips = {100, 100, 2000, 300}},
      {.name = "No", .kind = ControlKind::Button, .caption = "No", .twips = {100, 600, 900, 375}, .isCancel = true},
  };
  Open(layout);
  form->SetFocus("Text1");
  Key(W("Text1"), Qt::Key_Escape);
  EXPECT_EQ(events, (std::vector<std::string>{"KeyDown Text1", "Click No"}));
  EXPECT_TRUE(form->IsOpen());
}

TEST_F(FormsTest, SelectionCountsCharacters) {
  Open();
  form->SetText("Text1", "a\xC3\xA4\xF0\x9D\x84\x9E" "b");  // a, a-umlaut, G clef (two UTF-16 units), b
  auto* e = qobject_cast<QLineEdit*>(W("Text1"));
  form->Select("Text1", 0, Utf8Length(form->Text("Text1")));
  EXPECT_EQ(e->selectedText(), e->text());
  form->Select("Text1", 2, 1);
  EXPECT_EQ(e->selectedText().toStdString(), "\xF0\x9D\x84\x9E");
  form->Select("Text1", 3, 99);  // clamped to the text
  EXPECT_EQ(e->selectedText(), "b");
}

TEST_F(FormsTest, ClosingFromTheCloseEventDoesNotRunItTwice) {
  Open();
  int closes = 0;
  onEvent = [&](const FormEvent& e) {
    if (e.type == FormEvent::Type::Close) {
      ++closes;
      form->Close();
      qf->dialog()->close();
    }
  };
  form->Close();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(form->IsOpen());
}

TEST_F(FormsTest, ANameTheLayoutDoesNotHaveFailsLoudly) {
  Open();
  EXPECT_THROW(form->Text("Text2"), std::logic_error);
  EXPECT_THROW(form->SetText("text1", "x"), std::logic_error);  // names are exact
  EXPECT_THROW(form->SetFocus("OKButton"), std::logic_error);
  EXPECT_THROW(form->Enabled("Timer1"), std::logic_error);
  EXPECT_THROW(form->SetEnabled("", false), std::logic_error);
  EXPECT_THROW(form->Select("Nope", 0, 1), std::logic_error);
  EXPECT_THROW(form->Select("Label1", 0, 1), std::logic_error);  // no text to select

  FormLayout twice = ChkPassLayout();
  twice.controls.push_back(twice.controls.front());
  EXPECT_THROW(forms.Create(twice), std::logic_error);
}

// A form with one of each kind the dialogs use, in two frames.
FormLayout Kinds() {
  using K = ControlKind;
  return {.name = "Kinds",
          .caption = "Kinds",
          .widthTw = 6000,
          .heightTw = 4500,
          .border = FormBorder::FixedDouble,
          .controls = {
              {.name = "FrameA", .kind = K::Frame, .caption = "A", .twips = {120, 120, 2700, 1800}, .colour = kNavy},
              {.name = "A1", .kind = K::OptionButton, .caption = "One", .twips = {240, 360, 1200, 255}, .frame = "FrameA", .value = 1},
              {.name = "A2", .kind = K::OptionButton, .caption = "Two", .twips = {240, 720, 1200, 255}, .frame = "FrameA"},
              {.name = "Tick", .kind = K::CheckBox, .caption = "Tick", .twips = {240, 1080, 1200, 255}, .frame = "FrameA"},
              {.name = "FrameB", .kind = K::Frame, .caption = "B", .twips = {3000, 120, 2700, 1800}},
              {.name = "B1", .kind = K::OptionButton, .caption = "One", .twips = {240, 360, 1200, 255}, .frame = "FrameB"},
              {.name = "B2", .kind = K::OptionButton, .caption = "Two", .twips = {240, 720, 1200, 255}, .frame = "FrameB", .value = 1},
              {.name = "Bar", .kind = K::HScrollBar, .twips = {240, 2160, 2400, 255}, .value = 5, .min = 2, .max = 180, .smallChange = 1, .largeChange = 10},
              {.name = "List", .kind = K::ListBox, .twips = {3000, 2160, 2700, 1200}, .items = {"x", "y", "z"}},
              {.name = "Line1(0)", .kind = K::Line, .twips = {240, 3000, 2400, 0}, .colour = kNavy, .lineWidth = 2},
              {.name = "Ok", .kind = K::Button, .caption = "&OK", .twips = {240, 3600, 1095, 375}, .isDefault = true},
              {.name = "No", .kind = K::Button, .caption = "&Cancel", .twips = {1560, 3600, 1095, 375}, .isCancel = true},
          }};
}

int Px(int32_t tw, double dpi) { return int(std::nearbyint(tw * dpi / 1440.0)); }

TEST_F(FormsTest, ControlsInAFrameSitInsideIt) {
  Open(Kinds());
  QWidget* frame = W("FrameA");
  ASSERT_NE(qobject_cast<QGroupBox*>(frame), nullptr);
  EXPECT_EQ(qobject_cast<QGroupBox*>(frame)->title(), "A");
  EXPECT_EQ(W("A1")->parentWidget(), frame);
  EXPECT_TRUE(W("A1")->geometry().contains(PixelRect({240, 360, 1200, 255}, qf->dpiX(), qf->dpiY())))
      << "relative to the frame";
  EXPECT_EQ(W("Bar")->parentWidget(), qf->dialog());
  EXPECT_EQ(qf->dialog()->minimumSize(), qf->dialog()->maximumSize()) << "a fixed double border";
  EXPECT_FALSE(qf->dialog()->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(FormsTest, OptionButtonsAreOneGroupPerFrame) {
  Open(Kinds());
  EXPECT_EQ(form->Value("A1"), 1);
  EXPECT_EQ(form->Value("B2"), 1);
  ClickWidget(W("A2"));
  EXPECT_EQ(form->Value("A2"), 1);
  EXPECT_EQ(form->Value("A1"), 0);
  EXPECT_EQ(form->Value("B2"), 1) << "the other frame's group keeps its choice";
  EXPECT_EQ(events, (std::vector<std::string>{"Click A2"}));
  // From code: no Click, and the group still holds one.
  form->SetValue("B1", 1);
  EXPECT_EQ(form->Value("B2"), 0);
  form->SetValue("B1", 0);
  EXPECT_EQ(form->Value("B1"), 0) << "code may clear a group's choice";
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(FormsTest, CheckBoxesRaiseClickOnlyForTheUser) {
  Open(Kinds());
  EXPECT_EQ(form->Value("Tick"), 0);
  form->SetValue("Tick", 1);
  EXPECT_EQ(form->Value("Tick"), 1);
  EXPECT_TRUE(events.empty());
  ClickWidget(W("Tick"));
  EXPECT_EQ(form->Value("Tick"), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"Click Tick"}));
  EXPECT_THROW(form->Value("Ok"), std::logic_error);
  EXPECT_THROW(form->SetValue("FrameA", 1), std::logic_error);
}

TEST_F(FormsTest, ScrollBarsKeepTheirRangeAndTellEveryChange) {
  Open(Kinds());
  auto* bar = qobject_cast<QScrollBar*>(W("Bar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->orientation(), Qt::Horizontal);
  EXPECT_EQ(bar->minimum(), 2);
  EXPECT_EQ(bar->maximum(), 180);
  EXPECT_EQ(bar->singleStep(), 1);
  EXPECT_EQ(bar->pageStep(), 10);
  EXPECT_EQ(form->Value("Bar"), 5);
  form->SetValue("Bar", 500);
  EXPECT_EQ(form->Value("Bar"), 180);
  EXPECT_EQ(form->Text("Bar"), "180");
  form->SetValue("Bar", 180);  // no change, nothing told
  EXPECT_EQ(events, (std::vector<std::string>{"Change Bar"}));
  // The keyboard moves it: it is a tab stop.
  EXPECT_NE(bar->focusPolicy() & Qt::TabFocus, 0);
  form->SetFocus("Bar");
  Key(bar, Qt::Key_Left);
  EXPECT_EQ(form->Value("Bar"), 179);
  Key(bar, Qt::Key_Left);
  Key(bar, Qt::Key_Right);
  EXPECT_EQ(form->Value("Bar"), 179);
  Key(bar, Qt::Key_Home);
  EXPECT_EQ(form->Value("Bar"), 2);
}

TEST_F(FormsTest, ListItemsAndSelectionFromCode) {
  Open(Kinds());
  EXPECT_EQ(form->Items("List"), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(form->Value("List"), -1);
  form->SetValue("List", 2);
  EXPECT_EQ(form->Text("List"), "z");
  form->SetItems("List", {"a", "b"});
  EXPECT_EQ(form->Items("List"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(form->Value("List"), -1);
  EXPECT_TRUE(events.empty()) << "code raises no Click";
  auto* list = dynamic_cast<ListBox*>(W("List"));
  ASSERT_NE(list, nullptr);
  list->setCurrentIndex(list->model()->index(1, 0));  // as a click on the item does
  EXPECT_EQ(events, (std::vector<std::string>{"Click List"}));
  EXPECT_THROW(form->Items("Bar"), std::logic_error);
}

TEST_F(FormsTest, VisibleAndEnabledAreTheControlsOwnFlags) {
  Open(Kinds());
  EXPECT_TRUE(form->Visible("A1"));
  form->SetVisible("FrameA", false);
  form->SetEnabled("FrameB", false);
  EXPECT_FALSE(form->Visible("FrameA"));
  EXPECT_TRUE(form->Visible("A1")) << "its own flag";
  EXPECT_FALSE(W("A1")->isVisible()) << "but not on screen";
  EXPECT_TRUE(form->Enabled("B1"));
  EXPECT_FALSE(W("B1")->isEnabled());
  form->SetVisible("A2", false);
  form->SetVisible("FrameA", true);
  EXPECT_FALSE(W("A2")->isVisible());
  EXPECT_TRUE(W("A1")->isVisible());
}

TEST_F(FormsTest, ALineIsDrawnInItsColourAndWidth) {
  Open(Kinds());
  auto* line = dynamic_cast<LineWidget*>(W("Line1(0)"));
  ASSERT_NE(line, nullptr);
  const double dpi = qf->dpiX();
  const QPoint from(Px(240, dpi), Px(3000, dpi)), to(Px(2640, dpi), Px(3000, dpi));
  EXPECT_EQ(line->from(), from);
  EXPECT_EQ(line->to(), to);
  EXPECT_EQ(line->lineWidth(), std::max(1, int(std::nearbyint(2 * dpi / 96))));
  EXPECT_FALSE(line->focusPolicy() & Qt::TabFocus);
  const QImage shot = qf->dialog()->grab().toImage();
  const QPoint mid((from.x() + to.x()) / 2, from.y());
  EXPECT_EQ(shot.pixelColor(mid).rgb() & 0xFFFFFF, 0x000080u);
  EXPECT_NE(shot.pixelColor(mid + QPoint(0, line->lineWidth() + 2)).rgb() & 0xFFFFFF, 0x000080u);
  EXPECT_NE(shot.pixelColor(QPoint(to.x() + 4, to.y())).rgb() & 0xFFFFFF, 0x000080u) << "it ends where it should";
}

TEST_F(FormsTest, AFrameCaptionHasItsColourAndItsControlsKeepTheirs) {
  Open(Kinds());
  auto countNavy = [](const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == 0x000080u;
    return n;
  };
  EXPECT_GT(countNavy(W("FrameA")->grab().toImage().copy(0, 0, W("FrameA")->width(), W("A1")->y())), 0);
  EXPECT_EQ(countNavy(W("FrameB")->grab().toImage()), 0);
  EXPECT_EQ(countNavy(W("A1")->grab().toImage()), 0) << "the option's text keeps the desktop's colour";
  EXPECT_NE(W("A1")->palette().color(QPalette::WindowText), QColor(0, 0, 128));
}

TEST_F(FormsTest, EnterAndEscapeWorkFromAnyControl) {
  Open(Kinds());
  form->SetFocus("Tick");
  Key(W("Tick"), Qt::Key_Return);
  Key(W("Tick"), Qt::Key_Escape);
  EXPECT_EQ(events, (std::vector<std::string>{"KeyDown Tick", "Click Ok", "KeyDown Tick", "Click No"}));
}

TEST_F(FormsTest, TheWindowManagersClosePressesTheNamedButton) {
  FormLayout f = Kinds();
  f.closePresses = "No";
  Open(f);
  EXPECT_FALSE(qf->dialog()->close()) << "the window stays for the logic to decide";
  EXPECT_TRUE(form->IsOpen());
  EXPECT_TRUE(qf->dialog()->isVisible());
  EXPECT_EQ(events, (std::vector<std::string>{"Click No"}));
  form->SetEnabled("No", false);
  qf->dialog()->close();
  EXPECT_EQ(events.size(), 1u) << "a disabled button is not pressed";
  form->Close();
  EXPECT_EQ(events.back(), "Close ");
}

TEST_F(FormsTest, TabFollowsTheLayoutsTabOrder) {
  Open(OptionsLayout());
  std::vector<std::pair<int, std::string>> want;
  const FormLayout& f = OptionsLayout();
  for (size_t i = 0; i < f.controls.size(); ++i) {
    const ControlLayout& c = f.controls[i];
    if (TakesFocus(c.kind) && c.visible) want.emplace_back(c.tabIndex >= 0 ? c.tabIndex : 1000 + int(i), c.name);
  }
  std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::map<QWidget*, std::string> names;
  for (const ControlLayout& c : f.controls) names[W(c.name)] = c.name;
  QWidget* w = W(want.front().second);
  for (size_t i = 1; i < want.size(); ++i) {
    do w = w->nextInFocusChain(); while (!names.count(w) || !(w->focusPolicy() & Qt::TabFocus) || w->isHidden());
    EXPECT_EQ(names[w], want[i].second) << i;
  }
}

TEST(FitCaptions, GrowsIntoTheRoomItHas) {
  // A caption of 50 pixels that wraps into lines of 10.
  const auto wrapping = [](QRect r) {
    return Placement{.rect = r, .need = {50, 0}, .wrappedHeight = [](int w) { return 10 * ((50 + w - 1) / w); }};
  };
  struct Case {
    const char* what;
    std::vector<Placement> in;
    int parentWidth;
    QRect want;  // of the first control
  } cases[] = {
      {"room on the right", {{{10, 0, 20, 10}, {50, 0}}, {{100, 0, 20, 10}, {}}}, 200, {10, 0, 50, 10}},
      {"a neighbour on the right: moves left", {{{60, 0, 20, 10}, {50, 0}}, {{90, 0, 20, 10}, {}}, {{0, 0, 20, 10}, {}}}, 200, {40, 0, 50, 10}},
      {"a neighbour on another row does not count", {{{10, 0, 20, 10}, {50, 0}}, {{40, 20, 20, 10}, {}}}, 200, {10, 0, 50, 10}},
      {"a control laid over it does not count", {{{10, 0, 20, 10}, {50, 0}}, {{0, 0, 100, 40}, {}}}, 200, {10, 0, 50, 10}},
      {"centred", {{{40, 0, 20, 10}, {40, 0}, true}}, 200, {30, 0, 40, 10}},
      {"kept in the parent", {{{80, 0, 20, 10}, {50, 0}}}, 100, {50, 0, 50, 10}},
      {"wider than the parent", {{{80, 0, 20, 10}, {150, 0}}}, 100, {0, 0, 100, 10}},
      {"no room on either side: the left one wins", {{{30, 0, 20, 10}, {50, 0}}, {{0, 0, 20, 10}, {}}, {{55, 0, 20, 10}, {}}}, 200, {20, 0, 50, 10}},
      {"wide enough, taller about its middle", {{{10, 10, 60, 10}, {50, 12}}}, 200, {10, 9, 60, 12}},
      {"taller, text at the top", {{{10, 5, 60, 10}, {50, 16}, false, true}}, 200, {10, 5, 60, 16}},
      {"wraps: room on the right", {wrapping({10, 0, 20, 10}), {{100, 0, 20, 10}, {}}}, 200, {10, 0, 50, 10}},
      {"wraps: up to the neighbour, left edge kept", {wrapping({60, 20, 20, 10}), {{90, 20, 20, 10}, {}}}, 200, {60, 15, 30, 20}},
      {"wraps: up to the parent's edge", {wrapping({80, 20, 20, 10})}, 100, {80, 10, 20, 30}},
  };
  for (const Case& c : cases) {
    std::vector<Placement> p = c.in;
    FitCaptions(p, c.parentWidth);
    EXPECT_EQ(p[0].rect, c.want) << c.what;
    for (size_t i = 1; i < p.size(); ++i) EXPECT_EQ(p[i].rect, c.in[i].rect) << c.what << ": neighbours stay";
  }
}

TEST_F(FormsTest, CaptionsWiderThanTheirControlsGrowThem) {
  using K = ControlKind;
  const std::string longText = "A caption far wider than its box";
  FormLayout f{.name = "Grow", .caption = "Grow", .widthTw = 9000, .heightTw = 4000, .controls = {}};
  f.controls = {
      {.name = "Check", .kind = K::CheckBox, .caption = longText, .twips = {120, 120, 600, 255}},
      {.name = "Right", .kind = K::CheckBox, .caption = "x", .twips = {6000, 120, 600, 255}},
      {.name = "Option", .kind = K::OptionButton, .caption = longText, .twips = {120, 600, 600, 255}},
      {.name = "Button", .kind = K::Button, .caption = "&" + longText, .twips = {3000, 1200, 600, 375}},
      {.name = "Frame", .kind = K::Frame, .caption = longText, .twips = {120, 2000, 600, 1200}},
  };
  Open(f);
  for (const char* name : {"Check", "Option", "Button", "Frame"}) {
    const QSize need = CaptionNeed(LayoutIndex(f)[name], W(name));
    EXPECT_GE(W(name)->width(), need.width()) << name;
    EXPECT_GT(need.width(), Px(600, qf->dpiX())) << name << ": the case needs growth";
    EXPECT_GE(W(name)->x(), 0) << name;
    EXPECT_LE(W(name)->geometry().right(), qf->dialog()->width() - 1) << name;
  }
  EXPECT_FALSE(W("Check")->geometry().intersects(W("Right")->geometry())) << "clear of its neighbour";
  EXPECT_EQ(W("Check")->x(), Px(120, qf->dpiX())) << "grown to the right, where there was room";
  const QRect laid = PixelRect({3000, 1200, 600, 375}, qf->dpiX(), qf->dpiY());
  EXPECT_LE(std::abs(W("Button")->geometry().center().x() - laid.center().x()), 1) << "a button grows about its middle";
  EXPECT_EQ(qobject_cast<QPushButton*>(W("Button"))->text().toStdString(), "&" + longText) << "the mnemonic as it stands";
}

TEST_F(FormsTest, TheSettingsDialogShowsEveryCaptionWhole) {
  Open(OptionsLayout());
  const FormLayout& f = OptionsLayout();
  const LayoutIndex index(f);
  EXPECT_EQ(qf->dialog()->windowTitle(), "Settings");
  EXPECT_EQ(qf->dialog()->size(), QSize(Px(8970, qf->dpiX()), Px(6930, qf->dpiY())));
  EXPECT_DOUBLE_EQ(qf->dialog()->font().pointSizeF(), 8.25);
  EXPECT_EQ(qf->dialog()->palette().color(QPalette::Window), QColor(192, 192, 192));
  for (const ControlLayout& c : f.controls) {
    QWidget* w = W(c.name);
    const QSize need = CaptionNeed(c, w);
    if (c.kind != ControlKind::Line) {
      EXPECT_GE(w->width(), need.width()) << c.name;
    }
    const QRect parent = w->parentWidget()->rect();
    EXPECT_TRUE(parent.contains(w->geometry())) << c.name << " lies inside its parent";
  }
  for (int i = 0; i < kEffectBoxes; ++i)
    for (int j = i + 1; j < kEffectBoxes; ++j)
      EXPECT_FALSE(W(EffectBoxName(i))->geometry().intersects(W(EffectBoxName(j))->geometry()))
          << EffectBoxName(i) << " and " << EffectBoxName(j);
  // No control covers a frame's caption text: the icon laid over the effects frame's
  // top edge sits in its leading blanks.
  for (const ControlLayout& frame : f.controls) {
    if (frame.kind != ControlKind::Frame) continue;
    const QRect text = FrameCaptionText(W(frame.name)).translated(W(frame.name)->pos());
    ASSERT_FALSE(text.isEmpty()) << frame.name;
    EXPECT_LE(text.right(), W(frame.name)->geometry().right()) << frame.name << "'s caption fits its frame";
    for (const ControlLayout& c : f.controls) {
      if (c.frame != frame.frame || c.kind == ControlKind::Frame || !c.visible) continue;
      EXPECT_FALSE(W(c.name)->geometry().intersects(text)) << c.name << " covers " << frame.name << "'s caption";
    }
  }
  EXPECT_TRUE(W("Picture1")->geometry().intersects(W("Frame6")->geometry())) << "the case this is about";
}

// Every control of the three configuration windows where its row puts it: at its
// twips converted, or grown from there to show its caption (never narrower, still over
// most of its place, never out of its parent).
TEST_F(FormsTest, TheConfigurationWindowsPutEveryControlAtItsPlace) {
  for (const FormLayout* layout : {&OptionsLayout(), &SetPasswdLayout(), &AboutLayout()}) {
    Open(*layout);
    EXPECT_EQ(qf->dialog()->size(), QSize(Px(layout->widthTw, qf->dpiX()), Px(layout->heightTw, qf->dpiY())))
        << layout->name;
    // Only the about box has an icon of its own; the others have none (or no menu to show it).
    EXPECT_EQ(qf->dialog()->windowIcon().isNull(), layout->icon.empty()) << layout->name;
    for (const ControlLayout& c : layout->controls) {
      if (c.kind == ControlKind::Line) continue;
      QWidget* w = W(c.name);
      const QRect laid = PixelRect(c.twips, qf->dpiX(), qf->dpiY()), g = w->geometry();
      const std::string what = layout->name + "." + c.name;
      if (!CaptionNeed(c, w).isValid()) {
        EXPECT_EQ(g, laid) << what;
        continue;
      }
      EXPECT_GE(g.width(), laid.width()) << what;
      EXPECT_GE(g.height(), laid.height()) << what;
      EXPECT_GE(g.intersected(laid).width(), laid.width() / 2) << what;
      EXPECT_TRUE(g.intersects(laid)) << what;
      EXPECT_TRUE(w->parentWidget()->rect().contains(g)) << what;
    }
    form.reset();
  }
}

// Every window of the program, as both hosts build it.
const std::vector<const FormLayout*>& EveryDialog() {
  static const std::vector<const FormLayout*> layouts = {
      &OptionsLayout(), &SetPasswdLayout(), &ChkPassLayout(), &PassMsgLayout(),
      &SelDirLayout(),  &ConfSoundLayout(), &SetWPLayout(),   &AboutLayout()};
  return layouts;
}

// A caption that needs more room grows its control from where its row puts it: a
// control whose box and text start at its left edge keeps that edge, in line with
// the controls above and below it; a centred one keeps its middle. Its caption shows
// whole, on one line or wrapped. Run again at 192 DPI below.
TEST_F(FormsTest, CaptionFittingMovesNoLeftEdge) {
  for (const FormLayout* layout : EveryDialog()) {
    Open(*layout);
    for (const ControlLayout& c : layout->controls) {
      if (c.kind == ControlKind::Line) continue;
      QWidget* w = W(c.name);
      const QSize need = CaptionNeed(c, w);
      if (!need.isValid()) continue;
      const QRect laid = PixelRect(c.twips, qf->dpiX(), qf->dpiY()), g = w->geometry();
      const std::string what = layout->name + "." + c.name + " at " + std::to_string(int(qf->dpiX())) + " DPI";
      const bool centred = c.kind == ControlKind::Button || (c.kind == ControlKind::Label && c.centred);
      if (centred)
        EXPECT_LE(std::abs(g.center().x() - laid.center().x()), 1) << what;
      else
        EXPECT_EQ(g.x(), laid.x()) << what;
      const int wrapped = WrappedHeight(w, g.width());
      EXPECT_TRUE(g.width() >= need.width() || (wrapped > 0 && g.height() >= wrapped))
          << what << ": " << g.width() << " px wide, " << g.height() << " high, needs " << need.width()
          << " on one line or " << wrapped << " high wrapped";
    }
    form.reset();
  }
}

TEST(FormsAtDpi, CaptionFittingMovesNoLeftEdge) {
  if (test::InDpiChild()) GTEST_SKIP() << "the child itself";
  test::ExpectPassesAtDpi("FormsTest.CaptionFittingMovesNoLeftEdge", 192);
}

// The configuration windows at another DPI, in a child process started with
// QT_FONT_DPI (Qt reads it once, at start): prints what the parent compares, in
// device pixels. With Qt's own scaling the forms lay out at 96 logical DPI and Qt
// scales them; without it they lay out at the DPI itself: the screen shows the same.
const std::vector<const FormLayout*>& DpiLayouts() {
  static const std::vector<const FormLayout*> layouts = {&OptionsLayout(), &SetPasswdLayout(), &AboutLayout()};
  return layouts;
}

TEST(FormsAtDpi, Child) {
  const QByteArray want = qgetenv("BF_FORMS_DPI_CHILD");
  if (want.isEmpty()) GTEST_SKIP() << "run by FormsAtDpi.KeepProportions";
  QtForms forms;
  for (const FormLayout* layout : DpiLayouts()) {
    auto form = forms.Create(*layout);
    auto* qf = dynamic_cast<QtForm*>(form.get());
    form->Show();
    QCoreApplication::processEvents();
    const double ratio = qf->dialog()->devicePixelRatioF();
    const auto dev = [ratio](int v) { return int(std::lround(v * ratio)); };
    const double dpi = qf->dpiX() * ratio;
    EXPECT_EQ(dpi, want.toDouble());
    std::printf("form %s dpi=%d size=%dx%d font=%d\n", layout->name.c_str(), int(dpi), dev(qf->dialog()->width()),
                dev(qf->dialog()->height()), dev(qf->dialog()->fontMetrics().height()));
    for (const ControlLayout& c : layout->controls) {
      QWidget* w = qf->widget(c.name);
      const QRect g = w->geometry();
      std::printf("ctl %s.%s %d %d %d %d\n", layout->name.c_str(), c.name.c_str(), dev(g.x()), dev(g.y()),
                  dev(g.width()), dev(g.height()));
      if (c.kind == ControlKind::Line) continue;
      EXPECT_GE(g.width(), CaptionNeed(c, w).width()) << c.name << " at " << dpi;
      EXPECT_TRUE(w->parentWidget()->rect().contains(g)) << c.name << " at " << dpi;
    }
    form.reset();
  }
}

TEST(FormsAtDpi, KeepProportions) {
  if (!qEnvironmentVariableIsEmpty("BF_FORMS_DPI_CHILD")) GTEST_SKIP();
  struct Report {
    std::map<std::string, QSize> sizes;
    std::map<std::string, int> fonts;
    std::map<std::string, QRect> controls;
  };
  for (const char* scaling : {"1", "0"}) {
    SCOPED_TRACE(std::string("QT_ENABLE_HIGHDPI_SCALING=") + scaling);
    std::map<int, Report> reports;
    for (int dpi : {96, 144, 192}) {
      QProcess p;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("BF_FORMS_DPI_CHILD", QString::number(dpi));
      env.insert("QT_FONT_DPI", QString::number(dpi));
      env.insert("QT_ENABLE_HIGHDPI_SCALING", scaling);
      env.insert("QT_QPA_PLATFORM", "offscreen");
      p.setProcessEnvironment(env);
      p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FormsAtDpi.Child"});
      ASSERT_TRUE(p.waitForFinished(60000)) << dpi;
      const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
      EXPECT_EQ(p.exitCode(), 0) << dpi << "\n" << out.toStdString();
      Report& r = reports[dpi];
      const QRegularExpression head("form (\\S+) dpi=(\\d+) size=(\\d+)x(\\d+) font=(\\d+)");
      for (auto it = head.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        EXPECT_EQ(m.captured(2).toInt(), dpi) << "Qt took the DPI asked for";
        const std::string name = m.captured(1).toStdString();
        r.sizes[name] = QSize(m.captured(3).toInt(), m.captured(4).toInt());
        r.fonts[name] = m.captured(5).toInt();
      }
      ASSERT_EQ(r.sizes.size(), DpiLayouts().size()) << out.toStdString();
      for (const FormLayout* layout : DpiLayouts())
        EXPECT_EQ(r.sizes[layout->name], QSize(Px(layout->widthTw, dpi), Px(layout->heightTw, dpi)))
            << layout->name << " at " << dpi;
      const QRegularExpression ctl("ctl (\\S+) (-?\\d+) (-?\\d+) (\\d+) (\\d+)");
      for (auto it = ctl.globalMatch(out); it.hasNext();) {
        const auto c = it.next();
        r.controls[c.captured(1).toStdString()] =
            QRect(c.captured(2).toInt(), c.captured(3).toInt(), c.captured(4).toInt(), c.captured(5).toInt());
      }
    }
    const Report& base = reports[96];
    ASSERT_FALSE(base.controls.empty());
    for (int dpi : {144, 192}) {
      const double k = dpi / 96.0;
      const Report& r = reports[dpi];
      for (const auto& [name, font] : base.fonts)
        EXPECT_NEAR(r.fonts.at(name), font * k, font * k * 0.2)
            << "the text grows with the DPI: " << name << " at " << dpi;
      for (const auto& [name, g] : base.controls) {
        const QRect& o = r.controls.at(name);
        // Growth follows the fonts, whose sizes round: a few pixels either way.
        const double slack = 3 * k;
        EXPECT_NEAR(o.x(), g.x() * k, slack + std::abs(o.width() - g.width() * k)) << name << " at " << dpi;
        EXPECT_NEAR(o.y(), g.y() * k, slack) << name << " at " << dpi;
        EXPECT_NEAR(o.width(), g.width() * k, g.width() * k * 0.15 + slack) << name << " at " << dpi;
        EXPECT_NEAR(o.height(), g.height() * k, g.height() * k * 0.2 + slack) << name << " at " << dpi;
      }
    }
  }
}

// Both hosts refuse the same broken layouts, through the one index of the model.
TEST(LayoutChecks, BothHostsRefuseABrokenLayout) {
  using K = ControlKind;
  struct Case {
    const char* what;
    std::vector<ControlLayout> controls;
  } cases[] = {
      {"no name", {{.name = "", .kind = K::Button}}},
      {"a name twice", {{.name = "A", .kind = K::Button}, {.name = "A", .kind = K::Label}}},
      {"a frame that is not there", {{.name = "A", .kind = K::CheckBox, .frame = "F"}}},
      {"a frame listed after", {{.name = "A", .kind = K::CheckBox, .frame = "F"}, {.name = "F", .kind = K::Frame}}},
      {"a frame that is no frame", {{.name = "F", .kind = K::Label}, {.name = "A", .kind = K::CheckBox, .frame = "F"}}},
  };
  bf::test::VirtualHost host;
  QtForms real;
  for (const Case& c : cases) {
    const FormLayout f{.name = "Broken", .caption = "Broken", .widthTw = 3000, .heightTw = 2000, .controls = c.controls};
    EXPECT_THROW(real.Create(f), std::logic_error) << c.what;
    EXPECT_THROW(host.forms.Create(f), std::logic_error) << c.what;
  }
  const FormLayout good = Kinds();
  EXPECT_EQ(LayoutIndex(good).InForm("A2"), (Rect{120 + 240, 120 + 720, 1200, 255}));
  auto v = host.forms.Create(good);
  auto q = real.Create(good);
  for (Form* f : {v.get(), q.get()}) {
    EXPECT_THROW(f->Value("Nope"), std::logic_error);
    EXPECT_THROW(f->SetVisible("Nope", true), std::logic_error);
    EXPECT_THROW(f->Items("Tick"), std::logic_error);
    EXPECT_THROW(f->Select("Tick", 0, 1), std::logic_error);
    // Dialogs bind their controls when they make the form: a missing one fails there.
    EXPECT_THROW(Control(*f, "Nope"), std::logic_error);
    EXPECT_EQ(Control(*f, "Tick").Text(), "Tick");
  }
}

}  // namespace
}  // namespace bf::qt
