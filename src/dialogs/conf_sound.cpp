#include "dialogs/conf_sound.h"

#include <stdexcept>

namespace bf {

namespace {

using K = ControlKind;

constexpr Rect kThumbnailBox{435, 450, 2580, 1935};
constexpr int32_t kRepeatMs = 1000;
constexpr const char* kNoImageKey = "Dummy";
constexpr const char* kAllImagesKey = "AllImageFiles";
constexpr const char* kAllImagesFlag = "Flag1_All_Images";
constexpr const char* kFlagPrefix = "Flag1_";

std::vector<ControlLayout> ConfSoundControls() {
  return {
      {.name = "Image1", .kind = K::Picture, .twips = kThumbnailBox},
      // A rectangle around the thumbnail box.
      {.name = "Line1", .kind = K::Line, .twips = {315, 330, 3075 - 315, 0}},
      {.name = "Line2", .kind = K::Line, .twips = {3075, 330, 0, 2490 - 330}},
      {.name = "Line3", .kind = K::Line, .twips = {315, 2490, 3075 - 315, 0}},
      {.name = "Line4", .kind = K::Line, .twips = {315, 330, 0, 2490 - 330}},
      // Over the thumbnail box, after it so that it shows above it.
      {.name = "Label1", .kind = K::Label, .caption = "No Image file selected.", .twips = {795, 1290, 1980, 195}},
      {.name = "Label2", .kind = K::Label, .caption = "Sound File Selected:", .twips = {375, 2715, 1470, 195}},
      {.name = "Text1", .kind = K::TextBox, .twips = {360, 3000, 2745, 285}},
      {.name = "Command3", .kind = K::Button, .caption = "&Play", .twips = {645, 3465, 975, 375}, .enabled = false},
      {.name = "Command4", .kind = K::Button, .caption = "&Stop", .twips = {1800, 3465, 975, 375}, .enabled = false},
      {.name = "Option1", .kind = K::OptionButton, .caption = "Select this Sound file for this Image", .twips = {345, 4020, 2775, 345}, .value = 1, .enabled = false},
      {.name = "Option2", .kind = K::OptionButton, .caption = "Select this Sound file for all the Images", .twips = {345, 4305, 3105, 345}, .enabled = false},
      {.name = "Option3", .kind = K::OptionButton, .caption = "De-select this sound file.", .twips = {345, 4590, 2190, 345}, .enabled = false},
      {.name = "Check2", .kind = K::CheckBox, .caption = "Play Continuously (In Loop)", .twips = {360, 5040, 2325, 255}, .enabled = false},
      {.name = "Label5", .kind = K::Label, .caption = "Select a sound file to play with screen saver", .twips = {3600, 255, 3105, 195}},
      {.name = "Label4", .kind = K::Label, .caption = "Folder:", .twips = {3630, 825, 480, 195}},
      {.name = "SelDirName", .kind = K::Label, .twips = {3630, 1125, 2415, 255}, .bordered = true},
      {.name = "File1", .kind = K::FileList, .twips = {3630, 1740, 2415, 1590}},
      {.name = "Dir1", .kind = K::FolderList, .twips = {6375, 1710, 1995, 1605}},
      {.name = "Label3", .kind = K::Label, .caption = "List Files of &Type:", .twips = {3660, 3525, 1935, 255}},
      {.name = "FileTypes", .kind = K::ComboBox, .twips = {3660, 3840, 2385, 315}},
      {.name = "Label6", .kind = K::Label, .caption = "Dri&ves:", .twips = {6435, 3540, 495, 195}},
      {.name = "Drive1", .kind = K::DriveList, .twips = {6420, 3840, 1920, 315}},
      {.name = "Check1", .kind = K::CheckBox, .caption = "Disable Sound Playing", .twips = {3720, 4320, 1935, 255}},
      {.name = "Command1", .kind = K::Button, .caption = "OK", .twips = {5985, 4890, 1080, 420}},
      {.name = "Command2", .kind = K::Button, .caption = "Cancel", .twips = {7335, 4890, 1035, 420}, .isCancel = true},
  };
}

}  // namespace

const FormLayout& ConfSoundLayout() {
  static const FormLayout layout{
      .name = "ConfSound",
      .caption = "Select Sound Files",
      .widthTw = 8745,
      .heightTw = 5550,
      .border = FormBorder::Sizable,
      .controlMenu = true,
      .minMaxButtons = true,
      .controls = ConfSoundControls(),
      .fontPoints = 8.25,
  };
  return layout;
}

SoundDialog::SoundDialog(Platform& platform, SettingsStore& store, std::function<SelectedImage()> selected)
    : p_(platform),
      store_(store),
      s_(store.settings()),
      selected_(std::move(selected)),
      midiRepeat_(platform.pump.timers(), "Timer11", kRepeatMs),
      sound_(platform.sound, platform.messages, platform.files, store.settings(), store,
             midiRepeat_) {
  if (!p_.forms || !p_.browsing) throw std::logic_error("the sound dialog needs the platform's forms and folders");
}

SoundDialog::~SoundDialog() {
  if (form_) form_->onEvent = nullptr;
}

bool SoundDialog::IsOpen() const { return form_ && form_->IsOpen(); }

void SoundDialog::Open() {
  if (IsOpen()) {
    form_->Raise();
    return;
  }
  lists_.reset();
  form_ = p_.forms->Create(ConfSoundLayout());
  lists_ = std::make_unique<FolderLists>(*form_, *p_.browsing, p_.files);
  Form& f = *form_;
  f.onEvent = [this](const FormEvent& e) { OnEvent(e); };

  const SelectedImage image = selected_ ? selected_() : SelectedImage{};
  const Rect box = kThumbnailBox;
  f.SetPlace("Image1", {box.x + RoundHalfEven((box.w - image.twips.w) / 2.0),
                        box.y + RoundHalfEven((box.h - image.twips.h) / 2.0), image.twips.w, image.twips.h});
  f.SetPicture("Image1", image.thumbnail);

  if (f.Items("FileTypes").empty()) f.SetItems("FileTypes", {kSoundTypes});
  f.SetValue("FileTypes", 0);
  lists_->SetPattern(PatternOf(ChosenType(f)));

  f.SetVisible("Label1", false);
  imageSelected_ = true;
  imageKey_ = image.name;
  if (image.name.empty()) {
    f.SetVisible("Label1", true);
    imageSelected_ = false;
    imageKey_ = kNoImageKey;
  }

  std::string current;
  bool found = true;
  try {
    current = store_.ReadSoundFile(s_.SettingsDir, imageKey_);
    if (!current.empty()) {
      const size_t slash = current.rfind('/');
      if (slash == std::string::npos || !OpenFolder(current.substr(0, slash + 1))) throw std::runtime_error("no folder");
      lists_->UpdateCaption();
      f.SetText("Text1", current);
      OnSoundChosen();  // its change handling: a form raises nothing before it shows
    }
  } catch (...) {
    found = false;
  }
  // Somewhere to browse from when no sound is set or its folder has gone.
  if (lists_->Path().empty() && !OpenFolder(p_.browsing->HomeFolder()) && !OpenFolder(s_.SettingsDir)) OpenFolder("/");
  if (found) {
    f.SetValue(s_.AllImagesSound.empty() ? "Option1" : "Option2", 1);
    f.SetValue("Check2", store_.ReadLoopFlag(s_.SettingsDir, imageKey_) == 1 ? 1 : 0);
  }
  // Also when the stored sound is gone: OK writes the switch as the box shows it, so
  // an unticked box would turn a disabled sound back on unasked.
  f.SetValue("Check1", s_.SoundOff == 1 ? 1 : 0);
  if (!found) p_.messages.Show("Can not find Sound file: " + current);
  f.Show();
}

void SoundDialog::Close() {
  if (IsOpen()) form_->Close();
}

bool SoundDialog::OpenFolder(const std::string& folder) {
  if (!lists_->SetPath(folder)) return false;
  OnFolderChange();
  return true;
}

void SoundDialog::OnFolderChange() {
  lists_->UpdateCaption();
  lists_->SetFilePath(lists_->Path());
  lists_->ShowDriveOf(lists_->Path());
  lists_->SetPattern(PatternOf(ChosenType(*form_)));
}

void SoundDialog::OnDriveChange() {
  if (!OpenFolder(lists_->FolderOfChosenDrive()) && !OpenFolder(lists_->ChosenDriveRoot()))
    lists_->RefuseDrive();
}

void SoundDialog::OnSoundChosen() {
  Form& f = *form_;
  if (f.Text("Text1").empty()) return;
  f.SetEnabled("Command3", true);
  if (imageSelected_) {
    f.SetEnabled("Option1", true);
  } else {
    f.SetEnabled("Option1", false);
    f.SetValue("Option2", 1);
  }
  for (const char* c : {"Option2", "Option3", "Check2"}) f.SetEnabled(c, true);
}

void SoundDialog::OnPlay() {
  const std::string file = form_->Text("Text1");
  if (file.empty()) return;
  const int16_t soundOff = s_.SoundOff;
  s_.SoundOff = 0;
  // A sound still playing from an earlier Play goes first: a second piece would
  // otherwise play over it, and a third find no device left.
  sound_.StopSound(true, false);
  sound_.OpenMidi(file);
  sound_.PlaySound(file, 0);
  form_->SetEnabled("Command4", true);
  s_.SoundOff = soundOff;
}

void SoundDialog::OnStop() {
  sound_.StopSound(true, false);
  form_->SetEnabled("Command4", false);
}

void SoundDialog::OnOk() {
  Form& f = *form_;
  s_.SoundOff = f.Value("Check1") == 1 ? 1 : 0;
  store_.SaveSoundOff();
  const std::string sound = f.Text("Text1");
  if (!sound.empty()) {
    const int16_t loop = f.Value("Check2") == 1 ? 1 : 0;
    if (f.Value("Option3") == 1) {
      if (imageSelected_) {
        store_.WriteSoundText(imageKey_, "");
        store_.WriteSoundNumber(kFlagPrefix + imageKey_, loop);
      }
      if (!s_.AllImagesSound.empty()) {
        store_.WriteSoundText(kAllImagesKey, "");
        store_.WriteSoundNumber(kAllImagesFlag, loop);
      }
    } else if (!imageSelected_ || f.Value("Option2") == 1) {
      store_.WriteSoundText(kAllImagesKey, sound);
      store_.WriteSoundNumber(kAllImagesFlag, loop);
    } else {
      store_.WriteSoundText(imageKey_, sound);
      store_.WriteSoundText(kAllImagesKey, "");
      store_.WriteSoundNumber(kFlagPrefix + imageKey_, loop);
    }
  }
  f.Close();
}

void SoundDialog::OnEvent(const FormEvent& e) {
  using T = FormEvent::Type;
  const std::string& c = e.control;
  if (e.type == T::Close) {
    sound_.StopSound(true, false);
    return;
  }
  if (e.type == T::Change) {
    if (c == "Text1") OnSoundChosen();
    return;
  }
  if (e.type == T::DblClick) {
    if (c == "Dir1") {
      const std::string folder = lists_->DoubleClickedFolder();
      if (!folder.empty() && !OpenFolder(folder)) lists_->RefuseFolder();
    }
    return;
  }
  if (e.type != T::Click) return;
  if (c == "File1") {
    const std::string name = lists_->SelectedName();
    if (name.empty()) return;
    form_->SetText("Text1", lists_->FullName(name));
    OnSoundChosen();
  } else if (c == "Drive1") {
    OnDriveChange();
  } else if (c == "FileTypes") {
    lists_->SetPattern(PatternOf(ChosenType(*form_)));
  } else if (c == "Command3") {
    OnPlay();
  } else if (c == "Command4") {
    OnStop();
  } else if (c == "Command1") {
    OnOk();
  } else if (c == "Command2") {
    form_->Close();
  }
}

}  // namespace bf
