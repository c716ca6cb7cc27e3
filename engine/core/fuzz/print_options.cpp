// Arbitrary printer lists, banner texts, buffer sizes and hotspot ids through the flat
// print and hotspot calls: every text lands cut in its field, nothing is written past a
// buffer, and hotspot ids are the group's own copies.
//
// Input: a size byte, a banner position byte, a unit byte, then zero-separated texts: the
// banner font, the banner text, and name/driver/port triples of printers (each copied into
// its field as given, possibly filling it without a terminator). The banner font and text
// also serve as a hotspot's id and its new id.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/folders.h"
#include "testsupport/temp_folders.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/isl_hotspot.h"
#include "vx/isl_print.h"

namespace {

OBJ_Object* g_layer = nullptr;

void Setup() {
    static bool done = false;
    if (done) return;
    std::string dir = vxtest::MakeProcessTempDir("vx-print-fuzz-");
    if (dir.empty()) abort();
    os::folders::SetAppData(dir);
    os::folders::SetWindows(dir);
    os::folders::SetEngine(dir);
    g_layer = DOC_CreateNewLayer(2, 0);
    done = true;
}

std::vector<std::string> Split(const uint8_t* data, size_t size) {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) out.emplace_back();
        else out.back().push_back(char(data[i]));
    }
    return out;
}

void Fill(char (&field)[256], const std::string& s) {
    memset(field, 0, sizeof field);
    memcpy(field, s.data(), s.size() < sizeof field ? s.size() : sizeof field);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    if (size < 3) return 0;
    int32_t bufSize = data[0] * 8 - 4;
    int32_t position = data[1] % 24 - 1;
    int32_t unit = data[2] % 14;
    std::vector<std::string> texts = Split(data + 3, size - 3);
    while (texts.size() < 2) texts.emplace_back();

    auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    if (!print) return 0;
    CFG_PrinterEntry* savedList = print->printers;
    CFG_PrinterEntry* savedCurrent = print->current;
    std::vector<CFG_PrinterEntry> entries((texts.size() - 2) / 3);
    for (size_t i = 0; i < entries.size(); ++i) {
        Fill(entries[i].name, texts[2 + 3 * i]);
        Fill(entries[i].driver, texts[3 + 3 * i]);
        Fill(entries[i].port, texts[4 + 3 * i]);
        entries[i].next = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
    }
    print->printers = entries.empty() ? nullptr : &entries[0];
    print->current = entries.empty() ? nullptr : &entries[entries.size() / 2];

    ISL_SetBannerPrintOptions(position, double(data[0]) * 40.0 - 100.0, unit, texts[0].c_str(),
                              texts[1].c_str(), 0);
    if (!entries.empty())
        ISL_SetPrinterName(texts[2].c_str(), texts[3 % texts.size()].c_str(), texts[4 % texts.size()].c_str());
    // Exactly the buffer asked for, so the sanitizer sees any write past it.
    size_t n = bufSize > 0 ? size_t(bufSize) : 1;
    char* buf = static_cast<char*>(malloc(n));
    ISL_GetPrinterNames(bufSize, buf);
    ISL_GetPrinterName(bufSize, buf);
    free(buf);

    // Hotspot ids: a literal-like id is copied, cut and checked; renames follow the rules.
    EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
    EEL_OBJECT* group = ISL_ConvertObjectToHotspot(line, texts[0].c_str(), texts[1].c_str());
    if (!group) EEL_DestroyObject(line);
    auto* edit = g_layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(g_layer, DOC_PROP_EDIT_DATA)) : nullptr;
    EEL_EDTDESC* desc = edit ? EEL_GetEdtDesc(edit) : nullptr;
    if (group && desc && desc->root) {
        if (group->u.group.name && strlen(group->u.group.name) > ISL_HOTSPOT_ID_MAX) abort();
        EEL_AppendObject(desc->root, group);
        const char* got = nullptr;
        ISL_SetHotspotID(g_layer, texts[0].c_str(), texts[1].c_str());
        ISL_GetHotspotData(g_layer, texts[1].c_str(), &got);
        ISL_SetHotspot(g_layer, texts[1].c_str(), texts[0].c_str(), texts[1].c_str());
        ISL_SetHotspotIconNumber(g_layer, texts[0].c_str(), 3);
        ISL_ShowHotspot(g_layer, texts[0].c_str(), 0);
        EEL_RemoveObject(desc->root, group);
    }
    if (group) EEL_DestroyObject(group);

    print->printers = savedList;
    print->current = savedCurrent;
    return 0;
}
