// Fixture of the settings tests: a fresh folder for the engine, Windows and application
// data folders, a settings file in it, and configparser as the peer that reads it.
#pragma once

#include "testsupport/files.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

#include "objects/settings/cfg_internal.h"
#include "objects/settings/cfg_parsed.h"
#include "os/folders.h"
#include "testsupport/temp_folders.h"
#include "os/profile.h"
#include "vx/cfg.h"
#include "vx/islini.h"
#include "vx/msg.h"

namespace cfgtest {

using vxtest::ReadAll;
using vxtest::WriteAll;

// The path is the one RunPeer starts, so a false here means every peer call would fail.
inline bool HavePython() {
    return access("/usr/bin/python3", X_OK) == 0;
}

// Undoes the peer's backslash escapes in one pass: t, n and r become control characters and any
// other escaped character stands for itself, so two backslashes give one. A lone backslash at the
// end is kept.
inline std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// What configparser sees: section -> key (lower case) -> value.
using Seen = std::map<std::string, std::map<std::string, std::string>>;

// Returns the wait status from pclose, not the exit code: 0 is success, while an exit code of 1
// arrives as 256; -1 also covers a failed popen. The file name sits between single quotes, so it
// must contain none.
inline int RunPeer(const std::string& command, const std::string& file,
                   std::string* out = nullptr) {
    std::string cmd = std::string("/usr/bin/python3 '") + VX_CORE_TESTSUPPORT_DIR "/cfg_peer.py' " +
                      command + " '" + file + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int rc = pclose(p);
    if (out) *out = text;
    return rc;
}

inline Seen Peer(const std::string& file) {
    std::string text;
    Seen seen;
    if (RunPeer("dump", file, &text) != 0) {
        ADD_FAILURE() << "configparser could not read " << file;
        return seen;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        size_t i = 0;
        // Splits at raw tabs first and unescapes each field afterwards, so an escaped tab inside a
        // value cannot split it. A line ending in a tab yields an empty last field, which keeps a
        // key with an empty value at four fields.
        while (true) {
            size_t t = line.find('\t', i);
            f.push_back(
                Unescape(line.substr(i, t == std::string::npos ? std::string::npos : t - i)));
            if (t == std::string::npos) break;
            i = t + 1;
        }
        // The bare index creates the entry, so a section without keys still appears.
        if (f[0] == "S" && f.size() == 2) seen[f[1]];
        if (f[0] == "K" && f.size() == 4) seen[f[1]][f[2]] = f[3];
    }
    return seen;
}

// A section that is absent and one without keys both give an empty set.
inline std::set<std::string> Keys(const Seen& seen, const std::string& section) {
    std::set<std::string> keys;
    auto it = seen.find(section);
    if (it != seen.end())
        for (const auto& kv : it->second)
            keys.insert(kv.first);
    return keys;
}

class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        // On failure the assertion leaves SetUp at once; gtest still calls TearDown, where Release
        // copes with an empty folder name.
        ASSERT_TRUE(folders_.Make("cfg-"));
        dir_ = folders_.dir();
        MSG_InitStringSubsystem();
        CFG_CloseLib();
        ini_ = dir_ + "/settings.ini";
        vx::cfg::ChooseSettingsFile(ini_);
    }
    void TearDown() override {
        CFG_CloseLib();
        CFG_ClearAllChanges();
        vx::cfg::ChooseSettingsFile("");
        // Last, because it deletes the folder that holds the settings file.
        folders_.Release();
    }
    // Starts the settings file with these bytes.
    void Seed(const std::string& text) {
        WriteAll(ini_, text);
        CFG_FreeIniCache();
        vx::cfg::ResetSettingsFile();
    }

    vxtest::TempFolders folders_;
    std::string dir_, ini_;
};

} // namespace cfgtest
