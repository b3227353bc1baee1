// Pictures, places and the hourglass on real Qt forms, offscreen: a picture shown in a
// picture control fills its rectangle, a moved control sits at its new twips, the
// hourglass comes and goes; the wallpaper dialog's preview through them.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include "dialogs/set_wp.h"
#include "qt/forms/qt_forms.h"
#include "settings/data_file.h"
#include "support/virtual_host.h"

namespace bf::qt {
namespace {

FormLayout PictureLayout() {
  return {.name = "Pic",
          .caption = "Pictures",
          .widthTw = 4800,
          .heightTw = 3600,
          .controls = {{.name = "Image1", .kind = ControlKind::Picture, .twips = {360, 360, 1440, 1440}},
                       {.name = "Label1", .kind = ControlKind::Label, .caption = "x", .twips = {0, 0, 600, 200}}}};
}

QRect Expected(const Rect& tw, const QtForm& f) {
  auto px = [](int32_t t, double dpi) { return RoundHalfEven(t * dpi / 1440.0); };
  return {px(tw.x, f.dpiX()), px(tw.y, f.dpiY()), px(tw.w, f.dpiX()), px(tw.h, f.dpiY())};
}

TEST(QtFormPictureTest, APictureFillsItsControlWhereverItIsPlaced) {
  QtForms forms;
  auto made = forms.Create(PictureLayout());
  auto& f = static_cast<QtForm&>(*made);
  const Rect place{720, 480, 2880, 1440};
  f.SetPlace("Image1", place);
  EXPECT_EQ(f.Place("Image1"), place);
  EXPECT_EQ(f.widget("Image1")->geometry(), Expected(place, f));

  Surface pic(4, 2, 0xFFFF0000u);
  pic.Fill({2, 0, 2, 2}, 0xFF0000FFu);  // right half blue
  f.SetPicture("Image1", pic);
  auto* label = qobject_cast<QLabel*>(f.widget("Image1"));
  ASSERT_TRUE(label);
  const QImage shown = label->pixmap().toImage();
  ASSERT_EQ(shown.size(), label->size() * label->devicePixelRatioF());
  EXPECT_EQ(QColor(shown.pixel(2, shown.height() / 2)), QColor(Qt::red));
  EXPECT_EQ(QColor(shown.pixel(shown.width() - 3, shown.height() / 2)), QColor(Qt::blue));

  f.SetPicture("Image1", Surface());
  EXPECT_TRUE(label->pixmap().isNull()) << "an empty picture shows nothing";
  EXPECT_THROW(f.SetPicture("Label1", pic), std::logic_error);
}

TEST(QtFormPictureTest, TheHourglassComesAndGoes) {
  QtForms forms;
  auto made = forms.Create(PictureLayout());
  auto& f = static_cast<QtForm&>(*made);
  f.Show();
  f.SetBusy(true);
  EXPECT_EQ(f.dialog()->cursor().shape(), Qt::WaitCursor);
  f.SetBusy(false);
  EXPECT_EQ(f.dialog()->cursor().shape(), Qt::ArrowCursor);
  f.Close();
}

TEST(QtFormPictureTest, TheWallpaperPreviewShowsThePictureInItsPlace) {
  test::VirtualHost host;
  QtForms forms;
  host.platform.forms = &forms;
  Settings s;
  DataRecord record;
  BackupFlags flags;
  DataFile data{host.files, host.messages, s, record, flags};
  SettingsStore store{host.profile, host.files, host.messages, host.desktop, s, data};
  s.SettingsDir = store.SettingsFolder();
  const std::string file = host.dir.Write("A.JPG", "picture");
  host.imaging.Add(file, 60, 40);
  WallpaperDialog dialog(host.platform, store, [&] { return file; });
  dialog.Open();
  auto& f = static_cast<QtForm&>(*dialog.form());
  EXPECT_EQ(f.widget("Image1")->geometry(), Expected(dialog.previewPlace(), f));
  EXPECT_TRUE(f.widget("Image1")->isVisible());
  EXPECT_FALSE(f.widget("Label1")->isVisible());
  auto* label = qobject_cast<QLabel*>(f.widget("Image1"));
  EXPECT_FALSE(label->pixmap().isNull());
  dialog.Close();
  EXPECT_FALSE(dialog.IsOpen());
}

}  // namespace
}  // namespace bf::qt
