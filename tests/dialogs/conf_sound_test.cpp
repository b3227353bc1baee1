// The sound dialog on the virtual host: the thumbnail it copies, the sound
// it shows at opening, what OK writes (keys and order) for each choice, Play and Stop
// while sound playing is disabled, and the sound stopped whenever it closes. Then the
// three folder-picture-sound windows wired as configuration mode wires them.
#include "dialogs/conf_sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "dialogs/saver_dialogs.h"
#include "settings/data_file.h"
#include "support/saver_harness.h"
#include "support/settings_rig.h"
#include "support/virtual_host.h"

namespace bf::test {
namespace {

namespace fs = std::filesystem;

struct Rig : StoreRig {
  explicit Rig(const std::string& csound = "", std::string selected = "") : picture(std::move(selected)) {
    sounds = host.dir.path() + "sounds";
    wav = host.dir.Write("sounds/rain.wav", "RIFF");
    mid = host.dir.Write("sounds/tune.MID", "MThd");
    host.dir.Write("sounds/notes.txt", "x");
    std::string ini = "[tovan]\nDelayOption=8\n";
    if (!csound.empty()) ini += "[csound]\n" + WithPaths(csound);
    host.WriteIni(ini);
    s.SettingsDir = store.SettingsFolder();
    store.LoadSettings(s.SettingsDir);
  }
  // "$W" and "$M" stand for the wave's and the MIDI file's paths.
  std::string WithPaths(std::string t) const {
    for (size_t at; (at = t.find("$W")) != std::string::npos;) t.replace(at, 2, wav);
    for (size_t at; (at = t.find("$M")) != std::string::npos;) t.replace(at, 2, mid);
    return t;
  }
  VirtualForm& Dlg() {
    VirtualForm* f = host.forms.Find("ConfSound");
    if (!f) throw std::runtime_error("the sound dialog is not open");
    return *f;
  }
  void ChooseSound(const std::string& name) {
    const auto items = Dlg().Items("File1");
    const auto it = std::find(items.begin(), items.end(), name);
    ASSERT_NE(it, items.end()) << name;
    ASSERT_TRUE(Dlg().Choose("File1", int(it - items.begin())));
  }
  // The csound section's lines as stored, in the file's order.
  std::vector<std::string> Csound() const {
    std::vector<std::string> out;
    std::istringstream in(host.dir.Read("config/tovan.INI"));
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line[0] == '[') {
        inside = line == "[csound]";
        continue;
      }
      if (inside && !line.empty()) out.push_back(line);
    }
    return out;
  }

  std::string picture;
  Surface thumbnail{40, 30, 0xFF336699u};
  Size thumbTwips{600, 450};
  SoundDialog dialog{host.platform, store, [this] {
                       return picture.empty() ? SelectedImage{} : SelectedImage{picture, thumbnail, thumbTwips};
                     }};
  std::string sounds, wav, mid;
};

TEST(ConfSound, TheThumbnailIsCopiedAndCentredInItsBox) {
  Rig r("", "p.jpg");
  r.dialog.Open();
  VirtualForm& f = r.Dlg();
  EXPECT_EQ(f.Place("Image1"), (Rect{435 + 990, 450 + 742, 600, 450}));
  EXPECT_TRUE(f.Picture("Image1").SamePixels(r.thumbnail));
  EXPECT_FALSE(f.Visible("Label1"));
  EXPECT_TRUE(r.dialog.ImageSelected());
  EXPECT_EQ(r.dialog.ImageKey(), "p.jpg");
}

TEST(ConfSound, WithNoPictureTheSoundIsForAllPictures) {
  Rig r;
  r.dialog.Open();
  VirtualForm& f = r.Dlg();
  EXPECT_TRUE(f.Visible("Label1")) << "No Image file selected.";
  EXPECT_FALSE(r.dialog.ImageSelected());
  EXPECT_EQ(r.dialog.ImageKey(), "Dummy");
  EXPECT_EQ(f.Items("FileTypes"), (std::vector<std::string>{"(*.WAV;*.MID)"}));
  // Nothing stored yet: browsing starts at home.
  r.host.browsing.home = r.sounds;
  r.dialog.Close();
  r.dialog.Open();
  EXPECT_EQ(r.Dlg().Items("File1"), (std::vector<std::string>{"rain.wav", "tune.MID"}));
  r.ChooseSound("rain.wav");
  VirtualForm& g = r.Dlg();
  EXPECT_EQ(g.Text("Text1"), r.wav);
  EXPECT_TRUE(g.Enabled("Command3"));
  EXPECT_FALSE(g.Enabled("Option1")) << "no picture to attach it to";
  EXPECT_EQ(g.Value("Option2"), 1);
  EXPECT_TRUE(g.Enabled("Option2") && g.Enabled("Option3") && g.Enabled("Check2"));
  g.Click("Check2");
  g.Click("Command1");
  EXPECT_FALSE(r.dialog.IsOpen());
  EXPECT_EQ(r.Csound(), (std::vector<std::string>{"SOUNDOFF= 0", "AllImageFiles=" + r.wav, "Flag1_All_Images= 1"}));
}

// What OK writes, in the order written, for each choice.
TEST(ConfSound, OkWritesEachChoiceInItsOrder) {
  struct Case {
    const char* what;
    std::string stored;     // csound lines before
    const char* picture;    // "" none
    const char* option;     // clicked before OK, or ""
    bool loop;
    std::vector<std::string> after;  // csound lines after; "$W" is the wave's path
  } cases[] = {
      {"for this picture", "", "p.jpg", "", true, {"SOUNDOFF= 0", "p.jpg=$W", "AllImageFiles=", "Flag1_p.jpg= 1"}},
      {"for this picture, an all-pictures sound emptied", "AllImageFiles=$W\nFlag1_All_Images= 1\n", "p.jpg", "Option1", false,
       {"AllImageFiles=", "Flag1_All_Images= 1", "SOUNDOFF= 0", "p.jpg=$W", "Flag1_p.jpg= 0"}},
      {"for all pictures with a picture selected", "", "p.jpg", "Option2", false,
       {"SOUNDOFF= 0", "AllImageFiles=$W", "Flag1_All_Images= 0"}},
      {"de-selected with an all-pictures sound", "AllImageFiles=$W\nFlag1_All_Images= 1\n", "p.jpg", "Option3", false,
       {"AllImageFiles=", "Flag1_All_Images= 0", "SOUNDOFF= 0", "p.jpg=", "Flag1_p.jpg= 0"}},
      {"de-selected without a picture", "AllImageFiles=$W\n", "", "Option3", true,
       {"AllImageFiles=", "SOUNDOFF= 0", "Flag1_All_Images= 1"}},
      {"de-selected, the picture's own sound", "p.jpg=$W\nFlag1_p.jpg= 1\n", "p.jpg", "Option3", false,
       {"p.jpg=", "Flag1_p.jpg= 0", "SOUNDOFF= 0"}},
  };
  for (const Case& c : cases) {
    Rig r(c.stored, c.picture);
    r.host.browsing.home = r.sounds;
    r.dialog.Open();
    VirtualForm& f = r.Dlg();
    if (f.Text("Text1").empty()) r.ChooseSound("rain.wav");
    EXPECT_EQ(f.Text("Text1"), r.wav) << c.what;
    if (*c.option) {
      ASSERT_TRUE(f.Click(c.option)) << c.what;
    }
    if ((f.Value("Check2") == 1) != c.loop) f.Click("Check2");
    f.Click("Command1");
    std::vector<std::string> want;
    for (const std::string& line : c.after) want.push_back(r.WithPaths(line));
    EXPECT_EQ(r.Csound(), want) << c.what;
  }
}

// A settings folder that refuses writes: OK says so once, not once for each key.
TEST(ConfSound, AnUnwritableFolderIsReportedOncePerOk) {
  Rig r("", "p.jpg");
  r.host.browsing.home = r.sounds;
  const std::string before = r.host.dir.Read("config/tovan.INI");
  r.host.files.readOnlyFolders.insert(r.host.SettingsDir());
  r.dialog.Open();
  r.ChooseSound("rain.wav");
  r.Dlg().Click("Command1");
  EXPECT_EQ(r.host.messages.Texts(), std::vector<std::string>{"Error while writing profile string"});
  EXPECT_EQ(r.host.dir.Read("config/tovan.INI"), before);
}

TEST(ConfSound, AnAllPicturesSoundShowsForAnyPicture) {
  for (const char* picture : {"p.jpg", "other.gif", ""}) {
    Rig r;
    r.host.WriteIni("[csound]\nAllImageFiles=" + r.mid + "\nFlag1_All_Images= 1\np.jpg=" + r.wav + "\n");
    r.store.LoadSettings(r.s.SettingsDir);
    r.picture = picture;
    r.dialog.Open();
    VirtualForm& f = r.Dlg();
    EXPECT_EQ(f.Text("Text1"), r.mid) << picture;
    EXPECT_EQ(f.Value("Option2"), 1) << picture;
    EXPECT_EQ(f.Value("Check2"), 1) << "the all-pictures loop flag: " << picture;
    EXPECT_EQ(f.Text("SelDirName"), ShortFolderName(r.sounds)) << picture;
    EXPECT_EQ(f.Items("File1"), (std::vector<std::string>{"rain.wav", "tune.MID"})) << picture;
    EXPECT_TRUE(f.Enabled("Command3")) << picture;
    EXPECT_TRUE(r.host.messages.shown.empty()) << picture;
  }
}

TEST(ConfSound, APicturesOwnSoundAndLoopFlag) {
  Rig r;
  r.host.WriteIni("[csound]\np.jpg=" + r.wav + "\nFlag1_p.jpg= 1\nSOUNDOFF= 1\n");
  r.store.LoadSettings(r.s.SettingsDir);
  r.picture = "p.jpg";
  r.dialog.Open();
  VirtualForm& f = r.Dlg();
  EXPECT_EQ(f.Text("Text1"), r.wav);
  EXPECT_EQ(f.Value("Option1"), 1);
  EXPECT_TRUE(f.Enabled("Option1"));
  EXPECT_EQ(f.Value("Check2"), 1);
  EXPECT_EQ(f.Value("Check1"), 1) << "sound playing is disabled";
}

TEST(ConfSound, ASoundWhoseFolderHasGoneIsReported) {
  Rig r;
  r.host.WriteIni("[csound]\nAllImageFiles=/gone/away/song.wav\nFlag1_All_Images= 1\nSOUNDOFF= 1\n");
  r.store.LoadSettings(r.s.SettingsDir);
  r.picture = "p.jpg";
  r.dialog.Open();
  VirtualForm& f = r.Dlg();
  EXPECT_EQ(r.host.messages.Texts(), (std::vector<std::string>{"Can not find Sound file: /gone/away/song.wav"}));
  EXPECT_TRUE(f.Text("Text1").empty());
  EXPECT_EQ(f.Value("Option1"), 1) << "the layout's choice stands: no stored sound to show";
  EXPECT_EQ(f.Value("Option2"), 0);
  EXPECT_EQ(f.Value("Check2"), 0);
  EXPECT_FALSE(f.Enabled("Command3"));
  EXPECT_EQ(f.Value("Check1"), 1) << "the disable box still shows the switch";
  f.Click("Command1");
  EXPECT_EQ(r.Csound().back(), "SOUNDOFF= 1") << "OK keeps sound playing disabled";
}

TEST(ConfSound, OkWithAnEmptyBoxWritesOnlyTheSwitch) {
  Rig r("Flag1_All_Images= 1\n");
  const std::string before = r.host.dir.Read("config/tovan.INI");
  r.dialog.Open();
  r.Dlg().Click("Check1");
  r.Dlg().Click("Command1");
  EXPECT_FALSE(r.dialog.IsOpen());
  EXPECT_EQ(r.host.dir.Read("config/tovan.INI"), before + "SOUNDOFF= 1\n");
  EXPECT_EQ(r.s.SoundOff, 1);
}

TEST(ConfSound, CancelWritesNothing) {
  Rig r;
  const std::string before = r.host.dir.Read("config/tovan.INI");
  r.host.browsing.home = r.sounds;
  r.dialog.Open();
  r.ChooseSound("rain.wav");
  r.Dlg().Click("Check1");
  r.Dlg().PressEscape();
  EXPECT_FALSE(r.dialog.IsOpen());
  EXPECT_EQ(r.host.dir.Read("config/tovan.INI"), before);
}

TEST(ConfSound, PlaySoundsAlsoWhileDisabledAndTheWindowsCloseStopsIt) {
  struct Case {
    const char* file;
    std::vector<std::string> commands;  // sequencer commands up to the play
    bool wave;
  } cases[] = {
      {"rain.wav", {"stop mdev_1", "close mdev_1", "stop mdev_2", "close mdev_2"}, true},
      {"tune.MID", {"stop mdev_1", "close mdev_1", "stop mdev_2", "close mdev_2", "open $F type sequencer alias mdev_1", "play mdev_1"}, false},
  };
  for (const Case& c : cases) {
    Rig r;
    r.s.SoundOff = 1;
    r.host.browsing.home = r.sounds;
    r.dialog.Open();
    r.ChooseSound(c.file);
    VirtualForm& f = r.Dlg();
    const std::string file = r.sounds + "/" + c.file;
    ASSERT_TRUE(f.Click("Command3")) << c.file;
    std::vector<std::string> want;
    for (std::string cmd : c.commands) {
      if (auto at = cmd.find("$F"); at != std::string::npos) cmd.replace(at, 2, file);
      want.push_back(cmd);
    }
    EXPECT_EQ(r.host.sound.commands, want) << c.file;
    if (c.wave) {
      ASSERT_FALSE(r.host.sound.waves.empty());
      EXPECT_EQ(r.host.sound.waves.back(), (std::pair{file, kSndAsync | kSndNoDefault | kSndNoStop})) << "played once";
    }
    EXPECT_EQ(r.s.SoundOff, 1) << "the switch is as it was";
    EXPECT_TRUE(f.Enabled("Command4")) << c.file;
    r.host.sound.commands.clear();
    r.host.sound.waves.clear();
    f.CloseByUser();
    EXPECT_FALSE(r.dialog.IsOpen());
    EXPECT_EQ(r.host.sound.waves, (std::vector<std::pair<std::string, int>>{{"", kSndAsync}})) << "closing stops it";
    EXPECT_EQ(r.host.sound.commands,
              (std::vector<std::string>{"stop mdev_1", "close mdev_1", "stop mdev_2", "close mdev_2"}));
    EXPECT_EQ(r.host.dir.Read("config/tovan.INI").find("SOUNDOFF"), std::string::npos) << "nothing written";
  }
}

TEST(ConfSound, PlayWithoutAnAudioDeviceSaysSoInTheWindow) {
  for (const char* name : {"rain.wav", "tune.MID"}) {
    Rig r;
    r.host.sound.noDevice = true;
    r.host.browsing.home = r.sounds;
    r.dialog.Open();
    r.ChooseSound(name);
    ASSERT_TRUE(r.Dlg().Click("Command3")) << name;
    EXPECT_EQ(r.host.messages.Texts(),
              std::vector<std::string>{"Can not play Sound file: " + r.sounds + "/" + name})
        << name;
    EXPECT_TRUE(r.dialog.IsOpen());
  }
  // With a device: nothing to say, also when the stops before the play find nothing.
  Rig r;
  r.host.browsing.home = r.sounds;
  r.dialog.Open();
  r.ChooseSound("tune.MID");
  r.Dlg().Click("Command3");
  r.Dlg().Click("Command3");
  EXPECT_TRUE(r.host.messages.Texts().empty());
}

TEST(ConfSound, StopStopsAndDisablesItself) {
  Rig r;
  r.host.browsing.home = r.sounds;
  r.dialog.Open();
  r.ChooseSound("rain.wav");
  VirtualForm& f = r.Dlg();
  f.Click("Command3");
  r.host.sound.waves.clear();
  f.Click("Command4");
  EXPECT_EQ(r.host.sound.waves, (std::vector<std::pair<std::string, int>>{{"", kSndAsync}}));
  EXPECT_FALSE(f.Enabled("Command4"));
  EXPECT_TRUE(r.dialog.IsOpen());
}

TEST(ConfSound, TypingASoundEnablesTheChoices) {
  Rig r("", "p.jpg");
  r.dialog.Open();
  VirtualForm& f = r.Dlg();
  ASSERT_FALSE(f.Enabled("Command3"));
  f.Type("Text1", r.wav);
  EXPECT_TRUE(f.Enabled("Command3"));
  EXPECT_TRUE(f.Enabled("Option1"));
  EXPECT_EQ(f.Value("Option1"), 1);
  f.Click("Command1");
  EXPECT_EQ(r.Csound(), (std::vector<std::string>{"SOUNDOFF= 0", "p.jpg=" + r.wav, "AllImageFiles=", "Flag1_p.jpg= 0"}));
}

// The windows as configuration mode wires them: the settings dialog opens the image
// folder dialog, which opens the sound and the wallpaper dialogs.
struct ConfigRun {
  ConfigRun() {
    pics = h.host.dir.path() + "pics";
    fs::create_directories(pics + "/Beach");
    h.host.dir.Write("pics/p.jpg", "image");
    h.host.imaging.Add(pics + "/p.jpg", 320, 240);
    h.host.dir.Write("sounds/rain.wav", "RIFF");
    h.host.browsing.home = h.host.dir.path() + "sounds";
    h.host.WriteIni("[tovan]\nDelayOption=8\nUseDemoImgs=-1\nImgDir=" + pics + "/\n");
    h.Create(dialogs, "/c");
    dialogs.Attach(h.host.platform, run, h.saver->store(), h.saver->dataFile());
    h.saver->Load();
  }
  VirtualForm* Dlg(const char* name) { return h.host.forms.Find(name); }
  std::string Stored(const std::string& key) {
    std::istringstream in(h.host.dir.Read("config/tovan.INI"));
    for (std::string line; std::getline(in, line);)
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "(none)";
  }
  SaverHarness h;
  RunState run;
  SaverDialogs dialogs;
  std::string pics;
};

TEST(FolderDialogsWired, AFolderClickedOnceThenBothOksStoreItWithTheDemoPicturesOff) {
  ConfigRun c;
  ASSERT_NE(c.Dlg("Options"), nullptr);
  c.Dlg("Options")->Click("Command3");
  VirtualForm* sel = c.Dlg("SelDir");
  ASSERT_NE(sel, nullptr);
  const auto items = sel->Items("Dir1");
  const auto beach = std::find_if(items.begin(), items.end(), [](const std::string& s) { return s.find("Beach") != std::string::npos; });
  ASSERT_NE(beach, items.end());
  sel->Choose("Dir1", int(beach - items.begin()));
  sel->Click("Command1");
  EXPECT_EQ(c.Dlg("SelDir"), nullptr);
  EXPECT_EQ(c.Dlg("Options")->Value("Check1"), 0) << "the hidden box is unticked";
  c.Dlg("Options")->Click("OK_button");
  EXPECT_EQ(c.Stored("ImgDir"), c.pics + "/Beach/");
  EXPECT_EQ(c.Stored("UseDemoImgs"), " 0");
  EXPECT_TRUE(c.h.saver->Finished());
}

TEST(FolderDialogsWired, TheSoundAndWallpaperDialogsSeeThePictureAndKeepTheProgramRunning) {
  ConfigRun c;
  c.Dlg("Options")->Click("Command3");
  VirtualForm* sel = c.Dlg("SelDir");
  ASSERT_NE(sel, nullptr);
  sel->Choose("File1", 0);
  sel->Click("Command4");
  VirtualForm* sound = c.Dlg("ConfSound");
  ASSERT_NE(sound, nullptr);
  EXPECT_FALSE(sound->Visible("Label1"));
  EXPECT_EQ(c.dialogs.sound()->ImageKey(), "p.jpg");
  EXPECT_FALSE(sound->Picture("Image1").empty()) << "the thumbnail copied";
  sel->Click("Command5");
  EXPECT_NE(c.Dlg("SetWP"), nullptr);
  EXPECT_EQ(c.dialogs.imageFolder()->SelectedFile(), c.pics + "/p.jpg");
  c.Dlg("Options")->Click("Cancel_button");
  c.Dlg("SelDir")->Click("Command2");
  EXPECT_FALSE(c.h.saver->Finished()) << "the sound and wallpaper windows still run";
  // A sound for all pictures, as the next run reads it.
  sound->Choose("File1", 0);
  sound->Click("Option2");
  sound->Click("Command1");
  EXPECT_EQ(c.Stored("AllImageFiles"), c.h.host.dir.path() + "sounds/rain.wav");
  c.dialogs.wallpaper()->Close();
  EXPECT_TRUE(c.h.saver->Finished());
}

TEST(FolderDialogsWired, TheProgramsEndClosesThemAll) {
  ConfigRun c;
  c.Dlg("Options")->Click("Command3");
  c.Dlg("SelDir")->Click("Command4");
  ASSERT_NE(c.Dlg("ConfSound"), nullptr);
  c.h.saver->Terminate();
  c.h.RunUntilFinished(10'000);
  EXPECT_EQ(c.Dlg("SelDir"), nullptr);
  EXPECT_EQ(c.Dlg("ConfSound"), nullptr);
  EXPECT_EQ(c.Dlg("Options"), nullptr);
}

}  // namespace
}  // namespace bf::test
