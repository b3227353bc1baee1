#include "support/virtual_host.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace bf::test {

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "bf-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = std::string(buf.data()) + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::string p = path_ + name;
  fs::create_directories(fs::path(p).parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  return Write(name, std::string(bytes.begin(), bytes.end()));
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(path_ + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void VirtualPump::At(int64_t atMs, std::function<void()> fn) {
  script_.emplace(atMs * 1000, std::move(fn));
}

bool VirtualPump::RunPending() {
  bool ran = false;
  // Only what was posted before this pass: a call that posts again runs next time.
  std::deque<std::function<void()>> now;
  now.swap(posted_);
  for (auto& fn : now) {
    fn();
    ran = true;
  }
  while (!script_.empty() && script_.begin()->first <= clock_.NowMicros()) {
    auto fn = std::move(script_.begin()->second);
    script_.erase(script_.begin());
    fn();
    ran = true;
  }
  return ran;
}

void VirtualPump::Yield() {
  ++yields;
  if (onYield) onYield();
  RunPending();
  timers_.RunDue();
}

void VirtualPump::WaitForEvents() {
  if (RunPending()) return;
  if (timers_.RunDue()) return;
  int64_t next = INT64_MAX;
  if (auto t = timers_.NextDue()) next = *t * 1000;
  if (!script_.empty()) next = std::min(next, script_.begin()->first);
  if (next == INT64_MAX || next / 1000 > deadlineMs) throw NothingToDo();
  clock_.AdvanceTo(next);
  RunPending();
  timers_.RunDue();
}

bool FaultyFiles::Refused(const std::string& path) const {
  for (const auto& f : readOnlyFolders)
    if (path.rfind(f, 0) == 0) return true;
  return false;
}

WriteResult FaultyFiles::WriteAll(const std::string& path, const std::vector<uint8_t>& bytes,
                                  bool ownerOnly) {
  writes.push_back(path);
  // As a folder without write permission refuses it.
  if (Refused(path)) return WriteResult::Failed(std::make_error_code(std::errc::permission_denied));
  return LocalFiles::WriteAll(path, bytes, ownerOnly);
}

bool FaultyFiles::Delete(const std::string& path) {
  return !Refused(path) && LocalFiles::Delete(path);
}

bool FaultyFiles::Copy(const std::string& from, const std::string& to) {
  return !Refused(to) && LocalFiles::Copy(from, to);
}

MsgAnswer ScriptedMessages::Show(const std::string& text, const std::string& title,
                                 MsgButtons buttons, MsgIcon icon) {
  shown.push_back({text, title, buttons, icon});
  if (whileOpen) whileOpen();
  if (!answers.empty()) {
    MsgAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
    case MsgButtons::RetryCancel: return MsgAnswer::Retry;
    default: return MsgAnswer::Ok;
  }
}

std::vector<std::string> ScriptedMessages::Texts() const {
  std::vector<std::string> out;
  for (const auto& m : shown) out.push_back(m.text);
  return out;
}

void VirtualWindow::Open(Scene& scene, WindowEvents events) {
  scene_ = &scene;
  events_ = std::move(events);
  open_ = true;
  ++opens;
  if (events_.onFirstExpose) pump_.Post(events_.onFirstExpose);
}

void VirtualWindow::Close() {
  if (!open_) return;
  open_ = false;
  ++closes;
  if (events_.onClosing) events_.onClosing();
}

void VirtualWindow::MoveMouse(InputTarget t, double x, double y) {
  if (open_ && events_.onMouseMove) events_.onMouseMove(t, x, y);
}

void VirtualWindow::Click(InputTarget t) {
  if (open_ && events_.onClick) events_.onClick(t);
}

void VirtualWindow::Wheel(InputTarget t) {
  if (open_ && events_.onWheel) events_.onWheel(t);
}

void VirtualWindow::Key(InputTarget t, int key) {
  if (open_ && events_.onKeyDown) events_.onKeyDown(t, key);
}

Surface VirtualWindow::Frame() const {
  Surface s;
  if (scene_) scene_->Compose(s);
  return s;
}

int RecordingSound::SendCommand(const std::string& command, std::string* reply) {
  commands.push_back(command);
  if (reply) *reply = command.rfind("status ", 0) == 0 ? statusReply : "";
  if (noDevice && (command.rfind("open ", 0) == 0 || command.rfind("play ", 0) == 0)) return 5;
  return 0;
}

VirtualHost::VirtualHost() {
  platform.forms = &forms;
  platform.browsing = &browsing;
  desktop.settingsFolder = dir.path() + "config/";
  fs::create_directories(desktop.settingsFolder);
}

void VirtualHost::WriteIni(const std::string& text) { dir.Write("config/tovan.INI", text); }

}  // namespace bf::test
