// Settings files of any content read by the view, print, HPGL and pen, tool, text, dash,
// interface, watermark, measurement, 3D, COLD, page size and API categories, the same file
// loaded as a pen file, then everything freed.
#include <strings.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "objects/settings/cfg_neighbours.h"
#include "os/folders.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "testsupport/temp_folders.h"

namespace {

// Feeds one input through the settings layer as image.ini in a folder of this process, then reads
// it through a list of categories and once more as a pen file. Setup runs its body on the first
// call only: it points the folders at that directory, picks the file and installs stand-alone dash
// and font remap tables through vx::later::Set. Those callbacks hold checks of their own and trap
// on a broken record, so a reader's mistake shows while its table is filled or destroyed. Each run
// ends by closing the library and clearing changes, since the process goes on to the next input.
std::string g_dir, g_file;

using Remaps = std::vector<CFG_FontRemap>;

void Setup() {
    // A set g_file marks the setup as done; it is filled only after the directory is known to
    // exist.
    if (!g_file.empty()) return;
    g_dir = vxtest::MakeProcessTempDir("vx-categories-fuzz-");
    if (g_dir.empty()) abort();
    os::folders::SetAppData(g_dir);
    os::folders::SetWindows(g_dir);
    os::folders::SetEngine(g_dir);
    g_file = g_dir + "/image.ini";
    MSG_InitStringSubsystem();
    vx::cfg::ChooseSettingsFile(g_file);
    vx::later::Elements n{};
    n.createDash = [] { return new CFG_DashRecord{}; };
    n.copyDash = [](const CFG_DashRecord* r) { return new CFG_DashRecord(*r); };
    // Needs a non-null table, as the walk to the tail reads t->next at once. The record itself is
    // linked in, not a copy, so destroyDashTable later deletes it with the rest.
    n.appendDash = [](CFG_DashRecord* t, CFG_DashRecord* r) {
        while (t->next) t = t->next;
        // Ids follow the tail: after a last record with id 7 the new one gets 8.
        r->id = t->id + 1;
        r->next = nullptr;
        t->next = r;
    };
    n.dashByName = [](CFG_DashRecord* t, const char* name) -> CFG_DashRecord* {
        for (; t; t = t->next)
            if (strcasecmp(t->name, name) == 0) return t;
        return nullptr;
    };
    n.destroyDashTable = [](CFG_DashRecord* t) {
        while (t) {
            CFG_DashRecord* next = t->next;
            // Checked before the delete, while the record can still be read; a count of 40 passes
            // and 41 traps.
            if (t->count > 40) __builtin_trap();
            delete t;
            t = next;
        }
    };
    vx::later::Set(n);
    vx::later::Fonts f{};
    f.remapCreate = []() -> void* { return new Remaps; };
    f.remapCopy = [](void* to, const void* from) { *static_cast<Remaps*>(to) = *static_cast<const Remaps*>(from); };
    f.remapClear = [](void* t) { static_cast<Remaps*>(t)->clear(); };
    f.remapDefine = [](void* t, const CFG_FontRemap* e) {
        // Both names must hold a NUL within their own arrays, or a later string read would run on
        // into the next field.
        if (!memchr(e->foreign, 0, sizeof e->foreign) || !memchr(e->system, 0, sizeof e->system)) __builtin_trap();
        static_cast<Remaps*>(t)->push_back(*e);
    };
    f.remapQuery = [](const void* t, int32_t i) -> const CFG_FontRemap* {
        auto* r = static_cast<const Remaps*>(t);
        // An index outside 0 to size - 1 gives null, so a caller can count upwards until the table
        // ends.
        return i >= 0 && i < (int32_t)r->size() ? &(*r)[i] : nullptr;
    };
    f.remapDestroy = [](void* t) { delete static_cast<Remaps*>(t); };
    vx::later::Set(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    // Opening with "wb" empties the file, so a short input keeps no tail of a longer one before
    // it.
    FILE* f = fopen(g_file.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    // The path is the same in every run, so anything held from the former content has to go before
    // the categories are read.
    CFG_FreeIniCache();
    vx::cfg::ResetSettingsFile();
    for (uint32_t c : {CFG_VIEW, CFG_INITIAL_WINDOW, CFG_PRINT, CFG_FAX, CFG_SCAN, CFG_DEVICE_MODE, CFG_HPGL,
                       CFG_TOOL, CFG_ASCII_TEXT, CFG_FORMATTED_TEXT, CFG_TEXT_SEARCH, CFG_DGN_FONTS,
                       CFG_DASHED_LINES, CFG_UI_PREFERENCES, CFG_UTILITIES, CFG_COLOR_PALETTE, CFG_WATERMARK,
                       CFG_MEASUREMENT_WINDOW, CFG_3D, CFG_COLD, CFG_PAGE_SIZES, CFG_API})
        CFG_GetDefaults(c, 1);
    FLR_FileSpec spec{};
    snprintf(spec.name, sizeof spec.name, "image.ini");
    snprintf(spec.folder, sizeof spec.folder, "%s", g_dir.c_str());
    CFG_LoadPenSettings(&spec);
    auto* sizes = static_cast<CFG_PageSizes*>(CFG_GetDefaults(CFG_PAGE_SIZES, 0));
    if (sizes && sizes->list) CFG_EnumeratePageSizes(sizes->list, [](int32_t, CFG_PageSizeEntry*, VXLPARAM) { return 0; }, 0);
    CFG_PRINT_GetBandPassCount();
    CFG_CloseLib();
    CFG_ClearAllChanges();
    return 0;
}
