// The image folder dialog SelDir: the user picks the folder of the pictures the saver
// shows (ImgDir) with a drive, a folder and a file list, and sees a thumbnail of the
// file clicked. The picture the file list holds is the subject of the sound and the
// wallpaper dialogs it opens (ImageFolderLinks), which may outlive it.
//
// ListState tells which list the user worked with last (2 the folder or drive list,
// 1 the file list, 0 neither): OK takes a folder that was clicked once only when the
// folder list was the last one used. ImgDir is written to the file only by the
// settings dialog's OK or Test; this one changes the settings record.
//
// The thumbnail box is Image1's laid-out rectangle inside Frame1: a picture keeps
// its size when it fits, else it is scaled down to fit, keeping its proportions, and
// it sits centred in the box. FView, the decoder behind it, decodes at a reduced
// scale where the box allows. The layout is data in the unit; the logic acts on the
// controls it binds by role when the window is made.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/dialog_window.h"
#include "dialogs/folder_lists.h"
#include "platform/forms.h"
#include "platform/host.h"
#include "platform/imaging.h"
#include "platform/surface.h"
#include "settings/settings.h"

namespace bf {

const FormLayout& SelDirLayout();

// The type list's entries: the four formats under their short endings (GetPattern's
// text for it is "*.bmp;*.gif;*.jpg;*.tif", which also lists .jpeg, .jpe and .tiff),
// PNG and WebP in an entry of their own, and every kind the slideshow shows in one.
inline constexpr const char* kImageTypes = "(*.BMP;*.GIF;*.JPG;*.TIF)";
inline constexpr const char* kMoreImageTypes = "(*.PNG;*.WEBP)";
inline constexpr const char* kAllImageTypes = "(*.BMP;*.GIF;*.JPG;*.TIF;*.PNG;*.WEBP)";

struct ImageFolderLinks {
  std::function<void()> selectSound;       // Command4: ConfSound
  std::function<void()> createWallpaper;   // Command5: SetWP
  std::function<void()> untickDemoImages;  // the settings dialog's hidden box
};

// What the sound dialog takes over from this one when it opens.
struct SelectedImage {
  std::string name;     // the file list's selected name, "" when none
  Surface thumbnail;    // what Image1 shows (empty: nothing)
  Size twips{};         // Image1's width and height
};

class ImageFolderDialog {
 public:
  // platform.forms and platform.browsing must be set.
  ImageFolderDialog(Platform& platform, SettingsStore& store, ImageFolderLinks links = {});

  // Loads and shows the dialog, or brings it forward when it is open.
  void Open();
  // Closes it as Cancel would; nothing when closed.
  void Close() { window_.Close(); }
  bool IsOpen() const { return window_.IsOpen(); }

  // The full path of the file the file list holds; "" when none (or closed).
  std::string SelectedFile() const;
  SelectedImage Selected() const;

  std::string GetPattern() const;
  bool ShowThumbnail(const std::string& file);
  int16_t ListState() const { return listState_; }

  // The realisation, for tests.
  Form* form() const { return window_.get(); }

 private:
  struct Controls {
    explicit Controls(Form& f);
    Control typeList, folderList, driveList, fileList, thumbnail, nameBox;
    Control okButton, cancelButton, soundButton, wallpaperButton;
  };
  void OnEvent(const FormEvent& e);
  void OnActivate();
  // The folder list's path has changed.
  void OnFolderChange();
  bool OpenFolder(const std::string& folder);
  void OnDriveChange();
  void OnFileClick();
  void OnKey(const FormEvent& e);
  void OnOk();
  void ClearThumbnail();

  Platform& p_;
  SettingsStore& store_;
  Settings& s_;
  ImageFolderLinks links_;
  DialogWindow<Controls> window_;
  std::unique_ptr<FolderLists> lists_;
  std::unique_ptr<ImageInstance> fview_;
  int16_t listState_ = 0;
  bool boxKnown_ = false;
  bool decoding_ = false;  // a thumbnail is being decoded
  Rect box_{};
  Surface thumbnail_;  // what Image1 shows
};

}  // namespace bf
