// The platform's cursor display count: the pointer is hidden over the process's Qt
// windows while the count is below 0, shown again once it is 0 or more.
#pragma once
#include <QCursor>
#include <QGuiApplication>
#include <cstdint>

namespace bf::qt {

class CursorCount {
 public:
  ~CursorCount() {
    if (hidden_) QGuiApplication::restoreOverrideCursor();
  }
  // One show (+1) or hide (-1) call; the new count.
  int32_t Change(bool show) {
    count_ += show ? 1 : -1;
    const bool hide = count_ < 0;
    if (hide && !hidden_) QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    if (!hide && hidden_) QGuiApplication::restoreOverrideCursor();
    hidden_ = hide;
    return count_;
  }
  bool hidden() const { return hidden_; }

 private:
  int32_t count_ = 0;
  bool hidden_ = false;
};

}  // namespace bf::qt
