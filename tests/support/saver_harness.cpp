/*
 * Prepares the folders, settings and password record on a virtual host and runs a saver over them.
 * Start creates the saver and loads it at once, so whatever loading is to find is written before
 * it. MakePasswordCheck and RunUntilFinished dereference the saver, so one must have been created
 * first.
 */
#include "support/saver_harness.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "settings/data_file.h"

namespace bf::test {

std::string EffectKeys(const std::vector<int>& enabled) {
  std::string out;
  for (int slot = 0; slot < 25; ++slot) {
    // Effect numbers start at 1 and slots at 0: {1, 3} turns on Se000 and Se002, and a number
    // outside 1 to 25 matches no slot.
    bool on = std::find(enabled.begin(), enabled.end(), slot + 1) != enabled.end();
    char key[8];
    std::snprintf(key, sizeof key, "Se%03d", slot);
    out += std::string(key) + "=" + (on ? "-1" : " 0") + "\n";
  }
  return out;
}

SaverHarness::SaverHarness() {
  std::filesystem::create_directories(ImgDir());
  dialogs.run = &run_;
}

FakeImageFile& SaverHarness::AddPicture(const std::string& name, int32_t w, int32_t h,
                                        uint32_t seed) {
  host.dir.Write("images/" + name, "picture");
  return host.imaging.Add(ImgDir() + name, w, h, seed);
}

void SaverHarness::Configure(const std::string& tovanLines, const std::string& extraSections) {
  // The extra sections follow tovanLines directly, so those lines must end with a newline when a
  // section comes after them.
  host.WriteIni("[tovan]\nImgDir=" + ImgDir() + "\n" + tovanLines + extraSections);
}

void SaverHarness::WriteRecord(const std::string& password, int16_t passProt) {
  DataRecord r;
  r.Password = password;
  r.PassProt = passProt;
  host.dir.Write("config/tovan.dat", DataFile::Encode(r));
}

void SaverHarness::Start(const std::string& commandLine) {
  Create(dialogs, commandLine);
  saver->Load();
}

void SaverHarness::Create(DialogHost& other, const std::string& commandLine) {
  saver = std::make_unique<Saver>(host.platform, other, run_, commandLine, "brightfolio");
}

std::unique_ptr<PasswordCheck> SaverHarness::MakePasswordCheck() {
  return std::make_unique<PasswordCheck>(host.platform, run_, saver->data());
}

void SaverHarness::RunUntilFinished(int64_t deadlineMs) {
  host.pump.deadlineMs = deadlineMs;
  while (!saver->Finished()) host.pump.WaitForEvents();
}

}  // namespace bf::test
