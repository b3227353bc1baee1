// The wallpaper dialog SetWP: it previews the picture the image folder dialog holds,
// offers the placements WPStyle stores, makes tovan_w.bmp from the picture ("Create
// Wallpaper") or takes the wallpaper away ("Clear Wallpaper"), and writes the
// placement and the daily creation switch on OK. The layout is data in the unit; the
// logic acts on the controls it binds by role when the window is made.
//
// The picture is decoded here, from the file the image folder dialog names, into an
// imaging instance this dialog keeps while that file stays the same: a creation works
// on the bitmap as the previous one left it, so an enlarged picture stays enlarged
// when it is tiled next. The preview is the image folder dialog's thumbnail made
// again: the picture at its natural size, shrunk to fit the thumbnail box, centred in
// the preview box.
//
// A creation counts only when the bitmap was written whole: a failed save leaves the
// old tovan_w.bmp, the keys and the desktop as they were. A failed enlargement ends
// the run's wallpaper work as ExitRequested would: its message is shown once per
// process (nothing else reacts to the flag while only dialogs are open).
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/dialog_window.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "settings/settings.h"
#include "settings/wallpaper.h"
#include "lock/run_state.h"

namespace bf {

const FormLayout& SetWPLayout();

// The control name of placement option i (0 centre, 1 tile, 2 enlarge): "Option1(i)".
std::string PlacementOptionName(int i);

// The preview box in twips, where the preview is centred.
inline constexpr Rect kPreviewBox{360, 360, 2580, 1935};
// The image folder dialog's thumbnail box size, which the preview copies.
inline constexpr Size kThumbnailBox{2580, 1935};

class WallpaperDialog {
 public:
  // selectedFile: the full path of the picture the image folder dialog holds, "" when
  // none. platform.forms must be set.
  WallpaperDialog(Platform& platform, SettingsStore& store,
                  std::function<std::string()> selectedFile);

  // Loads and shows the dialog, or brings it forward when it is open.
  void Open();
  // Closes it as Cancel would; nothing when closed.
  void Close() { window_.Close(); }
  bool IsOpen() const { return window_.IsOpen(); }

  // The process's run state, whose ExitRequested the failed enlargement then reads
  // and sets; without it the dialog keeps a flag of its own.
  void UseRunState(RunState& run) { run_ = &run; }

  // The realisation, for tests.
  Form* form() const { return window_.get(); }
  // Where the preview sits (twips) and what it shows; empty when there is none.
  Rect previewPlace() const { return previewPlace_; }
  const Surface& preview() const { return preview_; }

 private:
  struct Controls {
    explicit Controls(Form& f);
    Control preview, noImageLabel, createButton, clearButton, dailyBox, okButton, cancelButton;
    std::array<Control, 3> placementOptions;  // centre, tile, enlarge
  };
  void OnEvent(const FormEvent& e);
  void OnOk();
  void OnCreate();
  void OnClear();
  int ChosenPlacement() const;
  // The bitmap of the selected file, decoded when the file changed since; null (and,
  // when reporting, a message) when it cannot be decoded.
  ImageInstance* Bitmap(const std::string& file, bool report);
  void ShowPreview(const std::string& file);
  // Shown once per process, as ExitRequested keeps it.
  void ResizeFailed();

  Platform& p_;
  SettingsStore& store_;
  Settings& s_;
  std::function<std::string()> selectedFile_;
  WallpaperRegistration registration_;
  DialogWindow<Controls> window_;
  std::unique_ptr<ImageInstance> bitmap_;
  std::string bitmapFile_;
  std::optional<FileStamp> bitmapStamp_;
  Size bitmapSize_{};  // as decoded
  Rect previewPlace_{};
  Surface preview_;
  RunState* run_ = nullptr;
  bool exitRequested_ = false;
};

}  // namespace bf
