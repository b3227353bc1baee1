#include "dialogs/set_password.h"

#include <string>

#include "lock/password_check.h"

namespace bf {

namespace {

// Both limits are inclusive. kBadLength spells out the same numbers, so they change together.
constexpr int kMinLength = 3, kMaxLength = 8;
constexpr const char* kWrongCurrent = "Your Entry does not match the current Password";
constexpr const char* kMismatch = "Failed Password Verification";
constexpr const char* kBadLength = "Password length must be between 3 and 8 characters";

using K = ControlKind;

}  // namespace

const FormLayout& SetPasswdLayout() {
  static const FormLayout layout{
      .name = "SetPasswd",
      .caption = "Set Password ",
      .widthTw = 5595,
      .heightTw = 4095,
      .border = FormBorder::Sizable,
      .controlMenu = true,
      .minMaxButtons = true,
      .whiteBackground = true,
      .controls = {
          {.name = "Label1", .kind = K::Label, .caption = "Current Password : ", .twips = {360, 600, 1695, 255}, .enabled = false},
          {.name = "Text1", .kind = K::PasswordBox, .twips = {2280, 480, 2655, 375}, .enabled = false, .tabIndex = 0},
          {.name = "Label2", .kind = K::Label, .caption = "New Password :", .twips = {360, 1440, 1455, 255}},
          {.name = "Text2", .kind = K::PasswordBox, .twips = {2280, 1320, 2655, 375}, .tabIndex = 1},
          {.name = "Label3", .kind = K::Label, .caption = "Verification :", .twips = {360, 2160, 1095, 255}},
          {.name = "Text3", .kind = K::PasswordBox, .twips = {2280, 2160, 2655, 375}, .tabIndex = 2},
          // Between the verification box and the buttons, where nothing stands.
          {.name = "Check1", .kind = K::CheckBox, .caption = "&Use my login password", .twips = {360, 2700, 4575, 315}, .tabIndex = 5},
          {.name = "OKBUTN", .kind = K::Button, .caption = "&OK", .twips = {1200, 3240, 975, 375}, .isDefault = true, .tabIndex = 3},
          // Escape cancels, as the window manager's close does.
          {.name = "CANCBUTN", .kind = K::Button, .caption = "&Cancel", .twips = {3480, 3240, 975, 375}, .isCancel = true, .tabIndex = 4},
      }};
  return layout;
}

SetPassword::Controls::Controls(Form& f)
    : currentLabel(f, "Label1"), currentBox(f, "Text1"), newLabel(f, "Label2"), newBox(f, "Text2"),
      verifyLabel(f, "Label3"), verifyBox(f, "Text3"), loginBox(f, "Check1"), okButton(f, "OKBUTN"),
      cancelButton(f, "CANCBUTN") {}

SetPassword::SetPassword(Platform& platform, DataFile& dataFile, SettingsStore* store)
    : p_(platform), data_(dataFile), store_(store), window_(platform, SetPasswdLayout(), "the set-password dialog") {}

SetPassword::~SetPassword() {
  // Gone without its closing handler (the process is ending): the boxes still go empty.
  if (Form* f = window_.get()) {
    // Detached first, so a Close event raised while window_ is torn down cannot call into this
    // half-destroyed object.
    f->onEvent = nullptr;
    if (f->IsOpen()) Wipe();
  }
}

void SetPassword::Open() {
  // A fresh window each time: every box starts empty.
  if (!window_.OpenOrRaise([this](const FormEvent& e) { OnEvent(e); })) return;
  const Controls& c = window_.controls();
  const bool hasPassword = !data_.record().Password.empty();
  c.currentLabel.SetEnabled(hasPassword);
  c.currentBox.SetEnabled(hasPassword);
  c.loginBox.SetOn(data_.record().LoginPassword);
  FollowLoginBox();
  window_.form().Show();
  (hasPassword ? c.currentBox : c.loginBox.On() ? c.loginBox : c.newBox).SetFocus();
}

void SetPassword::FollowLoginBox() const {
  const Controls& c = window_.controls();
  const bool typed = !c.loginBox.On();
  for (const Control* x : {&c.newLabel, &c.newBox, &c.verifyLabel, &c.verifyBox}) x->SetEnabled(typed);
  if (!typed)
    for (const Control* box : {&c.newBox, &c.verifyBox}) box->SetText("");
}

void SetPassword::OnEvent(const FormEvent& e) {
  using T = FormEvent::Type;
  const Controls& c = window_.controls();
  if (e.type == T::Close) {
    Wipe();
  } else if (e.type == T::Click && c.loginBox.Is(e)) {
    FollowLoginBox();
  } else if (e.type == T::Click && c.okButton.Is(e)) {
    OnOk();
  } else if (e.type == T::Click && c.cancelButton.Is(e)) {
    window_.Close();
  }
}

// The list must not be empty, because its first element takes the focus.
void SetPassword::Refuse(const char* text, std::initializer_list<const Control*> boxes) {
  p_.messages.Show(text);
  for (const Control* box : boxes) box->SetText("");
  (*boxes.begin())->SetFocus();
}

void SetPassword::Wipe() const {
  const Controls& c = window_.controls();
  for (const Control* box : {&c.currentBox, &c.newBox, &c.verifyBox}) box->SetText("");
}

void SetPassword::OnOk() {
  DataRecord& record = data_.record();
  const Controls& c = window_.controls();
  std::string current = c.currentBox.Text(), fresh = c.newBox.Text(), again = c.verifyBox.Text();
  const bool currentWrong = c.currentBox.Enabled() && !SamePassword(current, record.Password);
  const bool login = c.loginBox.On();
  const bool verified = SamePassword(fresh, again);
  const int length = Utf8Length(fresh);
  WipeSecret(current);
  WipeSecret(again);
  if (currentWrong) {
    WipeSecret(fresh);
    Refuse(kWrongCurrent, {&c.currentBox, &c.newBox, &c.verifyBox});
    return;
  }
  if (login) {
    WipeSecret(fresh);
    if (UseLogin(true)) window_.Close();
    return;
  }
  if (!verified || length < kMinLength || length > kMaxLength) {
    WipeSecret(fresh);
    Refuse(verified ? kBadLength : kMismatch, {&c.newBox, &c.verifyBox});
    return;
  }
  std::string previous = record.Password;
  WipeSecret(record.Password);
  record.Password = fresh;
  WipeSecret(fresh);
  // The backup must hold the data file as it was before this change.
  BackupFlags& flags = data_.flags();
  if (!flags.BackupTaken) data_.BackupSettingsFiles();
  if (!data_.WriteDataFile()) {
    // Reported already. The stored password stands, so the one in use stays with it,
    // and the dialog stays for another try or Cancel.
    WipeSecret(record.Password);
    record.Password = previous;
    WipeSecret(previous);
    return;
  }
  WipeSecret(previous);
  flags.BackupTaken = true;
  flags.PasswordChanged = true;
  if (record.LoginPassword) UseLogin(false);
  window_.Close();
}

bool SetPassword::UseLogin(bool on) {
  DataRecord& record = data_.record();
  BackupFlags& flags = data_.flags();
  if (!flags.BackupTaken) data_.BackupSettingsFiles();
  flags.BackupTaken = true;
  // The choice is stored first: a data file left without a password while the settings
  // still asked for it would leave the lock with an empty password.
  if (store_) {
    const int16_t before = store_->settings().UseLoginPassword;
    store_->settings().UseLoginPassword = on ? 1 : 0;
    if (!store_->Save({&Settings::UseLoginPassword})) {
      store_->settings().UseLoginPassword = before;
      return false;
    }
  }
  record.LoginPassword = on;
  flags.PasswordChanged = true;
  if (!on) return true;
  // No reversible copy of a password stays behind: the record is written without one.
  std::string previous = record.Password;
  WipeSecret(record.Password);
  if (!data_.WriteDataFileWithoutTail()) {
    // Reported already; the login password is asked for all the same.
    record.Password = previous;
  }
  WipeSecret(previous);
  return true;
}

}  // namespace bf
