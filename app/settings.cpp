// The settings file "rastertovane.ini": read from the per-user folder, with the program
// folder's file (read-only once installed) as the defaults; written to the per-user folder.
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "app.h"
#include "os/profile.h"
#include "os/safefile.h"

namespace rt {

namespace fs = std::filesystem;

namespace {
constexpr const char* kMissing = "\x01missing\x01";

// The user's value, else the program folder's, else "".
std::string Read(const std::string& section, const std::string& key) {
    std::string v = os::profile::GetString(SettingsFilePath(), section, key, kMissing);
    if (v == kMissing) v = os::profile::GetString(ProgramSettingsFilePath(), section, key, "");
    if (v.size() > 254) v.resize(254);
    return v;
}

void ReadBool(const std::string& key, bool* out) {
    // Only the exact word counts; anything else leaves the switch as it was.
    if (Read("Batch", key) == "True") *out = true;
}

// Moves "ostovane.ini" to the new name: the user's own, else the program folder's (copied
// into the per-user folder when the program folder cannot be written).
void MoveOldFile() {
    std::error_code ec;
    const std::string user = SettingsFilePath();
    if (fs::exists(user, ec) || fs::exists(ProgramSettingsFilePath(), ec)) return;
    const std::string userOld = UserFolder() + "/ostovane.ini", progOld = ProgramFolder() + "/ostovane.ini";
    fs::create_directories(UserFolder(), ec);
    if (fs::exists(userOld, ec)) {
        try {
            os::forms::MoveFile(userOld, user);
        } catch (const os::forms::Error&) {
        }
        return;
    }
    if (!fs::exists(progOld, ec)) return;
    try {
        os::forms::MoveFile(progOld, ProgramSettingsFilePath());
    } catch (const os::forms::Error&) {
        // Whole or not at all: a copy cut short would be read as the user's settings.
        os::safefile::CopyWhole(progOld, user, os::safefile::kKeepExisting);
    }
}

std::string FormatWidth(double w) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, w);
    return std::string(buf, r.ptr);
}
} // namespace

std::string SettingsFilePath() { return UserFolder() + "/rastertovane.ini"; }
std::string ProgramSettingsFilePath() { return ProgramFolder() + "/rastertovane.ini"; }

void ReadSettingsFile(Settings* s) {
    MoveOldFile();
    std::error_code ec;
    if (!fs::exists(SettingsFilePath(), ec) && !fs::exists(ProgramSettingsFilePath(), ec)) return;
    try {
        s->SourceDir = Read("Batch", "SourceDir");
        s->DestDir = Read("Batch", "DestDir");
        s->SymbolsDir = Read("Symbols", "Directory");
        if (const std::string r = Read("Batch", "Rotation"); !r.empty()) {
            int v = 0;
            const auto [p, e] = std::from_chars(r.data(), r.data() + r.size(), v);
            if (e != std::errc() || p != r.data() + r.size() || v < -32768 || v > 32767)
                os::forms::Raise(13, "Type mismatch", "ReadSettingsFile");
            s->Rotation = int16_t(v);
        }
        ReadBool("CropImage", &s->CropImage);
        ReadBool("DeskewImage", &s->DeskewImage);
        ReadBool("DespeckleImage", &s->DespeckleImage);
        ReadBool("ManualDespeckle", &s->ManualDespeckle);
        ReadBool("ManualCrop", &s->ManualCrop);
        ReadBool("ContinueBatch", &s->ContinueBatch);
        // Written and read with '.', whatever the user's number format.
        if (const std::string w = Read("Tools", "Width"); !w.empty()) {
            double v = 0;
            const auto [p, e] = std::from_chars(w.data(), w.data() + w.size(), v);
            if (e == std::errc() && p == w.data() + w.size()) s->ToolWidth = v;
        }
    } catch (const os::forms::Error& e) {
        os::forms::MsgBox("Warning, invalid value in the ini file\n" + e.description, os::forms::vbExclamation);
    }
}

void SaveBatchSettings(const Settings& s) {
    const std::string f = SettingsFilePath();
    auto b = [](bool v) { return std::string(v ? "True" : "False"); };
    WriteIni(f, "Batch", "SourceDir", s.SourceDir);
    WriteIni(f, "Batch", "DestDir", s.DestDir);
    WriteIni(f, "Batch", "DeskewImage", b(s.DeskewImage));
    WriteIni(f, "Batch", "DespeckleImage", b(s.DespeckleImage));
    WriteIni(f, "Batch", "ManualDespeckle", b(s.ManualDespeckle));
    WriteIni(f, "Batch", "CropImage", b(s.CropImage));
    WriteIni(f, "Batch", "ManualCrop", b(s.ManualCrop));
    WriteIni(f, "Batch", "ContinueBatch", b(s.ContinueBatch));
    WriteIni(f, "Batch", "Rotation", std::to_string(s.Rotation));
    WriteIni(f, "Symbols", "Directory", s.SymbolsDir);
}

void SaveToolWidth(double width) { WriteIni(SettingsFilePath(), "Tools", "Width", FormatWidth(width)); }

} // namespace rt
