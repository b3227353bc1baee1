#include "lock/password_check.h"

#include <algorithm>

namespace bf {

namespace {

constexpr int32_t kIdleLimitMs = 30000;
constexpr int32_t kGrabRetryMs = 1000;
constexpr int32_t kWaitTickMs = 250;

using K = ControlKind;

}  // namespace

const FormLayout& ChkPassLayout() {
  static const FormLayout layout{
      .name = "ChkPass",
      .caption = "Password Protection",
      .widthTw = 5010,
      .heightTw = 3135,
      .border = FormBorder::FixedSingle,
      .controlMenu = false,
      .minMaxButtons = false,
      .stayOnTop = true,
      .controls = {
          {.name = "Picture1", .kind = K::Picture, .twips = {600, 360, 495, 615}, .image = "password"},
          {.name = "Label1",
           .kind = K::Label,
           .caption = "This Screen Saver is password protected. Please enter your password to continue.",
           .twips = {1320, 240, 3375, 855},
           .wrap = true},
          {.name = "Label2", .kind = K::Label, .caption = "Enter Password :", .twips = {240, 1560, 1815, 255}},
          {.name = "Text1", .kind = K::PasswordBox, .twips = {2280, 1560, 2295, 360}},
          {.name = "OkButton", .kind = K::Button, .caption = "&OK", .twips = {960, 2400, 1095, 375}, .isDefault = true},
          {.name = "CancelButton", .kind = K::Button, .caption = "&Cancel", .twips = {3120, 2400, 1215, 375}},
          // Between the entry and the buttons, where nothing else stands: the wait after
          // a wrong entry, or which password is asked for.
          {.name = "Label3", .kind = K::Label, .twips = {240, 2010, 4530, 255}, .visible = false},
      }};
  return layout;
}

const FormLayout& PassMsgLayout() {
  static const FormLayout layout{
      .name = "PassMsg",
      .caption = "Password Check",
      .widthTw = 3750,
      .heightTw = 2220,
      .border = FormBorder::FixedSingle,
      .controlMenu = false,
      .minMaxButtons = false,
      .stayOnTop = true,
      .controls = {
          {.name = "Label1",
           .kind = K::Label,
           .caption = "Incorrect Password",
           .twips = {720, 600, 2355, 300},
           .fontPoints = 12,
           .bold = true,
           .centred = true},
          {.name = "Command1", .kind = K::Button, .caption = "OK", .twips = {1440, 1320, 1095, 375}},
      }};
  return layout;
}

bool SamePassword(const std::string& typed, const std::string& stored) {
  unsigned diff = typed.size() != stored.size();
  const size_t n = std::min(typed.size(), stored.size());
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(typed[i] ^ stored[i]);
  return diff == 0;
}

void WipeSecret(std::string& text) {
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = '\0';
  text.clear();
}

PasswordCheck::PasswordCheck(Platform& platform, RunState& run, const DataRecord& data, LoginCheck* login)
    : p_(platform), run_(run), data_(data), login_(login),
      check_(platform, ChkPassLayout(), "the password check"),
      message_(platform, PassMsgLayout(), "the password check"),
      // The check window's Timer1, named with its window: the saver window's Timer1
      // is the shutdown, in the same timer set.
      idleLimit_(platform.pump.timers(), "ChkPass.Timer1", kIdleLimitMs),
      grabRetry_(platform.pump.timers(), "GrabRetry", kGrabRetryMs),
      waitTick_(platform.pump.timers(), "ChkPass.Wait", kWaitTickMs) {
  idleLimit_.handler = [this] { OnIdleLimit(); };
  waitTick_.handler = [this] { OnWaitTick(); };
  grabRetry_.handler = [this] { OnGrabRetry(); };
}

PasswordCheck::~PasswordCheck() {
  if (checking_ && login_) login_->Cancel();
  // Gone without running the closing handlers: the run they would restore is over.
  if (Form* m = message_.get()) m->onEvent = nullptr;
  if (Form* c = check_.get()) {
    c->onEvent = nullptr;
    if (c->IsOpen()) check_.controls().entry.SetText("");
  }
}

void PasswordCheck::Open() {
  // A grab hand-over may process events; activity meanwhile must not reopen a
  // dialog that is on its way out.
  if (checkClosing_) return;
  if (IsOpen()) {
    BringForward();
    return;
  }
  p_.desktop.SetTopmost(false);
  // A fresh window each time: the box starts empty, nothing typed earlier survives.
  message_.Drop();
  check_.OpenOrRaise([this](const FormEvent& e) { OnCheckEvent(e); });
  check_.form().Show();
  p_.desktop.ShowCursor(true);
  run_.PasswordDialogOpen = true;
  check_.controls().entry.SetFocus();
  ShowLine();
  idleLimit_.SetEnabled(true);
  // X grabs only a window that is on screen, so the window shows before it takes
  // the grab from the saver.
  HoldInput(&check_.form());
}

void PasswordCheck::TypeAhead(const std::string& typed, bool enter) {
  if (!IsOpen() || MessageOpen() || checkClosing_) return;
  if (!typed.empty()) {
    const Control& entry = check_.controls().entry;
    std::string text = entry.Text();
    text += typed;
    entry.SetText(text);
    WipeSecret(text);
  }
  if (enter) OnOk();
}

void PasswordCheck::BringForward() {
  check_.form().Raise();
  if (MessageOpen()) {
    message_.form().Raise();
    HoldInput(&message_.form());
  } else {
    HoldInput(&check_.form());
  }
}

void PasswordCheck::HoldInput(Form* front) {
  const bool protect = data_.PassProt == 1;
  const bool held = front ? front->TakeInputGrab() : !protect || p_.desktop.TryInputGrab();
  grabRetry_.SetEnabled(!held);
  // The message's refusal leaves the grab with the check below it.
  if (held || front != &check_.form() || !protect) return;
  if (p_.desktop.TryInputGrab()) return;
  check_.Close();
}

void PasswordCheck::OnGrabRetry() {
  if (checkClosing_) return;
  HoldInput(MessageOpen() ? &message_.form() : IsOpen() ? &check_.form() : nullptr);
}

void PasswordCheck::OnCheckEvent(const FormEvent& e) {
  using T = FormEvent::Type;
  if (e.type == T::Close) {
    OnCheckClosing();
    return;
  }
  // The message window is modal over the check: nothing below it reacts meanwhile.
  if (MessageOpen()) return;
  const CheckControls& c = check_.controls();
  const bool onButton = c.okButton.Is(e) || c.cancelButton.Is(e);
  if (e.type == T::Click && c.okButton.Is(e)) {
    OnOk();
  } else if (e.type == T::Click && c.cancelButton.Is(e)) {
    Close();
  } else if (e.type == T::KeyDown && e.alt && onButton) {
    Close();
  }
}

void PasswordCheck::OnOk() {
  if (checking_) return;
  if (delay_.WaitMs(p_.clock.NowMs()) > 0) {
    ShowLine();
    return;
  }
  std::string typed = check_.controls().entry.Text();
  if (!data_.LoginPassword) {
    const bool right = SamePassword(typed, data_.Password);
    WipeSecret(typed);
    OnAnswer(right);
    return;
  }
  if (!login_) {
    WipeSecret(typed);
    OnAnswer(false);
    return;
  }
  checking_ = true;
  check_.controls().okButton.SetEnabled(false);
  login_->Check(typed, [this](bool right) { OnAnswer(right); });
  WipeSecret(typed);
}

void PasswordCheck::OnAnswer(bool right) {
  const bool viaLogin = checking_;
  checking_ = false;
  if (viaLogin && IsOpen()) check_.controls().okButton.SetEnabled(true);
  if (!right) {
    delay_.Failed(p_.clock.NowMs());
    if (!IsOpen()) return;
    ShowLine();
    OpenMessage();
    return;
  }
  delay_.Succeeded();
  run_.EndAllowed = true;
  run_.ExitRequested = true;
  Close();
}

void PasswordCheck::ShowLine() {
  if (!IsOpen()) return;
  const Control& line = check_.controls().line;
  const int64_t wait = delay_.WaitMs(p_.clock.NowMs());
  std::string text;
  if (wait > 0) text = WaitText(wait);
  else if (data_.LoginPassword) text = LoginPasswordText(login_ ? login_->UserName() : "");
  line.SetText(text);
  line.SetVisible(!text.empty());
  waitTick_.SetEnabled(wait > 0);
}

void PasswordCheck::OnWaitTick() { ShowLine(); }

void PasswordCheck::OnCheckClosing() {
  if (checkClosing_) return;
  checkClosing_ = true;
  idleLimit_.SetEnabled(false);
  waitTick_.SetEnabled(false);
  // An answer not waited for counts as a wrong one: closing must not skip the wait.
  if (checking_) {
    checking_ = false;
    if (login_) login_->Cancel();
    delay_.Failed(p_.clock.NowMs());
  }
  message_.Close();
  check_.controls().entry.SetText("");
  p_.desktop.ShowCursor(false);
  p_.desktop.SetTopmost(true);
  run_.PasswordDialogOpen = false;
  // Taken while this window is still on screen, so the grab moves straight back;
  // refused, the saver tries again once a second.
  grabRetry_.SetEnabled(data_.PassProt == 1 && !p_.desktop.SetInputGrab(true));
  checkClosing_ = false;
}

void PasswordCheck::OpenMessage() {
  message_.OpenOrRaise([this](const FormEvent& e) { OnMessageEvent(e); });
  message_.form().Show();
  HoldInput(&message_.form());
  p_.desktop.ShowCursor(true);
  message_.controls().okButton.SetFocus();
}

void PasswordCheck::OnMessageEvent(const FormEvent& e) {
  using T = FormEvent::Type;
  if (e.type == T::Close) {
    OnMessageClosing();
    return;
  }
  if (e.type == T::Click && message_.controls().okButton.Is(e)) {
    const Control& entry = check_.controls().entry;
    entry.SetFocus();
    std::string typed = entry.Text();
    const int length = Utf8Length(typed);
    WipeSecret(typed);
    entry.Select(0, length);
    delay_.Seen(p_.clock.NowMs());
    ShowLine();
    message_.Close();
  }
}

void PasswordCheck::OnMessageClosing() {
  delay_.Seen(p_.clock.NowMs());
  ShowLine();
  if (IsOpen() && !checkClosing_) HoldInput(&check_.form());
  p_.desktop.ShowCursor(false);
}

void PasswordCheck::OnIdleLimit() {
  idleLimit_.SetEnabled(false);
  message_.Close();
  Close();
}

}  // namespace bf
