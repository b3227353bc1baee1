// Starting a program without a shell: program path and argument list.
#pragma once
#include <string>
#include <vector>

#include "platform/platform.h"

namespace bf::qt {

class QtLauncher : public Launcher {
 public:
  explicit QtLauncher(Desktop& desktop) : desktop_(desktop) {}
  bool Start(const std::string& program, const std::vector<std::string>& args) override;

 private:
  Desktop& desktop_;
};

}  // namespace bf::qt
