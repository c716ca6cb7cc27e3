// The folders the engine runs against, from one small configuration.
//
// Defaults: the engine folder is the folder of this library; the application data folder
// is $XDG_CONFIG_HOME when absolute (else ~/.config, ~ being $HOME when absolute, else the
// user database's home; with no home at all ".config" in UserTemp()); the "Windows" folder
// is "windows" inside it and
// holds the system profile win.ini; the temporary folder is $TMPDIR (else /tmp).
// The file "os.ini" in the engine folder (or the file $VX_OS_CONFIG names) may set
// [Folders] Engine=, Windows=, AppData=, Temp= and [Drives] C=/some/path ...
// Environment overrides win over both: VX_ENGINE_DIR, VX_WINDOWS_DIR, VX_APPDATA_DIR, TMPDIR.
#pragma once

#include <string>
#include "os/export.h"

OS_API_BEGIN
namespace os::folders {

std::string Engine();
std::string Windows();
std::string AppData();
std::string Temp();
// The user's own temporary folder, where nobody else can put a name: the temporary folder
// when it is the user's and no one else may write it, else $XDG_RUNTIME_DIR when it is
// the user's alone, else "vx-<uid>" in the temporary folder, made once with mode 0700.
// Empty when none of these can be had. Files of fixed names go here.
std::string UserTemp();
// The system profile: win.ini in the Windows folder.
std::string SystemProfile();
// Makes a folder in the application data folder, with the folders missing above it; when the
// application data folder is the default one, only while the home it lies in ($HOME, or the
// folder holding $XDG_CONFIG_HOME) exists: a missing home is never made. True when the folder
// is there.
bool MakeUserFolder(const std::string& dir);
// Whether the application data folder is the default one and its home is not there (or
// there is no home: HOME unset or relative).
bool UserHomeMissing();

// Path of a drive letter's root ('C' -> "/..."), empty when the drive is not mapped.
// Unmapped drives map to "/" so that absolute names found in files still resolve.
std::string Drive(char letter);

// Set a folder for this process (tests); an empty value restores the configured one.
void SetEngine(const std::string& dir);
void SetWindows(const std::string& dir);
void SetAppData(const std::string& dir);
void SetTemp(const std::string& dir);
void SetDrive(char letter, const std::string& dir);
// The configuration file read: $VX_OS_CONFIG, else "os.ini" in the engine folder.
std::string ConfigFile();
// Forget everything read, so the next call reads the configuration again.
void Reload();

} // namespace os::folders
OS_API_END
