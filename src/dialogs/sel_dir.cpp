#include "dialogs/sel_dir.h"

#include <stdexcept>

#include "platform/geometry.h"

namespace bf {

namespace {

using K = ControlKind;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr Rect kThumbnailBox{120, 240, 2580, 1935};

std::vector<ControlLayout> SelDirControls() {
  return {
      {.name = "Label6", .kind = K::Label, .caption = "All images from the selected folder will be displayed.", .twips = {1905, 405, 3135, 390}, .centred = true, .wrap = true, .backColour = kWhite},
      {.name = "Label4", .kind = K::Label, .caption = "Selected Folder:", .twips = {360, 720, 1155, 195}},
      {.name = "SelDirName", .kind = K::Label, .twips = {360, 1080, 2415, 255}, .bordered = true},
      {.name = "File1", .kind = K::FileList, .twips = {360, 1665, 2415, 1590}},
      {.name = "Dir1", .kind = K::FolderList, .twips = {3120, 1680, 1995, 1605}},
      {.name = "Label3", .kind = K::Label, .caption = "List Files of &Type:", .twips = {345, 3465, 1935, 255}},
      {.name = "FileTypes", .kind = K::ComboBox, .twips = {360, 3840, 2535, 315}},
      {.name = "Label5", .kind = K::Label, .caption = "Dri&ves:", .twips = {3120, 3480, 495, 195}},
      {.name = "Drive1", .kind = K::DriveList, .twips = {3120, 3825, 2010, 315}},
      {.name = "Label9", .kind = K::Label, .caption = "Click on a file name for", .twips = {6180, 150, 1980, 195}},
      {.name = "Label10", .kind = K::Label, .caption = "thumbnail display", .twips = {6510, 375, 1470, 195}},
      {.name = "Frame1", .kind = K::Frame, .twips = {5730, 555, 2775, 2295}},
      {.name = "Image1", .kind = K::Picture, .twips = kThumbnailBox, .frame = "Frame1"},
      {.name = "Command4", .kind = K::Button, .caption = "Select Sound", .twips = {6345, 3090, 1680, 405}},
      {.name = "Command5", .kind = K::Button, .caption = "Create &Wallpaper", .twips = {6345, 3645, 1650, 390}},
      {.name = "Command1", .kind = K::Button, .caption = "OK", .twips = {6000, 4320, 1095, 375}, .isDefault = true},
      {.name = "Command2", .kind = K::Button, .caption = "Cancel", .twips = {7320, 4320, 1095, 375}, .isCancel = true},
      // Never shown: the file list's pattern or the clicked file's name.
      {.name = "Label1", .kind = K::Label, .caption = "File &Name:", .twips = {360, 4320, 975, 195}, .visible = false},
      {.name = "Text1", .kind = K::TextBox, .twips = {360, 4560, 2415, 285}, .visible = false},
  };
}

}  // namespace

const FormLayout& SelDirLayout() {
  static const FormLayout layout{
      .name = "SelDir",
      .caption = "Select the folder containing your image files",
      .widthTw = 8985,
      .heightTw = 5160,
      .border = FormBorder::FixedDouble,
      .controlMenu = true,
      .minMaxButtons = false,
      .controls = SelDirControls(),
      .backColour = kLightGrey,
      .fontPoints = 8.25,
      .tellsActivation = true,
  };
  return layout;
}

ImageFolderDialog::Controls::Controls(Form& f)
    : typeList(f, "FileTypes"), folderList(f, "Dir1"), driveList(f, "Drive1"), fileList(f, "File1"),
      thumbnail(f, "Image1"), nameBox(f, "Text1"), okButton(f, "Command1"), cancelButton(f, "Command2"),
      soundButton(f, "Command4"), wallpaperButton(f, "Command5") {}

ImageFolderDialog::ImageFolderDialog(Platform& platform, SettingsStore& store, ImageFolderLinks links)
    : p_(platform), store_(store), s_(store.settings()), links_(std::move(links)),
      window_(platform, SelDirLayout(), "the image folder dialog") {
  if (!p_.browsing) throw std::logic_error("the image folder dialog needs the platform's folders");
}

std::string ImageFolderDialog::GetPattern() const {
  return window_.get() ? PatternOf(ChosenType(window_.controls().typeList)) : "*.*";
}

void ImageFolderDialog::Open() {
  if (!window_.OpenOrRaise([this](const FormEvent& e) { OnEvent(e); })) return;
  lists_ = std::make_unique<FolderLists>(window_.form(), *p_.browsing);
  fview_ = p_.imaging.Create();
  boxKnown_ = false;
  listState_ = 0;
  const Control& types = window_.controls().typeList;

  if (s_.ImgDir.empty() || s_.ImgDir[0] != '/' || !lists_->Readable(s_.ImgDir)) {
    p_.messages.Show(s_.ImgDir + " can not be accessed; using " + s_.SettingsDir);
    s_.ImgDir = s_.SettingsDir;
  }
  if (types.Items().empty()) types.SetItems({kImageTypes, kMoreImageTypes, kAllImageTypes});
  types.SetValue(0);
  lists_->SetPattern(GetPattern());
  // The settings folder always exists; "/" when even that cannot be listed.
  if (!OpenFolder(s_.ImgDir) && !OpenFolder(s_.SettingsDir)) OpenFolder("/");

  window_.form().Show();
  OnActivate();
}

bool ImageFolderDialog::OpenFolder(const std::string& folder) {
  if (!lists_->SetPath(folder)) return false;
  OnFolderChange();
  return true;
}

void ImageFolderDialog::OnActivate() {
  lists_->SetPattern(GetPattern());
  window_.controls().nameBox.SetText(GetPattern());
  if (lists_->FilePath() != lists_->Path()) OpenFolder(lists_->FilePath());
  lists_->UpdateCaption();
  listState_ = 2;
}

void ImageFolderDialog::OnFolderChange() {
  lists_->UpdateCaption();
  lists_->SetFilePath(lists_->Path());
  lists_->ShowDriveOf(lists_->Path());
  listState_ = 2;
  lists_->SetPattern(GetPattern());
  ClearThumbnail();
}

void ImageFolderDialog::ClearThumbnail() {
  thumbnail_ = Surface();
  window_.controls().thumbnail.SetPicture(thumbnail_);
}

void ImageFolderDialog::OnDriveChange() {
  // A folder last shown there may have gone since: the volume's root then.
  if (!OpenFolder(lists_->FolderOfChosenDrive()) && !OpenFolder(lists_->ChosenDriveRoot()))
    lists_->RefuseDrive();
  listState_ = 2;
}

void ImageFolderDialog::OnFileClick() {
  const std::string name = lists_->SelectedName();
  if (name.empty()) return;
  window_.controls().nameBox.SetText(name);
  ShowThumbnail(lists_->FullName(name));
  listState_ = 1;
}

bool ImageFolderDialog::ShowThumbnail(const std::string& file) {
  Form& f = window_.form();
  const Control& image = window_.controls().thumbnail;
  if (!boxKnown_) {
    box_ = image.Place();
    boxKnown_ = true;
  }
  f.SetBusy(true);
  image.SetPlace({box_.x, box_.y, 2, 2});
  image.SetVisible(false);
  const ScreenInfo screen = p_.desktop.Screen();
  const double tppX = screen.twipsPerPixelX > 0 ? screen.twipsPerPixelX : 15;
  const double tppY = screen.twipsPerPixelY > 0 ? screen.twipsPerPixelY : 15;
  bool ok = false;
  // A photo of many megapixels decodes for a while: the window is drawn meanwhile,
  // and what reaches it then (its activation, another window's doing) waits.
  decoding_ = true;
  fview_->onChange = [this] { window_.form().RedrawWhileBusy(); };
  try {
    fview_->SetDecodeHint({RoundHalfEven(box_.w / tppX), RoundHalfEven(box_.h / tppY)});
    if (fview_->Load(file)) {
      const Size px = fview_->PixelSize();
      const auto [w, h] =
          FitInBox({box_.w, box_.h}, {RoundHalfEven(px.w * tppX), RoundHalfEven(px.h * tppY)});
      // The picture in the pixels it is shown at: a large one is scaled down once here.
      const int32_t wPx = std::max(1, RoundHalfEven(w / tppX)), hPx = std::max(1, RoundHalfEven(h / tppY));
      ok = (wPx >= px.w && hPx >= px.h) || fview_->Resize(wPx, hPx);
      if (ok) {
        fview_->HandOver(thumbnail_);
        // Placed first, so that the picture is shown at the size it is given.
        image.SetPlace({box_.x + RoundHalfEven((box_.w - w) / 2.0), box_.y + RoundHalfEven((box_.h - h) / 2.0), w, h});
        image.SetPicture(thumbnail_);
        image.SetVisible(true);
      }
    }
  } catch (...) {
    ok = false;
  }
  fview_->onChange = nullptr;
  decoding_ = false;
  f.SetBusy(false);
  if (!ok) {
    ClearThumbnail();
    p_.messages.Show("Can not display " + file);
  }
  return ok;
}

void ImageFolderDialog::OnKey(const FormEvent& e) {
  if (!e.alt) return;
  const Controls& c = window_.controls();
  if (e.key == 'D') c.folderList.SetFocus();
  if (e.key == 'T') c.typeList.SetFocus();
  if (e.key == 'V') c.driveList.SetFocus();
}

void ImageFolderDialog::OnOk() {
  // A failing step beeps and the others still run.
  try {
    if (listState_ == 2) {
      const std::string highlighted = lists_->Highlighted();
      if (!highlighted.empty() && highlighted != lists_->Path()) {
        if (!OpenFolder(highlighted)) p_.browsing->Beep();
      }
      listState_ = 0;
    }
  } catch (...) {
    p_.browsing->Beep();
  }
  const std::string& path = lists_->Path();
  s_.ImgDir = path.back() == '/' ? path : path + "/";
  s_.UseDemoImgs = 0;
  if (links_.untickDemoImages) links_.untickDemoImages();
  window_.Close();
}

void ImageFolderDialog::OnEvent(const FormEvent& e) {
  using T = FormEvent::Type;
  const Controls& c = window_.controls();
  if (decoding_) return;
  switch (e.type) {
    case T::Close: return;
    case T::Activate: OnActivate(); return;
    case T::KeyDown: OnKey(e); return;
    case T::Change:
      if (c.nameBox.Is(e)) listState_ = 0;
      return;
    case T::DblClick:
      if (c.folderList.Is(e)) {
        const std::string folder = lists_->DoubleClickedFolder();
        if (!folder.empty() && !OpenFolder(folder)) lists_->RefuseFolder();
      }
      return;
    case T::Click: break;
  }
  if (c.folderList.Is(e)) {
    listState_ = 2;
  } else if (c.driveList.Is(e)) {
    OnDriveChange();
  } else if (c.typeList.Is(e)) {
    lists_->SetPattern(GetPattern());
  } else if (c.fileList.Is(e)) {
    OnFileClick();
  } else if (c.okButton.Is(e)) {
    OnOk();
  } else if (c.cancelButton.Is(e)) {
    window_.Close();
  } else if (c.soundButton.Is(e)) {
    if (links_.selectSound) links_.selectSound();
  } else if (c.wallpaperButton.Is(e)) {
    if (links_.createWallpaper) links_.createWallpaper();
  }
}

std::string ImageFolderDialog::SelectedFile() const {
  if (!IsOpen() || !lists_) return {};
  const std::string name = lists_->SelectedName();
  return name.empty() ? std::string() : lists_->FullName(name);
}

SelectedImage ImageFolderDialog::Selected() const {
  SelectedImage out;
  if (!IsOpen() || !lists_) return out;
  out.name = lists_->SelectedName();
  const Rect r = window_.controls().thumbnail.Place();
  out.twips = {r.w, r.h};
  out.thumbnail = thumbnail_;
  return out;
}

}  // namespace bf
