// Forms realised with real Qt widgets, offscreen: the check dialog's layout in
// pixels, its captions and echo mode, and widget input coming back as form events.
#include "platform/qt/qt_forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <cmath>
#include <stdexcept>

#include "dialogs/password_check.h"

// Exported by Qt Gui for its test library: the shortcut check a key from the window
// system goes through before its key press is delivered.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods, const QString& text,
                                               bool autorep, ushort count);

namespace bf::qt {
namespace {

std::string Str(FormEvent::Type t) {
  switch (t) {
    case FormEvent::Type::Click: return "Click";
    case FormEvent::Type::Change: return "Change";
    case FormEvent::Type::KeyDown: return "KeyDown";
    case FormEvent::Type::Close: return "Close";
  }
  return "?";
}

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
      events.push_back(Str(e.type) + " " + e.control + (e.alt ? " alt" : ""));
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

}  // namespace
}  // namespace bf::qt
