#include "dialogs/set_password.h"

#include <stdexcept>
#include <string>

#include "dialogs/password_check.h"

namespace bf {

namespace {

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
          {.name = "OKBUTN", .kind = K::Button, .caption = "&OK", .twips = {1200, 3240, 975, 375}, .isDefault = true, .tabIndex = 3},
          // Escape cancels, as the window manager's close does.
          {.name = "CANCBUTN", .kind = K::Button, .caption = "&Cancel", .twips = {3480, 3240, 975, 375}, .isCancel = true, .tabIndex = 4},
      }};
  return layout;
}

SetPassword::SetPassword(Platform& platform, DataFile& dataFile) : p_(platform), data_(dataFile) {
  if (!p_.forms) throw std::logic_error("the set-password dialog needs the platform's forms");
}

SetPassword::~SetPassword() {
  // Gone without its closing handler (the process is ending): the boxes still go empty.
  if (form_) {
    form_->onEvent = nullptr;
    if (form_->IsOpen())
      for (const char* box : {"Text1", "Text2", "Text3"}) form_->SetText(box, "");
  }
}

bool SetPassword::IsOpen() const { return form_ && form_->IsOpen(); }

void SetPassword::Open() {
  if (IsOpen()) {
    form_->Raise();
    return;
  }
  // A fresh window each time: every box starts empty.
  form_ = p_.forms->Create(SetPasswdLayout());
  form_->onEvent = [this](const FormEvent& e) { OnEvent(e); };
  const bool hasPassword = !data_.record().Password.empty();
  form_->SetEnabled("Label1", hasPassword);
  form_->SetEnabled("Text1", hasPassword);
  form_->Show();
  form_->SetFocus(hasPassword ? "Text1" : "Text2");
}

void SetPassword::Close() {
  if (IsOpen()) form_->Close();
}

void SetPassword::OnEvent(const FormEvent& e) {
  using T = FormEvent::Type;
  if (e.type == T::Close) {
    OnClosing();
  } else if (e.type == T::Click && e.control == "OKBUTN") {
    OnOk();
  } else if (e.type == T::Click && e.control == "CANCBUTN") {
    form_->Close();
  }
}

void SetPassword::Refuse(const char* text, std::initializer_list<const char*> boxes) {
  p_.messages.Show(text);
  for (const char* box : boxes) form_->SetText(box, "");
  form_->SetFocus(*boxes.begin());
}

void SetPassword::OnOk() {
  DataRecord& record = data_.record();
  std::string current = form_->Text("Text1"), fresh = form_->Text("Text2"), again = form_->Text("Text3");
  const bool currentWrong = form_->Enabled("Text1") && !SamePassword(current, record.Password);
  const bool verified = SamePassword(fresh, again);
  const int length = Utf8Length(fresh);
  WipeSecret(current);
  WipeSecret(again);
  if (currentWrong) {
    WipeSecret(fresh);
    Refuse(kWrongCurrent, {"Text1", "Text2", "Text3"});
    return;
  }
  if (!verified || length < kMinLength || length > kMaxLength) {
    WipeSecret(fresh);
    Refuse(verified ? kBadLength : kMismatch, {"Text2", "Text3"});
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
  form_->Close();
}

void SetPassword::OnClosing() {
  for (const char* box : {"Text1", "Text2", "Text3"}) form_->SetText(box, "");
}

}  // namespace bf
