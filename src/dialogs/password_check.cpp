#include "dialogs/password_check.h"

#include <algorithm>
#include <stdexcept>

namespace bf {

namespace {

constexpr int32_t kIdleLimitMs = 30000;

using K = ControlKind;

}  // namespace

// Built on the first call and kept, so the returned reference stays valid. The control names must
// match those that CheckControls binds.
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

// Differences are gathered with OR instead of leaving the loop early. "abc" against "abd" gives
// 0x63 ^ 0x64 = 7, so false; "abc" against "abcd" finds no differing character, but the unequal
// lengths have already set diff to 1. Two empty texts count as equal.
bool SamePassword(const std::string& typed, const std::string& stored) {
  unsigned diff = typed.size() != stored.size();
  const size_t n = std::min(typed.size(), stored.size());
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(typed[i] ^ stored[i]);
  return diff == 0;
}

void WipeSecret(std::string& text) {
  // Writing through volatile keeps the compiler from dropping these writes as useless just before
  // the clear. The clear has to come last, since it sets the size the loop runs to back to 0.
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = '\0';
  text.clear();
}

PasswordCheck::PasswordCheck(Platform& platform, RunState& run, const DataRecord& data)
    : p_(platform),
      run_(run),
      data_(data),
      idleLimit_(platform.pump.timers(), "Timer1", kIdleLimitMs) {
  if (!p_.forms) throw std::logic_error("the password check needs the platform's forms");
  idleLimit_.handler = [this] { OnIdleLimit(); };
}

PasswordCheck::~PasswordCheck() {
  // Gone without running the closing handlers: the run they would restore is over.
  if (message_) message_->onEvent = nullptr;
  if (check_) {
    check_->onEvent = nullptr;
    if (check_->IsOpen()) check_->SetText("Text1", "");
  }
}

bool PasswordCheck::IsOpen() const { return check_ && check_->IsOpen(); }

bool PasswordCheck::MessageOpen() const { return message_ && message_->IsOpen(); }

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
  message_.reset();
  check_ = p_.forms->Create(ChkPassLayout());
  check_->onEvent = [this](const FormEvent& e) { OnCheckEvent(e); };
  // X grabs only a window that is on screen, so the window shows before it takes
  // the grab from the saver.
  check_->Show();
  // When the grab cannot be had the saver keeps it; the next key on the saver brings
  // the dialog forward, which tries again.
  check_->TakeInputGrab();
  p_.desktop.ShowCursor(true);
  run_.PasswordDialogOpen = true;
  check_->SetFocus("Text1");
  idleLimit_.SetEnabled(true);
}

void PasswordCheck::BringForward() {
  check_->Raise();
  if (MessageOpen()) {
    message_->Raise();
    message_->TakeInputGrab();
  } else {
    check_->TakeInputGrab();
  }
}

void PasswordCheck::Close() {
  if (IsOpen()) check_->Close();
}

void PasswordCheck::OnCheckEvent(const FormEvent& e) {
  using T = FormEvent::Type;
  if (e.type == T::Close) {
    OnCheckClosing();
    return;
  }
  // The message window is modal over the check: nothing below it reacts meanwhile.
  if (MessageOpen()) return;
  if (e.type == T::Click && e.control == "OkButton") {
    OnOk();
  } else if (e.type == T::Click && e.control == "CancelButton") {
    check_->Close();
  } else if (e.type == T::KeyDown && e.alt && (e.control == "OkButton" || e.control == "CancelButton")) {
    check_->Close();
  }
}

void PasswordCheck::OnOk() {
  std::string typed = check_->Text("Text1");
  const bool right = SamePassword(typed, data_.Password);
  WipeSecret(typed);
  if (!right) {
    OpenMessage();
    return;
  }
  run_.EndAllowed = true;
  run_.ExitRequested = true;
  check_->Close();
}

void PasswordCheck::OnCheckClosing() {
  if (checkClosing_) return;
  checkClosing_ = true;
  idleLimit_.SetEnabled(false);
  if (MessageOpen()) message_->Close();
  check_->SetText("Text1", "");
  p_.desktop.ShowCursor(false);
  p_.desktop.SetTopmost(true);
  run_.PasswordDialogOpen = false;
  // Taken while this window is still on screen, so the grab moves straight back.
  if (data_.PassProt == 1) p_.desktop.SetInputGrab(true);
  checkClosing_ = false;
}

void PasswordCheck::OpenMessage() {
  message_ = p_.forms->Create(PassMsgLayout());
  message_->onEvent = [this](const FormEvent& e) { OnMessageEvent(e); };
  message_->Show();
  message_->TakeInputGrab();
  p_.desktop.ShowCursor(true);
  message_->SetFocus("Command1");
}

void PasswordCheck::OnMessageEvent(const FormEvent& e) {
  using T = FormEvent::Type;
  if (e.type == T::Close) {
    OnMessageClosing();
    return;
  }
  if (e.type == T::Click && e.control == "Command1") {
    check_->SetFocus("Text1");
    std::string typed = check_->Text("Text1");
    const int length = Utf8Length(typed);
    WipeSecret(typed);
    check_->Select("Text1", 0, length);
    message_->Close();
  }
}

void PasswordCheck::OnMessageClosing() {
  if (IsOpen() && !checkClosing_) check_->TakeInputGrab();
  p_.desktop.ShowCursor(false);
}

void PasswordCheck::OnIdleLimit() {
  idleLimit_.SetEnabled(false);
  if (MessageOpen()) message_->Close();
  Close();
}

}  // namespace bf
