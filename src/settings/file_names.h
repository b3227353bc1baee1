// The files the program keeps in the settings folder, named once. Names there are
// found without regard to case (a tovan.ini written by hand is the same file).
#pragma once

namespace bf {

inline constexpr const char* kSettingsFile = "tovan.INI";
inline constexpr const char* kDataFile = "tovan.dat";
// The settings dialog's copies, which let its Cancel undo what Test wrote.
inline constexpr const char* kSettingsBackup = "tovanini.tmp";
inline constexpr const char* kDataBackup = "tovandat.tmp";
inline constexpr const char* kWallpaperFile = "tovan_w.bmp";
// The wallpaper placement keys, where the desktop stand-in reads them.
inline constexpr const char* kSystemIni = "win.ini";

// Every file the program replaces by writing: what killed writes may leave behind.
inline constexpr const char* kWrittenFiles[] = {kSettingsFile, kDataFile, kSettingsBackup,
                                                kDataBackup, kSystemIni};

}  // namespace bf
