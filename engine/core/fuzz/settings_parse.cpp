// Settings files of any content: the parsed copy, its lookups and key lists, and every
// reader of the System, Session, Locale, File and recently used categories.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "objects/settings/cfg_internal.h"
#include "objects/settings/cfg_parsed.h"
#include "os/folders.h"
#include "vx/cfg.h"
#include "vx/islini.h"
#include "vx/msg.h"
#include "testsupport/temp_folders.h"

namespace {

// Runs settings text of any content along two routes. The bytes are first parsed in memory, and
// the sections and keys found there are looked up again; then they are written to image.ini in a
// folder of this process and read through the category, recent file, pen, rectangle, margin and
// page size readers. Setup picks that file once, and each run rewrites it and resets the cached
// state before reading.
std::string g_file;

void Setup() {
    if (!g_file.empty()) return;
    std::string dir = vxtest::MakeProcessTempDir("vx-settings-fuzz-");
    if (dir.empty()) abort();
    os::folders::SetAppData(dir);
    os::folders::SetWindows(dir);
    g_file = dir + "/image.ini";
    MSG_InitStringSubsystem();
    vx::cfg::ChooseSettingsFile(g_file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    const char* text = reinterpret_cast<const char*>(data);
    vx::cfg::IniCopy copy;
    // The length goes along because the fuzzer's data has no terminating NUL.
    copy.Parse(text, size);
    // Kept small, so that a section with many or long keys has more names than fit in 64 bytes.
    char keys[64];
    for (const vx::cfg::IniSection& s : copy.sections) {
        vx::cfg::SectionKeyList(&s, keys, sizeof keys);
        // Each lookup uses names the parser itself produced, duplicates and empty ones included.
        for (const vx::cfg::IniEntry& e : s.entries)
            copy.Find(s.name.c_str(), e.key.c_str());
    }

    FILE* f = fopen(g_file.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    CFG_FreeIniCache();
    vx::cfg::ResetSettingsFile();
    for (uint32_t c : {CFG_SYSTEM, CFG_SESSION, CFG_LOCALE, CFG_FILE})
        CFG_GetDefaults(c, 1);
    CFG_FileEntry e{};
    for (int16_t i = 0; i < 10; ++i)
        ISLINI_GetMRUFilename(i, &e);
    CFG_PenEntry pen{};
    CFG_ReadIniPenEntry(vx::cfg::ID_SYSTEM, "Pen 1", nullptr, &pen, nullptr);
    int32_t rect[4] = {0, 0, 0, 0};
    CFG_ReadIniRect(vx::cfg::ID_SYSTEM, vx::cfg::ID_VIEW_MODE, rect, rect, nullptr);
    CFG_Margins m{};
    CFG_ReadIniMargins(vx::cfg::ID_SYSTEM, vx::cfg::ID_OPT_MODE, &m, nullptr);
    CFG_NamedPageSize ps{};
    CFG_ReadIniPageSizeNamed(vx::cfg::ID_SYSTEM, "Letter", &ps, nullptr);
    // Sixteen bytes are soon filled by the tags of a section, which exercises the limit passed
    // with the buffer.
    char buf[16];
    CFG_GetSectionTags(vx::cfg::ID_SYSTEM, buf, sizeof buf, nullptr);
    CFG_RefreshIniValues(CFG_PRINT);
    // Close without writing anything back: nothing was stored.
    vx::cfg::MruClose();
    CFG_ClearAllChanges();
    CFG_CloseLib();
    return 0;
}
