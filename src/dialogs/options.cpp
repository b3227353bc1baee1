#include "dialogs/options.h"

#include <algorithm>

namespace bf {

namespace {

using K = ControlKind;

constexpr int kMinDisplayTime = kDisplayTimeRange.min, kMaxDisplayTime = kDisplayTimeRange.max;
constexpr int kMinSpeed = 1, kMaxSpeed = 10;
constexpr int kSlotNone = 0, kFirstEffectSlot = 1, kLastEffectSlot = 24;
constexpr int kLastCascadedBox = 19;  // "All" and "None" tick and untick boxes 1 to 19
constexpr const char* kTestProgram = "tovan1.exe";
constexpr const char* kConfirmTitle = "Confirm Cancelation";
constexpr const char* kConfirmText =
    "You have changed your Password Settings. Are you sure you want to cancel?";

// Tab goes down each column of the effect boxes, then "All" and "None".
constexpr std::array<int, kEffectBoxes> kBoxTabOrder = {1, 2, 3, 4, 5, 6, 7, 8, 18, 19,
                                                        9, 10, 11, 12, 13, 14, 15, 16, 17, 0};

// Tab starts at OK, Cancel and About, then goes through the effect boxes and the
// frames below them, and ends at the two lower buttons.
constexpr int kFirstBoxTab = 3;

int BoxTabIndex(int box) {
  return kFirstBoxTab + int(std::find(kBoxTabOrder.begin(), kBoxTabOrder.end(), box) - kBoxTabOrder.begin());
}

std::vector<ControlLayout> OptionsControls() {
  constexpr int tabAfterBoxes = kFirstBoxTab + kEffectBoxes;
  std::vector<ControlLayout> rows = {
      {.name = "Picture1", .kind = K::Picture, .twips = {600, 120, 495, 495}, .image = "program"},
      {.name = "Frame6", .kind = K::Frame, .caption = "              Transition Effects   ", .twips = {210, 330, 6285, 2775}, .colour = kNavy},
  };
  for (int i = 0; i < kEffectBoxes; ++i) {
    const EffectBox& b = EffectBoxes()[size_t(i)];
    rows.push_back({.name = EffectBoxName(i), .kind = K::CheckBox, .caption = b.caption, .twips = b.twips, .frame = "Frame6", .tabIndex = BoxTabIndex(i)});
  }
  const std::vector<ControlLayout> rest = {
      {.name = "EnlargeImageCheck", .kind = K::CheckBox, .caption = "  Enlarge Images to fit display size.", .twips = {360, 3360, 2775, 255}, .tabIndex = tabAfterBoxes},
      {.name = "Frame4", .kind = K::Frame, .caption = " Transition Speed  ", .twips = {600, 3840, 1935, 1215}, .colour = kNavy},
      {.name = "HScroll2", .kind = K::HScrollBar, .twips = {360, 480, 1215, 255}, .frame = "Frame4", .value = kMinSpeed, .tabIndex = tabAfterBoxes + 1, .min = kMinSpeed, .max = kMaxSpeed},
      {.name = "Label3", .kind = K::Label, .caption = "Fast", .twips = {240, 840, 300, 195}, .frame = "Frame4"},
      {.name = "Label2", .kind = K::Label, .caption = "Slow", .twips = {1320, 840, 345, 195}, .frame = "Frame4"},
      {.name = "Frame5", .kind = K::Frame, .caption = "  Image Ordering     ", .twips = {3720, 3840, 1935, 1215}, .colour = kNavy},
      {.name = "Ord_Alpha_Opt", .kind = K::OptionButton, .caption = "Alphabetical", .twips = {360, 360, 1455, 255}, .frame = "Frame5", .tabIndex = tabAfterBoxes + 2},
      {.name = "Ord_Rand_Opt", .kind = K::OptionButton, .caption = "Random", .twips = {360, 720, 1095, 255}, .frame = "Frame5", .tabIndex = tabAfterBoxes + 3},
      {.name = "Frame3", .kind = K::Frame, .caption = "    Display Time    ", .twips = {600, 5280, 1935, 1335}, .colour = kNavy},
      {.name = "DispTime", .kind = K::Label, .twips = {480, 360, 975, 255}, .frame = "Frame3"},
      {.name = "HScroll1", .kind = K::HScrollBar, .twips = {480, 720, 975, 255}, .frame = "Frame3", .value = kMinDisplayTime, .tabIndex = tabAfterBoxes + 4, .min = kMinDisplayTime, .max = kMaxDisplayTime},
      {.name = "Label1", .kind = K::Label, .caption = "Seconds", .twips = {600, 960, 855, 255}, .frame = "Frame3"},
      {.name = "Frame2", .kind = K::Frame, .caption = "      Password       ", .twips = {3720, 5280, 1935, 1335}, .colour = kNavy},
      {.name = "SetProt", .kind = K::CheckBox, .caption = "On / Off", .twips = {360, 360, 1335, 255}, .frame = "Frame2", .tabIndex = tabAfterBoxes + 5},
      // Over the lower part of Frame2, not inside it.
      {.name = "SetPass", .kind = K::Button, .caption = "&Set Password", .twips = {3945, 6090, 1455, 375}, .enabled = false, .tabIndex = tabAfterBoxes + 6},
      {.name = "OK_button", .kind = K::Button, .caption = "&OK", .twips = {7440, 480, 1095, 375}, .isDefault = true, .tabIndex = 0},
      // Escape cancels too: without a control menu the keyboard has no other way out.
      {.name = "Cancel_button", .kind = K::Button, .caption = "&Cancel", .twips = {7440, 1080, 1095, 375}, .isCancel = true, .tabIndex = 1},
      {.name = "Command4", .kind = K::Button, .caption = "&About ...", .twips = {7440, 2085, 1095, 375}, .tabIndex = 2},
      {.name = "Command3", .kind = K::Button, .caption = "&Select Image Folder", .twips = {6840, 3885, 1695, 495}, .tabIndex = tabAfterBoxes + 7},
      {.name = "Command5", .kind = K::Button, .caption = "&Test", .twips = {6840, 4485, 1695, 495}, .tabIndex = tabAfterBoxes + 8},
      // Mirrors UseDemoImgs; never shown, so only code changes it.
      {.name = "Check1", .kind = K::CheckBox, .caption = "Use Demo Images", .twips = {360, 6480, 1695, 255}, .enabled = false, .visible = false},
  };
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

bool IsOn(int16_t enabled) { return enabled == -1; }

}  // namespace

const std::array<EffectBox, kEffectBoxes>& EffectBoxes() {
  static const std::array<EffectBox, kEffectBoxes> boxes = {{
      {"None", {5400, 840, 735, 255}, {0}, 0},
      {"Curtains", {360, 480, 975, 255}, {1, 7}, 2},
      {"Blocks", {360, 840, 855, 255}, {2, 6}, 3},
      {"Slides", {360, 1200, 975, 255}, {5}, 6},
      {"Strips", {360, 1560, 975, 255}, {10, 11}, 11},
      {"Diamond", {360, 1920, 975, 255}, {9}, 10},
      {"Blinds", {360, 2280, 975, 255}, {3, 4}, 4},
      {"Spiral", {1920, 480, 975, 255}, {16}, 17},
      {"Diagonal", {1920, 840, 975, 255}, {17, 18, 19}, 18},
      {"Float", {1920, 1920, 975, 255}, {8}, 9},
      {"Multiple Float", {1920, 2280, 1455, 255}, {14}, 15},
      {"Float Fill", {3600, 480, 975, 255}, {15}, 16},
      {"Flying Images", {3600, 840, 1335, 255}, {12}, 13},
      {"Flying Images 2", {3585, 1200, 1440, 255}, {13}, 14},
      {"Zoom", {3585, 1560, 975, 255}, {20}, 21},
      {"Corner Zoom 1", {3585, 1920, 1395, 255}, {21}, 22},
      {"Corner Zoom 2", {3585, 2280, 1395, 255}, {22}, 23},
      {"All", {5415, 465, 600, 255}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}, 0},
      {"Circle - Out", {1920, 1200, 1095, 255}, {23}, 24},
      {"Raindrops", {1920, 1560, 975, 255}, {24}, 25},
  }};
  return boxes;
}

std::string EffectBoxName(int i) { return "Check2(" + std::to_string(i) + ")"; }

int EffectBoxFor(int effect) {
  const int slot = effect - 1;
  for (int i = 0; i < kEffectBoxes; ++i) {
    if (i == kBoxAll) continue;
    const auto& covers = EffectBoxes()[size_t(i)].covers;
    if (std::find(covers.begin(), covers.end(), slot) != covers.end()) return i;
  }
  return -1;
}

std::string DisplayTimeText(int seconds, int blanks) {
  return std::string(size_t(std::max(0, blanks)), ' ') + std::to_string(seconds);
}

const FormLayout& OptionsLayout() {
  static const FormLayout layout{
      .name = "Options",
      .caption = "Settings",
      .widthTw = 8970,
      .heightTw = 6930,
      .border = FormBorder::FixedDouble,
      .controlMenu = false,
      .minMaxButtons = false,
      .controls = OptionsControls(),
      .backColour = kLightGrey,
      .fontPoints = 8.25,
      .closePresses = "Cancel_button",
  };
  return layout;
}

Options::Controls::Controls(Form& f)
    : enlargeBox(f, "EnlargeImageCheck"), speedBar(f, "HScroll2"), alphabeticalOption(f, "Ord_Alpha_Opt"),
      randomOption(f, "Ord_Rand_Opt"), displayTime(f, "DispTime"), displayTimeBar(f, "HScroll1"),
      passwordFrame(f, "Frame2"), protectionBox(f, "SetProt"), setPasswordButton(f, "SetPass"),
      okButton(f, "OK_button"), cancelButton(f, "Cancel_button"), aboutButton(f, "Command4"),
      folderButton(f, "Command3"), testButton(f, "Command5"), demoImagesBox(f, "Check1") {
  for (int i = 0; i < kEffectBoxes; ++i) effectBoxes.emplace_back(f, EffectBoxName(i));
}

Options::Options(Platform& platform, SettingsStore& store, DataFile& dataFile, OptionsLinks links)
    : p_(platform), store_(store), data_(dataFile), s_(store.settings()), links_(std::move(links)),
      window_(platform, OptionsLayout(), "the settings dialog") {}

bool Options::Ticked(int box) const { return window_.controls().effectBoxes[size_t(box)].On(); }

void Options::SetBox(int box, bool ticked) {
  if (Ticked(box) == ticked) return;
  window_.controls().effectBoxes[size_t(box)].SetOn(ticked);
  OnEffectBoxClick(box);
}

void Options::TickEffectBox(int effect) {
  const int box = EffectBoxFor(effect);
  if (box >= 0) SetBox(box, true);
}

void Options::OnEffectBoxClick(int box) {
  auto& table = s_.EffectTable;
  const bool ticked = Ticked(box);
  if (!ticked && box != kBoxAll && box != kBoxNone) SetBox(kBoxAll, false);
  if (box == kBoxNone) {
    if (ticked) {
      table[kSlotNone].Enabled = -1;
      for (int slot = kFirstEffectSlot; slot <= kLastEffectSlot; ++slot) {
        table[size_t(slot)].Enabled = 0;
        if (slot <= kLastCascadedBox) SetBox(slot, false);
      }
    } else {
      table[kSlotNone].Enabled = 0;
    }
  } else if (box == kBoxAll) {
    if (ticked)
      for (int slot = kFirstEffectSlot; slot <= kLastEffectSlot; ++slot) {
        table[size_t(slot)].Enabled = -1;
        if (slot <= kLastCascadedBox) SetBox(slot, true);
      }
  } else {
    for (int slot : EffectBoxes()[size_t(box)].covers) table[size_t(slot)].Enabled = ticked ? -1 : 0;
  }
  if (box != kBoxNone && ticked) {
    SetBox(kBoxNone, false);
    table[kSlotNone].Enabled = 0;
  }
}

bool Options::Open() {
  if (!window_.OpenOrRaise([this](const FormEvent& e) { OnEvent(e); })) return true;
  finished_ = false;
  const Controls& c = window_.controls();
  BackupFlags& flags = data_.flags();
  flags.BackupTaken = false;
  flags.PasswordChanged = false;
  s_.SettingsDir = store_.SettingsFolder();
  store_.LoadSettings(s_.SettingsDir);
  const DataRecord& record = data_.record();

  if (s_.NT4_Flag != 0)
    for (const Control* x : {&c.passwordFrame, &c.protectionBox, &c.setPasswordButton, &c.testButton}) {
      x->SetEnabled(false);
      x->SetVisible(false);
    }
  c.protectionBox.SetOn(record.PassProt == 1);
  c.setPasswordButton.SetEnabled(record.PassProt == 1);

  int count = 0;
  for (int slot = kFirstEffectSlot; slot <= kLastEffectSlot; ++slot)
    if (IsOn(s_.EffectTable[size_t(slot)].Enabled)) {
      ++count;
      TickEffectBox(slot + 1);
    }
  if (count == 0) TickEffectBox(1);

  // The scroll bar holds the speed to its range, and the speed follows it, as its
  // change handler would have it.
  c.speedBar.SetValue(s_.DelayFactor);
  s_.DelayFactor = int16_t(c.speedBar.Value());

  if (s_.DelayOption < kMinDisplayTime || s_.DelayOption > kMaxDisplayTime) {
    p_.messages.Show("Invalid Display Time Option - " + SettingsStore::NumberText(s_.DelayOption));
    window_.Drop();
    return false;
  }
  c.displayTimeBar.SetValue(s_.DelayOption);
  c.displayTime.SetText(DisplayTimeText(s_.DelayOption, 9));

  // Selecting from code runs these controls' click handling too: the record holds
  // exactly what they show.
  c.demoImagesBox.SetOn(s_.UseDemoImgs != 0);
  s_.UseDemoImgs = s_.UseDemoImgs != 0 ? -1 : 0;
  (s_.ImgOrder == OrderAlphabetical ? c.alphabeticalOption : c.randomOption).SetOn(true);
  s_.ImgOrder = s_.ImgOrder == OrderAlphabetical ? OrderAlphabetical : OrderRandom;

  if (!data_.Exists()) data_.WriteDataFile();
  c.enlargeBox.SetOn(s_.EnlargeImage == 1);

  window_.form().Show();
  c.okButton.SetFocus();
  return true;
}

void Options::OnEvent(const FormEvent& e) {
  using T = FormEvent::Type;
  if (e.type == T::Close) {
    OnClosing();
    return;
  }
  const Controls& c = window_.controls();
  if (e.type == T::Change) {
    if (c.speedBar.Is(e)) s_.DelayFactor = int16_t(c.speedBar.Value());
    if (c.displayTimeBar.Is(e)) c.displayTime.SetText(DisplayTimeText(c.displayTimeBar.Value(), 10));
    return;
  }
  if (e.type != T::Click) return;
  for (int i = 0; i < kEffectBoxes; ++i)
    if (c.effectBoxes[size_t(i)].Is(e)) {
      OnEffectBoxClick(i);
      return;
    }
  if (c.alphabeticalOption.Is(e)) {
    s_.ImgOrder = OrderAlphabetical;
  } else if (c.randomOption.Is(e)) {
    s_.ImgOrder = OrderRandom;
  } else if (c.protectionBox.Is(e)) {
    c.setPasswordButton.SetEnabled(c.protectionBox.On());
  } else if (c.demoImagesBox.Is(e)) {
    s_.UseDemoImgs = c.demoImagesBox.On() ? -1 : 0;
  } else if (c.okButton.Is(e)) {
    OnOk();
  } else if (c.cancelButton.Is(e)) {
    OnCancel();
  } else if (c.testButton.Is(e)) {
    OnTest();
  } else if (c.setPasswordButton.Is(e)) {
    if (links_.setPassword) links_.setPassword();
  } else if (c.aboutButton.Is(e)) {
    if (links_.about) links_.about();
  } else if (c.folderButton.Is(e)) {
    if (links_.selectFolder) links_.selectFolder();
  }
}

void Options::UntickDemoImages() {
  if (IsOpen()) window_.controls().demoImagesBox.SetOn(false);
  s_.UseDemoImgs = 0;
}

Options::Applied Options::ApplySettings() {
  const Controls& c = window_.controls();
  DataRecord& record = data_.record();
  const int shown = c.displayTimeBar.Value();
  if (shown < kMinDisplayTime || shown > kMaxDisplayTime) {
    p_.messages.Show("Invalid Display Time Entered - " + SettingsStore::NumberText(shown));
    return Applied::Refused;
  }
  s_.DelayOption = int16_t(shown);

  record.PassProt = c.protectionBox.On() ? 1 : 0;
  // Protection without a password would lock the screen behind nothing to type.
  if (record.Password.empty() && !record.LoginPassword) record.PassProt = 0;

  int count = 0, only = -1;
  for (int i = 1; i <= kLastCascadedBox; ++i) {
    if (Ticked(i) && i != kBoxAll) {
      ++count;
      only = i;
    } else {
      OnEffectBoxClick(i);
    }
  }
  s_.SeOption = count >= 2 ? RandomEffect : count == 1 ? EffectBoxes()[size_t(only)].single : 1;
  s_.EnlargeImage = c.enlargeBox.On() ? 1 : 0;

  // The keys in the order they are written one by one, as one replacement of the
  // file, then the password file; a folder that refuses both is reported once.
  WriteReport report(p_.messages);
  store_.Save({&Settings::DelayOption, &Settings::DelayFactor, &Settings::UseDemoImgs,
               &Settings::ImgOrder, &Settings::SeOption, &Settings::EffectTable,
               &Settings::ImgDir, &Settings::EnlargeImage},
              report);
  return data_.WriteDataFile(report) ? Applied::Stored : Applied::WriteFailed;
}

void Options::OnOk() {
  // A password setting that could not be stored keeps the window open.
  if (ApplySettings() != Applied::Stored) return;
  if (data_.flags().BackupTaken) data_.DiscardSettingsBackup();
  Finish();
}

void Options::PutBackupBack() {
  // Copies that could not be put back stay: they are the only ones left.
  if (data_.flags().BackupTaken && data_.RestoreSettingsFiles()) data_.DiscardSettingsBackup();
}

bool Options::ConfirmCancel() {
  const BackupFlags& flags = data_.flags();
  if (flags.PasswordChanged &&
      p_.messages.Show(kConfirmText, kConfirmTitle, MsgButtons::YesNoDefaultNo, MsgIcon::Question) != MsgAnswer::Yes)
    return false;
  PutBackupBack();
  return true;
}

void Options::OnCancel() {
  if (!ConfirmCancel()) return;
  Finish();
}

void Options::OnTest() {
  data_.BackupSettingsFiles();
  const Applied applied = ApplySettings();
  if (applied == Applied::Refused) return;
  // Written, if only in part: a Cancel puts the copies back.
  data_.flags().BackupTaken = true;
  if (applied != Applied::Stored) return;
  // The test run reads the files just written; the dialog does not wait for it.
  if (!p_.launcher.Start(kTestProgram, {}))
    p_.messages.Show(std::string("The screen saver could not be tested: ") + kTestProgram +
                     " could not be started.");
}

void Options::Finish() {
  finished_ = true;
  window_.Close();
}

void Options::OnClosing() {
  if (finished_) return;
  finished_ = true;
  // Closed without OK or Cancel: what Test or a password change wrote goes back.
  PutBackupBack();
}

}  // namespace bf
