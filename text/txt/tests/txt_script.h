// A scripted formatted-text library bound under its id for a test's life: what the readers
// append is collected, a pause can be raised after any append, and the delay object's
// calls are kept so that the test can resume or close the reader.
#pragma once

#include "txt_test_util.h"
#include "txtframe.h"

#include "os/module.h"
#include "platform/imh_internal.h"

#include <dlfcn.h>

namespace txttest {

struct Script {
    int delayAfter = -1;  // the append that raises a pause (0-based), -1 none
    int appends = 0, emptyAppends = 0, resetActive = 0, setActive = 0;
    std::vector<int32_t> ids;
    std::vector<Token> tokens;  // every token appended, its text copied
    std::string text;      // the 8-bit runs
    std::string wideText;  // the 16-bit runs, a unit outside ASCII as '?'
    txt::NextBatchFn next = nullptr;
    txt::CloseFn close = nullptr;
    void* state = nullptr;
    bool pausedNow = false;
    uint32_t format = txt::kFormatAscii;
    int32_t shaping = 0;  // whether the layout shapes 16-bit runs
};
inline Script g;
inline char g_source, g_delay;

extern "C" inline int32_t ScriptAppend(void*, const EtxToken* t, int32_t n) {
    if (!t) {
        ++g.emptyAppends;
        return 0;
    }
    g.pausedNow = g.appends++ == g.delayAfter;
    for (int32_t i = 0; i < n; ++i) {
        g.ids.push_back(t[i].id);
        Token k{t[i].id, {}, t[i].length, t[i].number};
        if (t[i].text && t[i].length > 0)
            k.text.assign(static_cast<const char*>(t[i].text), size_t(t[i].length) * (t[i].id == ETX_TOKEN_UNICODE ? 2 : 1));
        g.tokens.push_back(k);
        if (t[i].id == ETX_TOKEN_TEXT) g.text.append(static_cast<const char*>(t[i].text), size_t(t[i].length));
        if (t[i].id == ETX_TOKEN_UNICODE)
            for (int32_t k = 0; k < t[i].length; ++k) {
                const auto* u = static_cast<const uint8_t*>(t[i].text) + 2 * k;
                g.wideText += u[1] == 0 && u[0] < 0x80 ? char(u[0]) : '?';
            }
    }
    return 0;
}
extern "C" inline void* ScriptQueryDelay(void*) { return g.pausedNow ? &g_delay : nullptr; }
extern "C" inline void ScriptCreateDelay(void* next, void* close, void* state, void*, void*) {
    g.next = reinterpret_cast<txt::NextBatchFn>(next);
    g.close = reinterpret_cast<txt::CloseFn>(close);
    g.state = state;
}
extern "C" inline void ScriptSet(void*) { ++g.setActive; }
extern "C" inline void ScriptReset(void*) { ++g.resetActive; }
extern "C" inline int32_t ScriptFormat(void*) { return int32_t(g.format); }
extern "C" inline int32_t ScriptShaping() { return g.shaping; }

// The control-word table stays the real library's.
inline void* Lookup() {
    static void* etx = dlopen(VX_ENGINE_DIR "/VX2_etx.so", RTLD_NOW);
    return etx ? dlsym(etx, "iETX_TokenLookupInfoByName") : nullptr;
}

class ScriptedEtx : public Folder {
protected:
    void SetUp() override {
        Folder::SetUp();
        g = Script{};
        const char* name = "VX_etx_script.dll";
        for (auto& [entry, fn] : std::vector<std::pair<const char*, void*>>{
                 {"iETX_SrcAppendTokens", reinterpret_cast<void*>(&ScriptAppend)},
                 {"iETX_SrcQueryDelay", reinterpret_cast<void*>(&ScriptQueryDelay)},
                 {"iETX_SrcCreateDelayObjB", reinterpret_cast<void*>(&ScriptCreateDelay)},
                 {"iETX_SrcSetDelayActive", reinterpret_cast<void*>(&ScriptSet)},
                 {"iETX_SrcResetDelayActive", reinterpret_cast<void*>(&ScriptReset)},
                 {"iETX_SrcQuerySourceFormat", reinterpret_cast<void*>(&ScriptFormat)},
                 {"iETX_FontQueryUniscribeEnabled", reinterpret_cast<void*>(&ScriptShaping)},
                 {"iETX_TokenLookupInfoByName", Lookup()}})
            os::module::SetSystemEntry(name, entry, fn);
        os::module::SetSystemModule(name, true);
        module_ = os::module::LoadLibrary(name);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(11, module_);
    }
    void TearDown() override {
        vx::imh::ClearTable();
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule("VX_etx_script.dll", false);
        Folder::TearDown();
    }
    os::Handle module_ = 0;
};

}  // namespace txttest
