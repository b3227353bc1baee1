// Black windows over every part of the desktop the saver's own window leaves: the
// other monitors, and whatever of the X screen lies outside every monitor Qt knows
// (a nested server's Xinerama heads that RandR does not report). They follow
// monitors coming and going. They are the process's windows, so the saver's input
// grab holds them too; what the user does over them counts as done over the saver.
#pragma once
#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace bf::qt {

// The parts of area outside every rectangle of cut, as non-overlapping rectangles.
std::vector<QRect> Uncovered(const QRect& area, const std::vector<QRect>& cut);

class ScreenCovers {
 public:
  // saver: the full-screen window, which receives the input the covers get.
  // onSaverScreen: the monitor under the saver changed; it is to take that geometry.
  ScreenCovers(QWidget* saver, std::function<void(const QRect&)> onSaverScreen);
  ~ScreenCovers();
  ScreenCovers(const ScreenCovers&) = delete;
  ScreenCovers& operator=(const ScreenCovers&) = delete;

  // The saver's monitor: the primary screen's geometry.
  static QRect SaverScreen();
  // Where covers stand now.
  std::vector<QRect> Areas() const;

 private:
  void Rebuild();

  QPointer<QWidget> saver_;
  std::function<void(const QRect&)> onSaverScreen_;
  QRect saverScreen_;
  std::vector<std::unique_ptr<QWidget>> covers_;
  std::vector<QMetaObject::Connection> connections_;
  QTimer rebuild_;  // changes come in bursts: one rebuild after them
};

}  // namespace bf::qt
