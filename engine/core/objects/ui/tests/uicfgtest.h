// Fixture of the UI configuration tests: a fresh folder with an engine folder that holds
// the real compiler, a fake command table behind the UI services, and small writers of
// compiled files for the malformed cases.
#pragma once

#include "testsupport/files.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "objects/ui/uicfg_internal.h"
#include "os/folders.h"
#include "os/journal.h"
#include "os/menu.h"
#include "os/process.h"
#include "vx/cfg.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "testsupport/temp_folders.h"

namespace uitest {

// What the fake remembers of one command. The properties are indexed by property number, 0 to 19,
// and slot 2 holds the message id of the label.
struct Command {
    int32_t props[20] = {};
    int32_t state = 1;   // 1 enabled, 2 checked, 4 hidden
    bool hasAccel = false;
    int32_t key = 0, modifiers = 0;
};

// The command table as the UI modules see it, with a log of what they asked of it.
struct FakeCommands {
    // Filled on demand: indexing an unknown id creates an enabled command without accelerator,
    // while the reading services use find and create nothing.
    std::map<int32_t, Command> commands;
    // One line for each changing call, in call order, such as "accel 1025 2 78" for id, modifiers
    // and key. Reading services leave no line.
    std::vector<std::string> calls;
    std::vector<std::string> mru;
    // Keyed by section and key joined with a slash, as FSetting builds it.
    std::map<std::string, int32_t> settings;
    std::string configured, engine;
    int32_t nextLabel = 0;

    Command& Get(int32_t id) { return commands[id]; }
    // Gives the command a label (a run-time message) and the given state.
    void Label(int32_t id, const std::string& text, int32_t state = 1) {
        // Labels get message ids 0xF010, 0xF011 and so on, so a new label does not overwrite the
        // text of an earlier one in the same test.
        MSGID m = MSGID(0xF010 + nextLabel++);
        MSG_ReplaceString(m, text.c_str());
        commands[id].props[2] = m;
        commands[id].state = state;
    }
};
// The way from the free service functions to the running test's fake. It is set between SetUp and
// TearDown and null otherwise, and the functions use it without a check.
inline FakeCommands* g_fake = nullptr;

inline int32_t FAddExternal(int32_t id, int32_t) {
    g_fake->calls.push_back("external " + std::to_string(id));
    // Indexing alone is enough to make the command exist, with its default values.
    g_fake->commands[id];
    return 0;
}
inline int32_t FSetProperty(int32_t id, int32_t p, VXLPARAM v) {
    g_fake->calls.push_back("property " + std::to_string(id) + " " + std::to_string(p));
    // A property number outside 0 to 19 is still logged but not stored. The value is narrowed to
    // 32 bits.
    if (p >= 0 && p < 20) g_fake->commands[id].props[p] = int32_t(v);
    return 0;
}
// An unknown command or a number outside the array reads as 0, the same as a property never set.
inline VXLPARAM FGetProperty(int32_t id, int32_t p) {
    auto it = g_fake->commands.find(id);
    return it == g_fake->commands.end() || p < 0 || p >= 20 ? 0 : it->second.props[p];
}
// Takes the modifiers before the key, while FGetAccel hands out the key first. Mind the order when
// adding calls.
inline int32_t FSetAccel(int32_t id, int32_t m, int32_t k) {
    g_fake->calls.push_back("accel " + std::to_string(id) + " " + std::to_string(m) + " " + std::to_string(k));
    Command& c = g_fake->commands[id];
    c.hasAccel = true;
    c.modifiers = m;
    c.key = k;
    return 0;
}
inline int32_t FRemoveAccel(int32_t id) {
    g_fake->calls.push_back("noaccel " + std::to_string(id));
    // Key and modifiers stay in the record; FGetAccel goes by the flag and no longer reports them.
    g_fake->commands[id].hasAccel = false;
    return 0;
}
// Returns 1 when an accelerator was found; otherwise returns 0 and leaves both outputs as they
// were.
inline int32_t FGetAccel(int32_t* k, int32_t* m, int32_t id) {
    auto it = g_fake->commands.find(id);
    if (it == g_fake->commands.end() || !it->second.hasAccel) return 0;
    *k = it->second.key;
    *m = it->second.modifiers;
    return 1;
}
inline int32_t FApiOverride(int32_t id, int32_t what, int32_t on) {
    g_fake->calls.push_back("api " + std::to_string(id) + " " + std::to_string(what) + " " + std::to_string(on));
    return 0;
}
// A command the table does not know counts as enabled, so a test needs entries just for the states
// it cares about.
inline int32_t FState(int32_t id) {
    auto it = g_fake->commands.find(id);
    return it == g_fake->commands.end() ? 1 : it->second.state;
}
inline int32_t FCheck(VXLPARAM, VXLPARAM, int32_t id, int32_t) { return FState(id); }
inline int32_t FTest(OBJ_Object*, int32_t id, int32_t) { return FState(id); }
inline int32_t FDetail(OBJ_Object*) { return 0; }
inline int32_t FMruCount() { return int32_t(g_fake->mru.size()); }
// Gives -1 for an index outside the list; a name too long for the buffer is cut and terminated.
inline int32_t FMruName(int32_t i, char* buf, int32_t size) {
    if (i < 0 || size_t(i) >= g_fake->mru.size()) return -1;
    snprintf(buf, size_t(size), "%s", g_fake->mru[size_t(i)].c_str());
    return 0;
}
inline int32_t FSetting(const char* section, const char* key, int32_t def) {
    auto it = g_fake->settings.find(std::string(section) + "/" + key);
    return it == g_fake->settings.end() ? def : it->second;
}
inline int32_t FDock(int32_t, int32_t def) { return def; }
// Makes a different place for each key, so a mix-up shows: key 3 gives 30, 60.
inline void FDockLoc(int32_t key, int32_t* x, int32_t* y) {
    *x = 10 * key;
    *y = 20 * key;
}
inline std::string FConfigured() { return g_fake->configured; }
inline std::string FEngine() { return g_fake->engine; }

using vxtest::ReadAll;
using vxtest::WriteAll;

class UiConfig : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = vxtest::MakeTempDir("ui-");
        ASSERT_FALSE(dir_.empty());
        std::filesystem::create_directories(dir_ + "/engine");
        std::filesystem::create_directories(dir_ + "/conf");
        // The engine starts the compiler from its folder: the real one, linked in.
        std::filesystem::create_symlink(std::string(VX_ENGINE_DIR) + "/cfgforge", dir_ + "/engine/cfgforge");
        MSG_InitStringSubsystem();
        // A path so far, with no file behind it; a test that needs the file compiles or writes it.
        fake_.configured = dir_ + "/conf/my.cfg";
        fake_.engine = dir_ + "/engine";
        // Has to come before the services are installed, because they dereference this pointer.
        g_fake = &fake_;
        vx::ui::UiConfigServices s{};
        s.addExternalCommand = FAddExternal;
        s.setCommandProperty = FSetProperty;
        s.getCommandProperty = FGetProperty;
        s.setAccelerator = FSetAccel;
        s.removeAccelerator = FRemoveAccel;
        s.getAccelerator = FGetAccel;
        s.apiOverride = FApiOverride;
        s.checkEnabling = FCheck;
        s.testCommand = FTest;
        s.isDetailFormat = FDetail;
        s.mruCount = FMruCount;
        s.mruName = FMruName;
        s.settingInt = FSetting;
        s.dockSide = FDock;
        s.dockLocation = FDockLoc;
        s.configuredPath = FConfigured;
        s.engineFolder = FEngine;
        vx::ui::SetUiConfigServices(s, &saved_);
        Reset();
        os::journal::Clear();
    }
    void TearDown() override {
        // The order matters: the UI state goes while the fake services still answer, then the old
        // services return, and the pointer they no longer need is cleared last.
        Reset();
        vx::ui::SetUiConfigServices(saved_);
        g_fake = nullptr;
        // With an error code, a failing removal throws no exception out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Brings the UI modules back to their state before a first read, so tests also call it between
    // two reads. Files on disk and the fake command table are left as they are.
    static void Reset() {
        if (os::menu::HMENU m = os::menu::SetFrameMenu(0)) os::menu::DestroyMenu(m);
        CFG_DestroyUIConfig();
        vx::ui::ResetResourceSlots();
        vx::ui::ResetSwitches();
        vx::ui::ResetNames();
        vx::ui::ResetMenuIds();
        vx::ui::SetButtonSizeOverride(0);
    }
    // Runs the real compiler on a source text; its exit status.
    int Compile(const std::string& source, const std::string& src, const std::string& cfg) {
        // The source stays on disk afterwards. A test that wants a compiled file without a source
        // beside it must therefore pass a source path of another name.
        WriteAll(src, source);
        os::process::StartInfo info;
        info.program = std::string(VX_ENGINE_DIR) + "/cfgforge";
        info.args = {"-s" + src, "-c" + cfg};
        info.stdoutFile = dir_ + "/cfgforge.out";
        return os::process::Run(info, 10000);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    FakeCommands fake_;
    vx::ui::UiConfigServices saved_{};
};

// Compiled-file bytes by hand, for the damaged ones.
struct Bytes {
    // The header that the damaged files begin with. The literal is split before C because C is a
    // hex digit and would be taken into the escape; the length 7 is given explicitly.
    std::string b{"\x7C\x3E\x24\x24\x27" "C\x01", 7};
    // A section opens with its number as the tag and type 0, with no value behind it.
    Bytes& Open(int section) { return Tag(section, 0); }
    Bytes& Tag(int tag, int type) {
        b += char(tag);
        b += char(type);
        return *this;
    }
    // Type 2 with the low byte first: Short(23, 1) appends 17 02 01 00 in hex.
    Bytes& Short(int tag, uint16_t v) {
        Tag(tag, 2);
        b += char(v & 0xFF);
        b += char(v >> 8);
        return *this;
    }
    // The type byte is the negated length, so "abc" is written with FD, and no terminator follows.
    // An empty text gives type 0, the same two bytes as Open.
    Bytes& Text(int tag, const std::string& t) {
        b += char(tag);
        b += char(-int(t.size()));
        b += t;
        return *this;
    }
};

} // namespace uitest
