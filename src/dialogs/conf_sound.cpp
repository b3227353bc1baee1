#include "dialogs/conf_sound.h"

#include <stdexcept>

namespace bf {

namespace {

using K = ControlKind;

constexpr Rect kThumbnailBox{435, 450, 2580, 1935};
constexpr int32_t kRepeatMs = 1000;
constexpr const char* kNoImageKey = "Dummy";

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

SoundDialog::Controls::Controls(Form& f)
    : thumbnail(f, "Image1"), noImageLabel(f, "Label1"), soundFile(f, "Text1"), playButton(f, "Command3"),
      stopButton(f, "Command4"), thisImageOption(f, "Option1"), allImagesOption(f, "Option2"),
      deselectOption(f, "Option3"), loopBox(f, "Check2"), soundOffBox(f, "Check1"), typeList(f, "FileTypes"),
      folderList(f, "Dir1"), driveList(f, "Drive1"), fileList(f, "File1"), okButton(f, "Command1"),
      cancelButton(f, "Command2") {}

SoundDialog::SoundDialog(Platform& platform, SettingsStore& store, std::function<SelectedImage()> selected)
    : p_(platform),
      store_(store),
      s_(store.settings()),
      selected_(std::move(selected)),
      midiRepeat_(platform.pump.timers(), "Timer11", kRepeatMs),
      device_(platform.sound),
      sound_(device_, platform.messages, platform.files, store.settings(), store,
             midiRepeat_),
      window_(platform, ConfSoundLayout(), "the sound dialog") {
  if (!p_.browsing) throw std::logic_error("the sound dialog needs the platform's folders");
}

void SoundDialog::Open() {
  if (!window_.OpenOrRaise([this](const FormEvent& e) { OnEvent(e); })) return;
  lists_ = std::make_unique<FolderLists>(window_.form(), *p_.browsing);
  const Controls& c = window_.controls();

  const SelectedImage image = selected_ ? selected_() : SelectedImage{};
  const Rect box = kThumbnailBox;
  c.thumbnail.SetPlace({box.x + RoundHalfEven((box.w - image.twips.w) / 2.0),
                        box.y + RoundHalfEven((box.h - image.twips.h) / 2.0), image.twips.w, image.twips.h});
  c.thumbnail.SetPicture(image.thumbnail);

  if (c.typeList.Items().empty()) c.typeList.SetItems({kSoundTypes});
  c.typeList.SetValue(0);
  lists_->SetPattern(PatternOf(ChosenType(c.typeList)));

  c.noImageLabel.SetVisible(false);
  imageSelected_ = true;
  imageKey_ = image.name;
  if (image.name.empty()) {
    c.noImageLabel.SetVisible(true);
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
      c.soundFile.SetText(current);
      OnSoundChosen();  // its change handling: a form raises nothing before it shows
    }
  } catch (...) {
    found = false;
  }
  // Somewhere to browse from when no sound is set or its folder has gone.
  if (lists_->Path().empty() && !OpenFolder(p_.browsing->HomeFolder()) && !OpenFolder(s_.SettingsDir)) OpenFolder("/");
  if (found) {
    (s_.AllImagesSound.empty() ? c.thisImageOption : c.allImagesOption).SetOn(true);
    c.loopBox.SetOn(store_.ReadLoopFlag(s_.SettingsDir, imageKey_) == 1);
  }
  // Also when the stored sound is gone: OK writes the switch as the box shows it, so
  // an unticked box would turn a disabled sound back on unasked.
  c.soundOffBox.SetOn(s_.SoundOff == 1);
  if (!found) p_.messages.Show("Can not find Sound file: " + current);
  window_.form().Show();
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
  lists_->SetPattern(PatternOf(ChosenType(window_.controls().typeList)));
}

void SoundDialog::OnDriveChange() {
  if (!OpenFolder(lists_->FolderOfChosenDrive()) && !OpenFolder(lists_->ChosenDriveRoot()))
    lists_->RefuseDrive();
}

void SoundDialog::OnSoundChosen() {
  const Controls& c = window_.controls();
  if (c.soundFile.Text().empty()) return;
  c.playButton.SetEnabled(true);
  if (imageSelected_) {
    c.thisImageOption.SetEnabled(true);
  } else {
    c.thisImageOption.SetEnabled(false);
    c.allImagesOption.SetOn(true);
  }
  for (const Control* x : {&c.allImagesOption, &c.deselectOption, &c.loopBox}) x->SetEnabled(true);
}

void SoundDialog::OnPlay() {
  const std::string file = window_.controls().soundFile.Text();
  if (file.empty()) return;
  const int16_t soundOff = s_.SoundOff;
  s_.SoundOff = 0;
  // A sound still playing from an earlier Play goes first: a second piece would
  // otherwise play over it, and a third find no device left.
  sound_.StopSound(true, false);
  device_.failed = false;
  sound_.OpenMidi(file);
  sound_.PlaySound(file, 0);
  window_.controls().stopButton.SetEnabled(true);
  s_.SoundOff = soundOff;
  if (device_.failed) p_.messages.Show(kCannotPlaySound + file);
}

int SoundDialog::TriedDevice::SendCommand(const std::string& command, std::string* reply) {
  const int error = device_.SendCommand(command, reply);
  if (error != 0 && (command.rfind("open ", 0) == 0 || command.rfind("play ", 0) == 0)) failed = true;
  return error;
}

bool SoundDialog::TriedDevice::PlayWave(const std::string& file, int flags) {
  const bool started = device_.PlayWave(file, flags);
  if (!started && !file.empty()) failed = true;
  return started;
}

void SoundDialog::OnStop() {
  sound_.StopSound(true, false);
  window_.controls().stopButton.SetEnabled(false);
}

void SoundDialog::OnOk() {
  const Controls& c = window_.controls();
  s_.SoundOff = c.soundOffBox.On() ? 1 : 0;
  // The keys in the order the dialog has always written them, as one replacement.
  SettingsStore::SoundKeys keys;
  const std::string sound = c.soundFile.Text();
  if (!sound.empty()) {
    const std::string loop = SettingsStore::NumberText(c.loopBox.On() ? 1 : 0);
    if (c.deselectOption.On()) {
      if (imageSelected_) keys.insert(keys.end(), {{imageKey_, ""}, {kLoopKeyPrefix + imageKey_, loop}});
      if (!s_.AllImagesSound.empty())
        keys.insert(keys.end(), {{kAllImagesSoundKey, ""}, {kAllImagesLoopKey, loop}});
    } else if (!imageSelected_ || c.allImagesOption.On()) {
      keys = {{kAllImagesSoundKey, sound}, {kAllImagesLoopKey, loop}};
    } else {
      keys = {{imageKey_, sound}, {kAllImagesSoundKey, ""}, {kLoopKeyPrefix + imageKey_, loop}};
    }
  }
  WriteReport report(p_.messages);
  store_.Save({&Settings::SoundOff}, keys, report);
  window_.Close();
}

void SoundDialog::OnEvent(const FormEvent& e) {
  using T = FormEvent::Type;
  const Controls& c = window_.controls();
  if (e.type == T::Close) {
    sound_.StopSound(true, false);
    return;
  }
  if (e.type == T::Change) {
    if (c.soundFile.Is(e)) OnSoundChosen();
    return;
  }
  if (e.type == T::DblClick) {
    if (c.folderList.Is(e)) {
      const std::string folder = lists_->DoubleClickedFolder();
      if (!folder.empty() && !OpenFolder(folder)) lists_->RefuseFolder();
    }
    return;
  }
  if (e.type != T::Click) return;
  if (c.fileList.Is(e)) {
    const std::string name = lists_->SelectedName();
    if (name.empty()) return;
    c.soundFile.SetText(lists_->FullName(name));
    OnSoundChosen();
  } else if (c.driveList.Is(e)) {
    OnDriveChange();
  } else if (c.typeList.Is(e)) {
    lists_->SetPattern(PatternOf(ChosenType(c.typeList)));
  } else if (c.playButton.Is(e)) {
    OnPlay();
  } else if (c.stopButton.Is(e)) {
    OnStop();
  } else if (c.okButton.Is(e)) {
    OnOk();
  } else if (c.cancelButton.Is(e)) {
    window_.Close();
  }
}

}  // namespace bf
