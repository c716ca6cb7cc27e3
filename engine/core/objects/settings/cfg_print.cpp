// The Print, Fax, Scan and Device Mode categories, the printer list and band pass counts.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "objects/settings/cfg_neighbours.h"
#include "objects/settings/cfg_parsed.h"
#include "os/os.h"
#include "os/printer.h"
#include "os/profile.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/later.h"


using namespace vx::cfg;

namespace {

// Each value is one distinct bit, given to ClearPending when a reload reads from an existing
// settings file and to WriteNow when a record is stored. The same constants appear in the category
// objects near the end, so a changed bit must stay the same in both places.
constexpr uint32_t kPendingPrint = 0x10, kPendingFax = 0x200, kPendingDevMode = 0x08000000;
constexpr uint16_t kMsgFormat = 34051;   // "%s"

// One instance, g_printcfg, holds the in-memory record of each category, and the read functions
// return pointers straight into it. The Flags members and scanDefaults decide whether a record
// still needs its defaults. builtIn is a fallback printer entry that lives inside this struct and
// must never reach RMM_Free. current is kept apart from print.current: it is the text that
// printers are matched against and that the band pass key is built from.
struct PrintCfgState {
    Flags printFlags, faxFlags, devFlags;
    bool scanDefaults = false;
    CFG_PrintSettings print{};
    CFG_FaxSettings fax{};
    CFG_ScanSettings scan{};
    CFG_DeviceModeSettings devMode{};
    CFG_PrinterEntry builtIn{};
    char current[768] = {};   // "name,driver,port" of the current printer
} g_printcfg;

// "Printer" of section "Print" into the current printer text, which is also its default.
void ReadCurrentPrinter() {
    // The old text is copied first because the same buffer is both the default and the output.
    // When the key is missing or empty, the copy is written back and the current printer stays as
    // it was.
    std::string def = g_printcfg.current;
    CFG_ReadIniString(S_PRINT, K_PRINT_PRINTER, def.c_str(), g_printcfg.current, sizeof g_printcfg.current, nullptr);
}

// An empty part is refused on purpose, since strcasestr finds an empty string in every text and
// the first printer would then match a blank setting.
bool ContainsNoCase(const char* text, const char* part) {
    return part && *part && text && strcasestr(text, part) != nullptr;
}

// The line travels as the argument of the message, not as its format, so the pointer only has to
// live until the call returns.
void LogLine(const std::string& line) { MSG_LogMsgLine(kMsgFormat, reinterpret_cast<VXLPARAM>(line.c_str()), 0); }

// The flags and BufSize columns are the fixed numbers 6 and 0, not measured values. snprintf cuts
// the line at 255 characters.
void LogEnum(const char* which, uint32_t error, int32_t level, const void* ptr, uint32_t need, uint32_t count) {
    char buf[256];
    snprintf(buf, sizeof buf,
             "%s GetLastError = %u, flags = %d, Level = %d, ptr = %p, BufSize = %d, NeedSize = %u, NumPrints = %u\n",
             which, error, 6, level, ptr, 0, need, count);
    LogLine(buf);
}

// ---- Print --------------------------------------------------------------------------------

#define PK(id, kind, field, flags, ...) CFG_KEY(CFG_PrintSettings, S_PRINT, K_PRINT_##id, kind, field, flags, __VA_ARGS__)

// These keys stand in their own table because ReadPrint must know tilingOption before it goes on
// with the rest. WritePrint addresses the entries by index: entry 0 goes out first and entries 1
// to 5 follow after the server directory, so order and count matter.
const Key kPrintA[] = {
    PK(SCALE_TYPE, Int, scaleType, 0, .number = 1), PK(MODE, Int, mode, 0, .number = 1),   PK(TILE, Int, tile, 0),
    PK(CENTER, Int, center, 0, .number = 1),        PK(BANNER, Int, banner, 0), PK(PRINT_TILING_OPTION, Int, tilingOption, KEY_READ_ONLY),
};
// WritePrint takes entry 0 from here by index and lists the other writable keys again in its own
// local tables. A new writable key therefore has to be added in both places, with the same
// default.
const Key kPrintB[] = {
    PK(SERVER_DIR, Text, serverDir, 0),
    PK(OLD_PRINT_VER, Int, oldPrintVer, KEY_READ_ONLY),
    PK(MERGE, Int, merge, 0),
    PK(BILEVEL, Int, bilevel, 0, .number = 1),
    PK(DITHER_VALUE, Int, ditherValue, 0),
    PK(THRESHOLD_VALUE, Int, thresholdValue, 0),
    PK(SCALE_CORRECTION, Double, scaleCorrection, KEY_READ_ONLY),
    PK(ASPECT_CORRECTION, Double, aspectCorrection, KEY_READ_ONLY),
    PK(PRINT_MODE, Int, printMode, 0),
    PK(ALTERNATE_STRETCH_MODE, Int, alternateStretchMode, KEY_READ_ONLY),
    PK(NUMBER_OF_BANDS, Int, numberOfBands, KEY_READ_ONLY, .number = 1),
    PK(ANNOTATIONS, Int, annotations, 0, .number = 4),
    PK(HOTSPOTS, Int, hotspots, 0, .number = 4),
    PK(PAGE_RANGE, Int, pageRange, 0, .number = 1),
    PK(PRINT_RANGE, Int, printRange, 0, .number = 64),
};
// Entry 0 is written by WritePrint through its local table and entries 1 to 5 by index, so adding
// or moving an entry means changing that loop too.
const Key kPrintC[] = {
    PK(USE_SMALL_BUFFER, Int, useSmallBuffer, 0),
    PK(ENABLE_AUTOMATIC_PAPER_SELECTION, Int, autoPaperSelection, 0),
    PK(DEFAULT_PAPER_SIZE, Int, defaultPaperSize, 0),
    PK(COLOR_MANAGEMENT, Int, colorManagement, 0),
    PK(LOADED_COLOR_PROFILE, Text, loadedColorProfile, 0),
    PK(SELECTED_COLOR_PROFILE, Text, selectedColorProfile, 0),
};

// Entries come from RMM_Alloc and are owned by the list. The walk stops at builtIn, which is part
// of g_printcfg and may stand as the whole list. Both pointers are cleared together, because
// current normally points into the memory just released.
void FreePrinters(CFG_PrintSettings& p) {
    CFG_PrinterEntry* e = p.printers;
    while (e && e != &g_printcfg.builtIn) {
        // The link is read before the entry is released, as it lies inside that memory.
        CFG_PrinterEntry* next = e->next;
        RMM_Free(e);
        e = next;
    }
    p.printers = p.current = nullptr;
}

// Returns null when memory runs out. Until Append links it, the entry belongs to the caller, who
// must free it if it is not wanted.
CFG_PrinterEntry* NewEntry(int32_t kind, const std::string& name, const std::string& driver, const std::string& port) {
    auto* e = static_cast<CFG_PrinterEntry*>(RMM_Alloc(1, sizeof(CFG_PrinterEntry)));
    if (!e) return nullptr;
    // Zeroing also clears next, which Append relies on to find the end of the list.
    memset(e, 0, sizeof *e);
    e->kind = kind;
    CopyText(e->name, sizeof e->name, name);
    CopyText(e->driver, sizeof e->driver, driver);
    CopyText(e->port, sizeof e->port, port);
    // A timestamp of -1 means not set: WritePrint writes this field only when it is 0 or 1.
    e->timestamp = -1;
    e->canRotate = 1;
    return e;
}

void Append(CFG_PrintSettings& p, CFG_PrinterEntry* e) {
    // The walk goes over the links rather than the entries, so an empty list needs no case of its
    // own and entries keep the order in which they were added.
    CFG_PrinterEntry** at = &p.printers;
    while (*at) at = &(*at)->next;
    *at = e;
}

// The platform's printers, with the default one flagged; false when enumeration failed.
bool WindowsPrinters(std::vector<os::printer::Printer>& out, size_t& defaultIndex) {
    int32_t level = SEL_OS_GetPlatform() < 4 ? 5 : 4;
    uint32_t count = 0;
    bool switched = false;
    auto sized = [&] {
        // A size query passes no room for the result, so a complaint about a buffer that is too
        // small counts as success here. Any other error is left for the caller to read from
        // GetLastError.
        return os::printer::Enumerate(level, nullptr, &count) || os::GetLastError() == os::ERROR_INSUFFICIENT_BUFFER;
    };
    // A level the platform does not know is tried once more at the other level, also when
    // the size query is what reports it.
    if (!sized()) {
        // Only an unknown level is worth a second try; every other error ends the enumeration.
        if (os::GetLastError() != os::printer::ERROR_INVALID_LEVEL) {
            LogEnum("EnumPrinters1", os::GetLastError(), level, nullptr, 0, count);
            return false;
        }
        LogLine("Invalid Level, tring again");
        level = level == 4 ? 5 : 4;
        // Remembers that the other level is already in use, so that the fetch below does not
        // switch back to the one that was refused.
        switched = true;
        if (!sized()) {
            LogEnum("EnumPrinters1", os::GetLastError(), level, nullptr, 0, count);
            return false;
        }
    }
    // This list only shows that the enumeration works and how many printers there are. The entries
    // handed to the caller come from the level 2 calls below.
    std::vector<os::printer::Printer> listed;
    if (!os::printer::Enumerate(level, &listed, &count)) {
        if (os::GetLastError() == os::printer::ERROR_INVALID_LEVEL && !switched) {
            LogLine("Invalid Level, tring again");
            level = level == 4 ? 5 : 4;
            if (os::printer::Enumerate(level, &listed, &count)) goto listedOk;
        }
        LogEnum("EnumPrinters2", os::GetLastError(), level, nullptr, 0, count);
        return false;
    }
listedOk:
    // Having no printers is a success with an empty result. defaultIndex is not touched on this
    // path, so the caller sets it beforehand.
    if (count == 0) return true;
    if (!os::printer::Enumerate(2, nullptr, &count)) {
        LogEnum("EnumPrinters3", os::GetLastError(), 2, nullptr, 0, count);
        return false;
    }
    if (!os::printer::Enumerate(2, &out, &count)) {
        LogEnum("EnumPrinters4", os::GetLastError(), 2, out.data(), 0, count);
        out.clear();
        return false;
    }
    // SIZE_MAX stands for not found yet, and it also ends both search loops at the first hit.
    defaultIndex = SIZE_MAX;
    for (size_t i = 0; i < out.size() && defaultIndex == SIZE_MAX; ++i)
        if (out[i].attributes & os::printer::ATTRIBUTE_DEFAULT) defaultIndex = i;
    // When no printer carries the default attribute, the device entry of the system profile
    // decides. Only its text before the first comma is used, so "Laser,drv,port" gives "Laser".
    if (defaultIndex == SIZE_MAX && !out.empty()) {
        std::string device = os::profile::GetSystemString("windows", MsgText(K_WININI_DEVICE), "None");
        device = device.substr(0, device.find(','));
        std::string server, share = device;
        // A network name is split at the backslash after the server: "\\srv\laser" gives server
        // "\\srv" and share "laser". Without that second backslash the whole text is the server
        // and the share is empty.
        if (device.rfind("\\\\", 0) == 0) {
            size_t slash = device.find('\\', 2);
            server = device.substr(0, slash);
            share = slash == std::string::npos ? std::string() : device.substr(slash + 1);
        }
        for (size_t i = 0; i < out.size() && defaultIndex == SIZE_MAX; ++i) {
            const os::printer::Printer& pr = out[i];
            // A printer that is not shared is compared by its port instead. For a device without
            // leading backslashes the server text is empty, so a printer with an empty server can
            // also match by share or port.
            const std::string& shareOrPort = pr.share.empty() ? pr.port : pr.share;
            if (pr.name == device || (pr.server == server && shareOrPort == share)) defaultIndex = i;
        }
        // With nothing matching, the first printer is taken, so a list that is not empty always
        // yields a valid index.
        if (defaultIndex == SIZE_MAX) defaultIndex = 0;
    }
    return true;
}

// Works through the plot device section, whose keys are printer names and whose values have the
// form "first,second". The second part selects one of three cases: rename a platform printer, add
// a plot device, or add a document printer. It must run after the platform printers are in the
// list, because the first case edits their entries.
void AddPlotDevices(CFG_PrintSettings& p) {
    bool document = false;
    char keys[kMaxLineBuf * 4];
    // Two terminators make an empty key list, so the loop below ends at once if nothing is written
    // into the buffer.
    keys[0] = keys[1] = 0;
    if (CFG_GetSectionTags(S_PLOTDEVICES, keys, sizeof keys, nullptr) == 0) {
        std::string windows = MsgText(K_PLOTDEV_WINDOWS), quorel = MsgText(K_PLOTDEV_QUOREL),
                    filenet = MsgText(K_PLOTDEV_FILENET);
        bool ownFile = SettingsFileIsOwn();
        // The names lie one after another, each with its own terminator, and an empty name ends
        // the list.
        for (const char* key = keys; *key; key += strlen(key) + 1) {
            char value[kMaxLineBuf];
            // With an empty default this call reports failure for a missing or empty value, and
            // such a key is skipped.
            if (CFG_ReadIniStringByKeyText(S_PLOTDEVICES, key, "", value, sizeof value, nullptr) != 0) continue;
            std::string v = value;
            size_t comma = v.find(',');
            std::string first = v.substr(0, comma);
            std::string second = comma == std::string::npos ? std::string() : v.substr(comma + 1);
            // The kinds are tested in a fixed order, and a second part that contains several of
            // the texts is handled by the first one found.
            if (second.find(windows) != std::string::npos) {
                for (CFG_PrinterEntry* e = p.printers; e; e = e->next) {
                    // Renames only the first entry whose name contains the first part, whatever
                    // its case. With key "Front" and first part "laser", an entry named "Big
                    // Laser" becomes "Front".
                    if (!ContainsNoCase(e->name, first.c_str())) continue;
                    CopyText(e->name, sizeof e->name, key);
                    if (ContainsNoCase(g_printcfg.current, key)) p.current = e;
                    break;
                }
            } else if (second.find(quorel) != std::string::npos) {
                // The first part is stored as the driver, but it is also the name of the section
                // with the device's details. WritePrint uses the driver as section name again, so
                // this field must keep that text.
                CFG_PrinterEntry* e = NewEntry(CFG_PRINTER_PLOT_DEVICE, key, first, "");
                if (!e) continue;
                char buf[kMaxLineBuf];
                auto get = [&](uint16_t id, const char* def) {
                    CFG_IniGetString(first.c_str(), MsgText(id).c_str(), def, buf, sizeof buf, nullptr);
                    return std::string(buf);
                };
                // A command line from a file that others can change is never taken.
                std::string exec = ownFile ? get(K_PLOTDEV_EXEC, "") : std::string();
                if (exec.empty()) {
                    // The entry has not been linked yet, so it can be released without touching
                    // the list.
                    RMM_Free(e);
                    continue;
                }
                CopyText(e->exec, sizeof e->exec, exec);
                CopyText(e->scaleList, sizeof e->scaleList, get(K_PLOTDEV_SCALELIST, ""));
                CopyText(e->scale, sizeof e->scale, get(K_PLOTDEV_SCALE, ""));
                std::string none = MsgText(K_PLOTDEV_NONE);
                CopyText(e->banner, sizeof e->banner, get(K_PLOTDEV_BANNER, none.c_str()));
                std::string ts = get(K_PLOTDEV_TIMESTAMP, "");
                // Only the exact texts "Y" and "N" count; anything else, a missing key included,
                // stays -1 and is not written back.
                e->timestamp = ts == "Y" ? 1 : ts == "N" ? 0 : -1;
                std::string rot = get(K_PLOTDEV_PRINTER_CAN_ROTATE, "");
                // Rotation is taken as possible unless the value is exactly "0".
                e->canRotate = rot == "0" ? 0 : 1;
                int32_t number = CFG_IniGetInt(first.c_str(), MsgText(K_PLOTDEV_FORMAT).c_str(), 1, nullptr);
                e->format = vx::later::Get().api.formatFromApi(number);
                Append(p, e);
                if (ContainsNoCase(g_printcfg.current, key)) p.current = e;
            } else if (second.find(filenet) != std::string::npos) {
                CFG_PrinterEntry* e = NewEntry(CFG_PRINTER_DOCUMENT, key, first, "");
                if (!e) continue;
                Append(p, e);
                document = true;
            }
        }
    }
    // The list gets at least one document entry. If the section named none, or could not be read,
    // one is added under a name from the message texts.
    if (!document) {
        std::string name = MsgText(K_PLOTDEV_FILENET_PRINT);
        CFG_PrinterEntry* e = NewEntry(CFG_PRINTER_DOCUMENT, name, MsgText(K_PLOTDEV_FILENET_PLOTTER), "");
        if (e) {
            Append(p, e);
            if (ContainsNoCase(g_printcfg.current, name.c_str())) p.current = e;
        }
    }
}

void BuildPrinters(CFG_PrintSettings& p) {
    // The old list goes first, so a repeated reload does not pile up entries.
    FreePrinters(p);
    std::vector<os::printer::Printer> found;
    size_t def = SIZE_MAX;
    if (WindowsPrinters(found, def) && !found.empty()) {
        std::string device(g_printcfg.current);
        // current holds "name,driver,port", and only the name can be compared with a platform
        // printer: "Laser,drv,port" becomes "Laser".
        device = device.substr(0, device.find(','));
        for (size_t i = 0; i < found.size(); ++i) {
            CFG_PrinterEntry* e = NewEntry(CFG_PRINTER_WINDOWS, found[i].name, found[i].driver, found[i].port);
            if (!e) {
                // When memory runs out, the partial list is dropped and the built-in entry stands
                // alone as both list and current printer. Plot devices are not added in this case.
                FreePrinters(p);
                p.printers = p.current = &g_printcfg.builtIn;
                return;
            }
            Append(p, e);
            if (found[i].name == device) p.current = e;
            if (i == def) {
                // The default printer is copied into the built-in entry by value. Its own link is
                // put back afterwards so that it never points into the allocated list.
                CFG_PrinterEntry* keep = g_printcfg.builtIn.next;
                g_printcfg.builtIn = *e;
                g_printcfg.builtIn.next = keep;
            }
        }
    }
    AddPlotDevices(p);
    // After this, neither pointer is null. current may point to the built-in entry although that
    // entry is not in the list, so code that walks the list must not expect to meet it.
    if (!p.printers) p.printers = &g_printcfg.builtIn;
    if (!p.current) p.current = &g_printcfg.builtIn;
}

void PrintDefaults(CFG_PrintSettings& p) {
    // This clears the list pointers without releasing anything.
    p = CFG_PrintSettings{};
    SetDefaults(kPrintA, &p);
    SetDefaults(kPrintB, &p);
    SetDefaults(kPrintC, &p);
    p.copies[0] = p.copies[1] = 1;
    p.margins.unit = CFG_UNIT_INCH;
    p.overlapX = p.overlapY = 100;
    char name[1024] = {0};
    if (PIL_IsColorMgtAvailable() != 0) {
        void* list = nullptr;
        PIL_GetProfileListFromColorDir(&list, 0);
        if (list) {
            PIL_GetDefaultProfile(list, name, 0);
            // The name buffer starts as zeros and its last byte is forced to zero, so the copy
            // below gets terminated text whatever the profile call did.
            name[sizeof name - 1] = 0;
            PIL_DestroyProfilesList(list);
            CopyText(p.selectedColorProfile, sizeof p.selectedColorProfile, name);
        }
    }
}

void ReadPrint(CFG_PrintSettings& p) {
    ReadKeys(kPrintA, &p);
    // The tiling option replaces the scale type, mode and banner just read from kPrintA, which is
    // why the step comes after that table. Overlaps below 100 are raised, so a stored 40 becomes
    // 100.
    if (p.tilingOption != 0) {
        p.overlapX = CFG_ReadIniInt(S_PRINT, K_PRINT_DIN19052_4_TILING_OVERLAP_X, 100, nullptr);
        p.overlapY = CFG_ReadIniInt(S_PRINT, K_PRINT_DIN19052_4_TILING_OVERLAP_Y, 100, nullptr);
        if (p.overlapX < 100) p.overlapX = 100;
        if (p.overlapY < 100) p.overlapY = 100;
        p.banner = 0;
        p.scaleType = 2;
        p.printRange = 1;
        p.tiling = 1;
        p.mode = 4;
    }
    // Must come before BuildPrinters, which compares the printers with this text.
    ReadCurrentPrinter();
    ReadKeys(kPrintB, &p);
    CFG_ReadIniIntString(S_PRINT, K_PRINT_PRINT_TO_FILE, &p.printToFile, p.printToFileName, sizeof p.printToFileName,
                         nullptr);
    CFG_ReadIniMargins(S_PRINT, K_PRINT_MARGINS, &p.margins, nullptr);
    CFG_ReadIniLongInt(S_PRINT, K_PRINT_COPIES, &p.copies[0], &p.copies[1], nullptr);
    ReadKey(CFG_KEY(CFG_PrintSettings, S_PRINT, K_PRINT_PEN_MASK_TABLE, Text, penMaskTable, 0), &p);
    // Without a usable value of its own, the width falls back to the system-wide minimum, and if
    // that is missing too, to the value already in the record. The flag is cleared in both cases.
    // The text width below follows the same pattern.
    if (CFG_ReadIniIntMeasure(S_PRINT, K_PRINT_MINIMUM_VECTOR_WIDTH, &p.minVectorWidthFlag, &p.minVectorWidth,
                              nullptr) != 0) {
        p.minVectorWidth = CFG_ReadIniMeasure(ID_SYSTEM, ID_MINIMUM_OUTPUT_LINE_WIDTH, p.minVectorWidth, nullptr);
        p.minVectorWidthFlag = 0;
    }
    if (CFG_ReadIniIntMeasure(S_PRINT, K_PRINT_MINIMUM_TEXT_WIDTH, &p.minTextWidthFlag, &p.minTextWidth, nullptr) != 0) {
        p.minTextWidth = CFG_ReadIniMeasure(ID_SYSTEM, ID_MINIMUM_OUTPUT_TEXT_WIDTH, p.minTextWidth, nullptr);
        p.minTextWidthFlag = 0;
    }
    ReadKeys(kPrintC, &p);
    // Comes last because it needs the current printer text and fills the list inside the record.
    BuildPrinters(p);
}

// Returns the shared record, not a copy. With reload 0 it gives what is in memory, after filling
// in defaults where Begin asks for them. A reload runs ReadPrint even without a settings file,
// since the printer list comes from the platform as well.
void* PrintRead(uint32_t reload) {
    if (g_printcfg.printFlags.Begin(reload)) PrintDefaults(g_printcfg.print);
    if (reload) {
        if (SettingsExists()) ClearPending(kPendingPrint);
        ReadPrint(g_printcfg.print);
    }
    return &g_printcfg.print;
}

// Every write is attempted even after one has failed, because ok collects the results with &= and
// does not cut the sequence short.
bool WritePrint(const CFG_PrintSettings& p) {
    const CFG_PrinterEntry* c = p.current;
    // The three parts are joined in the form that ReadCurrentPrinter reads back; "*" stands for no
    // current printer.
    std::string printer = c ? std::string(c->name) + "," + c->driver + "," + c->port : "*";
    bool ok = CFG_WriteIniString(S_PRINT, K_PRINT_PRINTER, printer.c_str(), nullptr) == 0;
    ok &= WriteKey(kPrintA[0], &p);
    ok &= WriteKey(kPrintB[0], &p);
    for (size_t i = 1; i < 6; ++i) ok &= WriteKey(kPrintA[i], &p);
    const Key more[] = {PK(MERGE, Int, merge, 0), PK(BILEVEL, Int, bilevel, 0, .number = 1), PK(PRINT_MODE, Int, printMode, 0),
                         PK(DITHER_VALUE, Int, ditherValue, 0), PK(THRESHOLD_VALUE, Int, thresholdValue, 0)};
    ok &= WriteKeys(more, &p);
    ok &= CFG_WriteIniIntString(S_PRINT, K_PRINT_PRINT_TO_FILE, p.printToFile, p.printToFileName, nullptr) == 0;
    ok &= CFG_WriteIniMargins(S_PRINT, K_PRINT_MARGINS, &p.margins, nullptr) == 0;
    ok &= CFG_WriteIniLongInt(S_PRINT, K_PRINT_COPIES, p.copies[0], p.copies[1], nullptr) == 0;
    ok &= CFG_WriteIniString(S_PRINT, K_PRINT_PEN_MASK_TABLE, p.penMaskTable, nullptr) == 0;
    ok &= CFG_WriteIniIntMeasure(S_PRINT, K_PRINT_MINIMUM_VECTOR_WIDTH, p.minVectorWidthFlag, &p.minVectorWidth,
                                 nullptr) == 0;
    ok &= CFG_WriteIniIntMeasure(S_PRINT, K_PRINT_MINIMUM_TEXT_WIDTH, p.minTextWidthFlag, &p.minTextWidth, nullptr) == 0;
    const Key rest[] = {PK(USE_SMALL_BUFFER, Int, useSmallBuffer, 0), PK(ANNOTATIONS, Int, annotations, 0, .number = 4),
                         PK(HOTSPOTS, Int, hotspots, 0, .number = 4), PK(PAGE_RANGE, Int, pageRange, 0, .number = 1),
                         PK(PRINT_RANGE, Int, printRange, 0, .number = 64)};
    ok &= WriteKeys(rest, &p);
    for (size_t i = 1; i < 6; ++i) ok &= WriteKey(kPrintC[i], &p);
    // A plot device also has its own section, named by the driver text. Scale, banner and
    // timestamp are written there only when they are set. CFG_WriteIniValue reports success as
    // nonzero, unlike the other writers here, hence the reversed test.
    if (c && c->kind == CFG_PRINTER_PLOT_DEVICE && c->driver[0]) {
        const char* sec = c->driver;
        if (c->scale[0]) ok &= CFG_WriteIniValue(sec, MsgText(K_PLOTDEV_SCALE).c_str(), c->scale, nullptr) != 0;
        if (strcmp(c->banner, MsgText(K_PLOTDEV_NONE).c_str()) != 0)
            ok &= CFG_WriteIniValue(sec, MsgText(K_PLOTDEV_BANNER).c_str(), c->banner, nullptr) != 0;
        if (c->timestamp == 0 || c->timestamp == 1)
            ok &= CFG_WriteIniValue(sec, MsgText(K_PLOTDEV_TIMESTAMP).c_str(), c->timestamp ? "Y" : "N", nullptr) != 0;
    }
    return ok;
}

VXSTATUS PrintWrite(const void* record, uint32_t write) {
    // Makes sure the defaults are in place before the record is replaced or written.
    PrintRead(0);
    CFG_PrintSettings& p = g_printcfg.print;
    if (record && record != &p) {
        const auto* in = static_cast<const CFG_PrintSettings*>(record);
        // The assignment below copies the pointers, not the entries, so the record's list becomes
        // the stored one. The old list is freed only when it is a different one; otherwise the
        // pointers just taken over would lead to freed memory.
        if (in->printers != p.printers) FreePrinters(p);
        p = *in;
    }
    // When writing is not due now, the new values stay in memory only and the call counts as a
    // success.
    if (!WriteNow(write, kPendingPrint)) return 0;
    return WritePrint(p) ? 0 : -1;
}

void PrintClose() {
    // The list is released while the record still points to it, before the flags are reset and a
    // later read can start from defaults.
    FreePrinters(g_printcfg.print);
    g_printcfg.builtIn = CFG_PrinterEntry{};
    g_printcfg.current[0] = 0;
    g_printcfg.printFlags.Reset();
}

// ---- Fax ----------------------------------------------------------------------------------

int16_t ToTwelveHundredths(double inches) {
    // Margins are kept in 1/1200 inch: 0.25 inch gives 300. Values that are zero, negative or not
    // a number give 0, and anything from about 27.3 inches up is held at 32767, the most the field
    // can take. Fractions are cut off.
    double v = inches * 1200.0;
    if (!(v > 0.0)) return 0;
    return v >= 32767.0 ? 32767 : static_cast<int16_t>(v);
}

void* FaxRead(uint32_t reload) {
    CFG_FaxSettings& f = g_printcfg.fax;
    if (g_printcfg.faxFlags.Begin(reload)) {
        f = CFG_FaxSettings{};
        // These three start at 1; the other fields start from the empty record.
        f.scaleType = f.mode = f.center = 1;
    }
    if (reload && SettingsExists()) {
        ClearPending(kPendingFax);
        const Key texts[] = {CFG_KEY(CFG_FaxSettings, S_FAX, K_FAX_SERVER_DIR, Text, serverDir, 0),
                              CFG_KEY(CFG_FaxSettings, S_FAX, K_FAX_PHONE, Text, phone, 0)};
        ReadKeys(texts, &f);
        std::string exec;
        ReadText(S_FAX, K_FAX_EXEC, exec);
        // The command line is taken only from the user's own settings file. Otherwise the field is
        // emptied, which also removes one that was there before.
        CopyText(f.exec, sizeof f.exec, SettingsFileIsOwn() ? exec : std::string());
        struct {
            uint16_t id;
            int16_t* field;
        } margins[] = {{K_FAX_TOP_MARGIN, &f.top}, {K_FAX_BOTTOM_MARGIN, &f.bottom},
                       {K_FAX_LEFT_MARGIN, &f.left}, {K_FAX_RIGHT_MARGIN, &f.right}};
        // The present margin is turned back into inches as the default, so a missing key keeps it:
        // 300 becomes 0.25 and returns as 300.
        for (auto& m : margins) *m.field = ToTwelveHundredths(CFG_ReadIniReal(S_FAX, m.id, *m.field / 1200.0, nullptr));
        f.resMode = CFG_ReadIniInt(S_FAX, K_FAX_FAXRESMODE, f.resMode, nullptr);
        f.scaleType = CFG_ReadIniInt(S_FAX, K_FAX_SCALE_TYPE, f.scaleType, nullptr);
        f.mode = CFG_ReadIniInt(S_FAX, K_FAX_MODE, f.mode, nullptr);
        f.center = CFG_ReadIniInt(S_FAX, K_FAX_CENTER, f.center, nullptr);
    }
    return &f;
}

// Stores the record and writes back each field that FaxRead loads except exec, which is only ever
// read from the file. Margins go out in inches, the unit FaxRead expects.
VXSTATUS FaxWrite(const void* record, uint32_t write) {
    FaxRead(0);
    CFG_FaxSettings& f = g_printcfg.fax;
    if (record && record != &f) f = *static_cast<const CFG_FaxSettings*>(record);
    if (!WriteNow(write, kPendingFax)) return 0;
    bool ok = CFG_WriteIniString(S_FAX, K_FAX_SERVER_DIR, f.serverDir, nullptr) == 0;
    ok &= CFG_WriteIniString(S_FAX, K_FAX_PHONE, f.phone, nullptr) == 0;
    ok &= CFG_WriteIniInt(S_FAX, K_FAX_FAXRESMODE, f.resMode, nullptr) == 0;
    ok &= CFG_WriteIniInt(S_FAX, K_FAX_SCALE_TYPE, f.scaleType, nullptr) == 0;
    ok &= CFG_WriteIniInt(S_FAX, K_FAX_MODE, f.mode, nullptr) == 0;
    ok &= CFG_WriteIniInt(S_FAX, K_FAX_CENTER, f.center, nullptr) == 0;
    ok &= CFG_WriteIniReal(S_FAX, K_FAX_TOP_MARGIN, f.top / 1200.0, nullptr) == 0;
    ok &= CFG_WriteIniReal(S_FAX, K_FAX_BOTTOM_MARGIN, f.bottom / 1200.0, nullptr) == 0;
    ok &= CFG_WriteIniReal(S_FAX, K_FAX_LEFT_MARGIN, f.left / 1200.0, nullptr) == 0;
    ok &= CFG_WriteIniReal(S_FAX, K_FAX_RIGHT_MARGIN, f.right / 1200.0, nullptr) == 0;
    return ok ? 0 : -1;
}

void FaxClose() { g_printcfg.faxFlags.Reset(); }

// ---- Scan ---------------------------------------------------------------------------------

void* ScanRead(uint32_t reload) {
    // This category has no writer and no pending bit, so a plain bool is enough to give the
    // defaults once until ScanClose.
    CFG_ScanSettings& s = g_printcfg.scan;
    if (!g_printcfg.scanDefaults) {
        g_printcfg.scanDefaults = true;
        s = CFG_ScanSettings{};
    }
    if (reload && SettingsExists()) {
        ReadKey(CFG_KEY(CFG_ScanSettings, S_SCAN, K_SCAN_EXECUTION_DIR, Text, executionDir, 0), &s);
        std::string file;
        ReadText(S_SCAN, K_SCAN_EXECUTION_FILE, file);
        CopyText(s.executionFile, sizeof s.executionFile, SettingsFileIsOwn() ? file : std::string());
        // A missing key gives 0 here, not the value already held.
        s.keepFileName = CFG_ReadIniInt(S_SCAN, K_SCAN_KEEP_FILE_NAME_ON_PAGE_REPLACE, 0, nullptr);
    }
    return &s;
}

void ScanClose() { g_printcfg.scanDefaults = false; }

// ---- Device Mode --------------------------------------------------------------------------

#define DK(id, kind, field, ...) CFG_KEY(CFG_DeviceModeSettings, S_DEVMODE, K_DEVMODE_##id, kind, field, 0, __VA_ARGS__)
// One table serves both DevModeRead and DevModeWrite, so a key added here is read and written
// without further code.
const Key kDevMode[] = {
    DK(FIELDS, Long, fields),          DK(ORIENTATION, Int16, orientation), DK(PAPER_SIZE, Int16, paperSize),
    DK(PAPER_LENGTH, Int16, paperLength), DK(PAPER_WIDTH, Int16, paperWidth), DK(SCALE, Int16, scale),
    DK(PRINT_QUALITY, Int16, printQuality), DK(COLOR, Int16, color),     DK(DUPLEX, Int16, duplex),
    DK(YRESOLUTION, Int16, yResolution), DK(TTOPTION, Int16, ttOption),   DK(COLLATE, Int16, collate),
    DK(FORM_NAME, Text, formName),     DK(LOG_PIXELS, Int16, logPixels),  DK(BITS_PER_PEL, Long, bitsPerPel),
    DK(PELS_WIDTH, Long, pelsWidth),   DK(PELS_HEIGHT, Long, pelsHeight), DK(DISPLAY_FLAGS, Long, displayFlags),
    DK(DISPLAY_FREQUENCIES, Long, displayFrequency),
};

void* DevModeRead(uint32_t reload) {
    if (g_printcfg.devFlags.Begin(reload)) g_printcfg.devMode = CFG_DeviceModeSettings{};
    if (reload && SettingsExists()) {
        ClearPending(kPendingDevMode);
        ReadKeys(kDevMode, &g_printcfg.devMode);
    }
    return &g_printcfg.devMode;
}

// Follows the pattern of the other writers: take the record over unless it is the shared one
// itself, then write only when WriteNow says so.
VXSTATUS DevModeWrite(const void* record, uint32_t write) {
    DevModeRead(0);
    CFG_DeviceModeSettings& d = g_printcfg.devMode;
    if (record && record != &d) d = *static_cast<const CFG_DeviceModeSettings*>(record);
    if (!WriteNow(write, kPendingDevMode)) return 0;
    return WriteKeys(kDevMode, &d) ? 0 : -1;
}

void DevModeClose() { g_printcfg.devFlags.Reset(); }

} // namespace

constinit const Category vx::cfg::kPrintCategory{PrintRead, PrintWrite, PrintClose, kPendingPrint};
constinit const Category vx::cfg::kFaxCategory{FaxRead, FaxWrite, FaxClose, kPendingFax};
// Scan settings are read only: there is no write function, so whoever uses this entry has to check
// for null.
constinit const Category vx::cfg::kScanCategory{ScanRead, nullptr, ScanClose, 0};
constinit const Category vx::cfg::kDeviceModeCategory{DevModeRead, DevModeWrite, DevModeClose, kPendingDevMode};

namespace {

// The band pass key of the current printer; its trailing blank is dropped, as the parsed
// file keeps no trailing blanks in keys.
uint16_t BandPassKey() {
    // The current printer is read again for each call, so the key follows the printer named in the
    // settings file. Reader and writer both build their key here and thus reach the same entry.
    ReadCurrentPrinter();
    std::string fmt = MsgText(K_PRINT_BAND_PASS_COUNT_ON_S);
    if (fmt.empty()) return 0;
    // The 64 extra bytes leave room for the fixed text around the printer name; a longer result is
    // cut.
    char key[sizeof g_printcfg.current + 64];
    snprintf(key, sizeof key, fmt.c_str(), g_printcfg.current);
    std::string k = key;
    while (!k.empty() && k.back() == ' ') k.pop_back();
    return RuntimeKey(k);
}

} // namespace

int32_t CFG_PRINT_GetBandPassCount(void) {
    uint16_t key = BandPassKey();
    // One pass is the answer both when no key could be made and when the printer has no entry.
    return key ? CFG_ReadIniInt(S_PRINT, key, 1, nullptr) : 1;
}

VXSTATUS CFG_PRINT_SetBandPassCount(int32_t count) {
    uint16_t key = BandPassKey();
    // Without a key nothing is written, and the call still reports success.
    return key ? CFG_WriteIniInt(S_PRINT, key, count, nullptr) : 0;
}
