/*
 * Shows a modal message box and turns its result into a MsgAnswer. The icon and button set are
 * mapped onto QMessageBox's, exec() blocks in a nested event loop until the box is answered, and
 * the button it returns is mapped back. Timers and other events still run during that wait, so the
 * caller's code can be re-entered before Show returns.
 */
#include "platform/qt/qt_messages.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace bf::qt {

MsgAnswer QtMessages::Show(const std::string& text, const std::string& title, MsgButtons buttons,
                           MsgIcon icon) {
  QMessageBox box(parent);
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
  }
  switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case MsgButtons::RetryCancel:
      box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
      break;
  }
  // Above the full-screen saver window, which stays on top.
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // An override cursor hides the box's own pointer shape, so an arrow is pushed on Qt's cursor
  // stack for the wait. The pop after exec() must stay paired with it, or the earlier cursor would
  // not come back.
  const bool hidden = QGuiApplication::overrideCursor() != nullptr;
  if (hidden) QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  const int r = box.exec();
  if (hidden) QGuiApplication::restoreOverrideCursor();
  switch (r) {
    case QMessageBox::Cancel: return MsgAnswer::Cancel;
    case QMessageBox::Yes: return MsgAnswer::Yes;
    case QMessageBox::No: return MsgAnswer::No;
    case QMessageBox::Retry: return MsgAnswer::Retry;
    // Ok lands here too.
    default: return MsgAnswer::Ok;
  }
}

}  // namespace bf::qt
