#include "dialogs/set_wp.h"

#include "startup/startup.h"

namespace bf {

namespace {

using K = ControlKind;

constexpr const char* kResizeFailed = "Can not Resize Wallpaper";
constexpr const char* kSaveFailed = "Can not save Wallpaper ";

// The hourglass for as long as it lives.
class Busy {
 public:
  explicit Busy(Form& f) : f_(f) { f_.SetBusy(true); }
  ~Busy() { f_.SetBusy(false); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  Form& f_;
};

std::vector<ControlLayout> SetWPControls() {
  // Line1 to Line4 frame the preview: top, right, bottom, left.
  return {
      {.name = "Line1", .kind = K::Line, .twips = {240, 240, 2760, 0}},
      {.name = "Line2", .kind = K::Line, .twips = {3000, 240, 0, 2160}},
      {.name = "Line3", .kind = K::Line, .twips = {240, 2400, 2760, 0}},
      {.name = "Line4", .kind = K::Line, .twips = {240, 240, 0, 2160}},
      {.name = "Image1", .kind = K::Picture, .twips = kPreviewBox},
      {.name = "Label1", .kind = K::Label, .caption = "No Image file selected.", .twips = {720, 1200, 1980, 195}},
      {.name = "Command3", .kind = K::Button, .caption = "Create &Wallpaper", .twips = {3480, 240, 1695, 375}, .enabled = false, .tabIndex = 2},
      {.name = "ClearWP", .kind = K::Button, .caption = "&Clear Wallpaper", .twips = {3480, 840, 1695, 375}, .tabIndex = 3},
      {.name = PlacementOptionName(0), .kind = K::OptionButton, .caption = "Center", .twips = {3480, 1440, 1695, 255}, .value = 1, .tabIndex = 5},
      {.name = PlacementOptionName(1), .kind = K::OptionButton, .caption = "Tile", .twips = {3480, 1680, 1695, 255}, .tabIndex = 6},
      {.name = PlacementOptionName(2), .kind = K::OptionButton, .caption = "Enlarge to fit display size", .twips = {3480, 1920, 2175, 255}, .tabIndex = 7},
      {.name = "DailyWPCheck", .kind = K::CheckBox, .caption = "Create wallpaper randomly once a day", .twips = {240, 2760, 3015, 195}, .tabIndex = 4},
      {.name = "Command1", .kind = K::Button, .caption = "OK", .twips = {4200, 2760, 975, 375}, .tabIndex = 0},
      {.name = "Command2", .kind = K::Button, .caption = "Cancel", .twips = {5520, 2760, 975, 375}, .isCancel = true, .tabIndex = 1},
  };
}

}  // namespace

std::string PlacementOptionName(int i) { return "Option1(" + std::to_string(i) + ")"; }

const FormLayout& SetWPLayout() {
  static const FormLayout layout{
      .name = "SetWP",
      .caption = "Wallpaper Settings",
      .widthTw = 6840,
      .heightTw = 3405,
      .border = FormBorder::Sizable,
      .controlMenu = true,
      .minMaxButtons = true,
      .controls = SetWPControls(),
      .backColour = kLightGrey,
      .fontPoints = 8.25,
  };
  return layout;
}

WallpaperDialog::Controls::Controls(Form& f)
    : preview(f, "Image1"), noImageLabel(f, "Label1"), createButton(f, "Command3"), clearButton(f, "ClearWP"),
      dailyBox(f, "DailyWPCheck"), okButton(f, "Command1"), cancelButton(f, "Command2"),
      placementOptions{Control(f, PlacementOptionName(0)), Control(f, PlacementOptionName(1)),
                       Control(f, PlacementOptionName(2))} {}

WallpaperDialog::WallpaperDialog(Platform& platform, SettingsStore& store,
                                 std::function<std::string()> selectedFile)
    : p_(platform), store_(store), s_(store.settings()), selectedFile_(std::move(selectedFile)),
      registration_(platform.profile, platform.messages, platform.wallpaper, store),
      window_(platform, SetWPLayout(), "the wallpaper dialog") {}

void WallpaperDialog::Open() {
  if (!window_.OpenOrRaise([this](const FormEvent& e) { OnEvent(e); })) return;
  const Controls& c = window_.controls();
  const std::string file = selectedFile_ ? selectedFile_() : std::string();
  ShowPreview(file);
  const int placement = s_.WPStyle == PlacementCentre ? 0 : s_.WPStyle == PlacementTile ? 1 : 2;
  c.placementOptions[size_t(placement)].SetOn(true);
  c.dailyBox.SetOn(s_.WPCreateType == 1);
  c.createButton.SetEnabled(!file.empty());
  c.noImageLabel.SetVisible(file.empty());
  window_.form().Show();
  c.okButton.SetFocus();
}

// The image folder dialog's thumbnail once more: the picture's natural size in twips,
// fitted into the thumbnail box, centred in the preview box.
void WallpaperDialog::ShowPreview(const std::string& file) {
  const Control& image = window_.controls().preview;
  preview_ = Surface();
  previewPlace_ = {};
  image.SetPicture(preview_);
  image.SetVisible(false);
  if (file.empty()) return;
  ImageInstance* bitmap;
  {
    Busy busy(window_.form());
    // The image folder dialog said so already when the picture was clicked.
    bitmap = Bitmap(file, false);
  }
  if (!bitmap) return;
  const ScreenInfo screen = p_.desktop.Screen();
  // As the picture came from its file, also once a creation resized the bitmap.
  const Size px = bitmapSize_;
  const auto [w, h] = FitInBox(kThumbnailBox, {RoundHalfEven(px.w * screen.twipsPerPixelX),
                               RoundHalfEven(px.h * screen.twipsPerPixelY)});
  previewPlace_ = {kPreviewBox.x + RoundHalfEven((kPreviewBox.w - w) / 2.0),
                   kPreviewBox.y + RoundHalfEven((kPreviewBox.h - h) / 2.0), w, h};
  // A copy, scaled to the preview's pixels: the bitmap itself stays as decoded.
  auto scaled = p_.imaging.Create();
  scaled->CopyFrom(*bitmap);
  const int32_t wPx = std::max(1, RoundHalfEven(w / screen.twipsPerPixelX));
  const int32_t hPx = std::max(1, RoundHalfEven(h / screen.twipsPerPixelY));
  if (scaled->PixelSize() != Size{wPx, hPx} && !scaled->Resize(wPx, hPx)) return;
  scaled->HandOver(preview_);
  image.SetPlace(previewPlace_);
  image.SetPicture(preview_);
  image.SetVisible(true);
}

ImageInstance* WallpaperDialog::Bitmap(const std::string& file, bool report) {
  // A file written anew since is another picture.
  const std::optional<FileStamp> stamp = p_.files.Stamp(file);
  if (bitmap_ && bitmapFile_ == file && bitmapStamp_ == stamp) return bitmap_.get();
  bitmap_.reset();
  bitmapFile_.clear();
  bitmapStamp_ = stamp;
  auto image = p_.imaging.Create();
  const ScreenInfo screen = p_.desktop.Screen();
  // Nothing larger than the screen is ever needed: a bigger picture is fitted to it.
  image->SetDecodeHint({screen.widthPx, screen.heightPx});
  if (!image->Load(file)) {
    if (report) p_.messages.Show("Can not display " + file);
    return nullptr;
  }
  bitmapSize_ = image->PixelSize();
  bitmap_ = std::move(image);
  bitmapFile_ = file;
  return bitmap_.get();
}

int WallpaperDialog::ChosenPlacement() const {
  const auto& options = window_.controls().placementOptions;
  for (size_t i = 0; i < options.size(); ++i)
    if (options[i].On()) return int(i);
  return PlacementCentre;
}

void WallpaperDialog::OnEvent(const FormEvent& e) {
  if (e.type != FormEvent::Type::Click) return;
  const Controls& c = window_.controls();
  if (c.okButton.Is(e)) {
    OnOk();
  } else if (c.cancelButton.Is(e)) {
    window_.Close();
  } else if (c.createButton.Is(e)) {
    OnCreate();
  } else if (c.clearButton.Is(e)) {
    OnClear();
  }
}

void WallpaperDialog::OnOk() {
  s_.WPStyle = int16_t(ChosenPlacement());
  s_.WPCreateType = window_.controls().dailyBox.On() ? 1 : 0;
  // A folder that refuses one write refuses the other: one report.
  WriteReport report(p_.messages);
  registration_.WriteDesktopKeys(report);
  store_.Save({&Settings::WPStyle, &Settings::WPCreateType}, report);
  window_.Close();
}

void WallpaperDialog::OnClear() {
  Busy busy(window_.form());
  registration_.SetDesktopWallpaper("");
}

void WallpaperDialog::ResizeFailed() {
  bool& exit = run_ ? run_->ExitRequested : exitRequested_;
  if (exit) return;
  p_.messages.Show(kResizeFailed);
  exit = true;
}

void WallpaperDialog::OnCreate() {
  const std::string file = selectedFile_ ? selectedFile_() : std::string();
  // The image folder dialog lost its selection (or closed) meanwhile.
  if (file.empty()) return;
  Busy busy(window_.form());
  ImageInstance* bitmap = Bitmap(file, true);
  if (!bitmap) return;
  const ScreenInfo screen = p_.desktop.Screen();
  const Size screenPx{screen.widthPx, screen.heightPx}, px = bitmap->PixelSize();
  const int placement = ChosenPlacement();
  if (px.w > screenPx.w || px.h > screenPx.h) {
    const Size fitted = FitInBox(screenPx, px);
    if (!bitmap->Resize(fitted.w, fitted.h)) {
      p_.messages.Show(kResizeFailed);
      return;
    }
  } else if (placement == PlacementEnlarge) {
    const Size filled = FillScreen(screenPx, px);
    if (filled != px) {
      bitmap->SetAutoRepaint(false);
      const bool resized = bitmap->Resize(filled.w, filled.h);
      bitmap->SetAutoRepaint(true);
      if (!resized) return ResizeFailed();
    }
  }
  // "Center" after an earlier resize would resize to the size the component reports,
  // which is the resized one here: the bitmap keeps its size, as it does otherwise.

  const int32_t depth =
      WallpaperDepth(ImageDepthForDisplay(screen.bitsPerPixel), bitmap->BitsPerPixel());
  const std::string bmp = registration_.WallpaperPath();
  // Only a bitmap written whole counts: after a failed save the old file is still there.
  if (!bitmap->SaveBmp(bmp, depth)) {
    p_.messages.Show(kSaveFailed + bmp);
    return;
  }
  if (!p_.files.Exists(bmp)) return;
  s_.WPStyle = int16_t(placement);
  registration_.WriteWallpaperKeys();
  registration_.SetDesktopWallpaper(bmp);
}

}  // namespace bf
