// Message boxes with QMessageBox.
#pragma once
#include <string>

#include "platform/platform.h"

class QWidget;

namespace bf::qt {

class QtMessages : public Messages {
 public:
  MsgAnswer Show(const std::string& text, const std::string& title, MsgButtons buttons,
                 MsgIcon icon) override;
  // Set by QtSaverWindow while its widget is open, null again after Close; null gives a box
  // without owner.
  QWidget* parent = nullptr;
};

}  // namespace bf::qt
