// The W4W filter bridge: its table of filter numbers and format ids, and the two paths.
#include "w4wread.h"
#include "vx/fmt.h"

#include "rtfread.h"
#include "txtframe.h"
#include "w4wtable.h"

#include "os/folders.h"
#include "os/module.h"
#include "vx/msg.h"
#include "vx/sel.h"
#include "vx/stubs.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace txt {
namespace {

// Reads a document by running outside filters on it: the format id picks a filter number, the
// number picks a library, and that library writes the document to a temporary W4W file. Word
// processing formats then go through a second library to RTF and on to the RTF reader, while
// spreadsheet formats have their W4W file turned straight into a table. The recognition library
// must look at the document first, since its version word is an argument of the first filter.
// Temporary files live only as long as the step that reads them.
struct FilterFormat {
    int32_t filter;
    uint32_t format;
};

constexpr FilterFormat kFilters[] = {
    {2, 0x321F0000},   {3, 0x32200000},   {4, 0x32210000},   {5, 0x32220000},   {6, 0x32230000},
    {7, FMT_WPERFECT},   {8, 0x32240000},   {9, 0x32250000},   {10, 0x32260000},  {11, 0x32270000},
    {13, 0x32280000},  {14, 0x32290000},  {15, 0x322A0000},  {16, 0x322B0000},  {17, 0x322C0000},
    {18, 0x322D0000},  {20, 0x322E0000},  {21, FMT_WPERFECTMAC2},  {22, 0x32300000},  {23, 0x32310000},
    {24, 0x32320000},  {25, 0x32330000},  {26, 0x32340000},  {27, 0x32350000},  {28, 0x32360000},
    {29, 0x32370000},  {30, 0x32380000},  {31, 0x32390000},  {32, 0x323A0000},  {33, 0x323B0000},
    {34, 0x32480000},  {35, 0x323C0000},  {36, 0x32490000},  {37, 0x323D0000},  {39, 0x324A0000},
    {40, 0x323E0000},  {42, 0x323F0000},  {43, 0x32400000},  {44, 0x32410000},  {45, 0x324B0000},
    {46, 0x32420000},  {47, 0x324C0000},  {48, FMT_WPERFECT6},  {49, FMT_MSWORD6},  {51, 0x32430000},
    {52, 0x32440000},  {54, 0x32450000},  {56, 0x324D0000},  {57, 0x324E0000},  {58, 0x324F0000},
    {59, 0x32460000},  {60, 0x32470000},  {62, 0x32500000},  {63, FMT_EXCEL97},  {703, 0x321E0000},
    {801, 0x321D0000},
};

// Answer for a filter number that has no row in the table, such as 12 or 19; the opposite lookup
// answers -1 instead.
constexpr uint32_t kUnknownFormat = 0x10101;

}  // namespace

int32_t W4wFilterOf(uint32_t format) {
    for (const FilterFormat& f : kFilters)
        if (f.format == format) return f.filter;
    return -1;
}

uint32_t W4wFormatOf(int32_t filter) {
    for (const FilterFormat& f : kFilters)
        if (f.filter == filter) return f.format;
    return kUnknownFormat;
}

// Chooses the path in iTXT_W4WSrcRead. The formats named here are those of filters 20, 21, 63 and
// 801; a format added to the table takes the word processor path unless it is added here too.
bool W4wIsSpreadsheet(uint32_t format) {
    return format == FMT_WPERFECTMAC2 || format == 0x322E0000 || format == 0x321D0000 || format == FMT_EXCEL97;
}

}  // namespace txt

namespace {

using AutoRecFn = int32_t (*)(const void* buffer, int32_t count, int32_t zero, uint32_t* result);
using FilterFn = int32_t (*)(const char* from, const char* to, const char* version, int32_t, int32_t);

// Upper limit only: a shorter document hands the recognition library the count really read.
constexpr int32_t kRecognitionBytes = 4000;
constexpr MSGID kMsgText = 34051;   // "%s"

// One outside library of the engine folder, released when it goes out of scope.
struct Filter {
    os::Handle module = 0;
    // Stays null when either the library or its entry is missing, so callers test this alone. It
    // must not be called once the object is gone, as the library is released with it.
    void* entry = nullptr;
    Filter(const char* name, const char* entryName) {
        const char* folder = SEL_GetSystemPath();
        char path[FLR_FULLNAME_SIZE];
        // Without a system path the library is looked for in the current folder.
        std::snprintf(path, sizeof path, "%s/%s", folder && *folder ? folder : ".", name);
        module = SEL_LoadLibrary(path);
        if (module) entry = os::module::GetProcAddress(module, entryName);
    }
    ~Filter() {
        if (module) os::module::FreeLibrary(module);
    }
};

// Once per process: which setting a missing filter is found by.
void LogMissingFilter(const char* name) {
    // One flag serves all names: after the first missing filter, a different one that is missing
    // goes unlogged.
    static bool logged = false;
    if (logged) return;
    logged = true;
    char line[256];
    std::snprintf(line, sizeof line, "W4W filter %s not loaded: see \"Converter\" in [W4W Filters] of the system profile",
                  name);
    MSG_LogMsgLine(kMsgText, VXLPARAM(line), 0);
}

// The version word the recognition library reads at the handle's position; 0 without it.
uint32_t Version(OBJ_Object* file) {
    Filter recognise("auto32w.dll", "AutoRecBlock");
    if (!recognise.entry) return 0;
    // The position is kept and restored, so recognition leaves the handle where the caller had it.
    const int32_t pos = txt::Position(file);
    std::vector<uint8_t> bytes(kRecognitionBytes);
    const int32_t n = FLR_Read(file, bytes.data(), kRecognitionBytes);
    FLR_Seek(file, pos, nullptr, FLR_SEEK_SET);
    uint32_t result = 0;
    if (n > 0) reinterpret_cast<AutoRecFn>(recognise.entry)(bytes.data(), n, 0, &result);
    // Only the low 16 bits are the version: a result of 0x00050002 gives 2.
    return result & 0xFFFF;
}

// A new empty file of the user's temporary folder, named W4W and six more characters.
bool TempSpec(FLR_FileSpec* spec) {
    const std::string folder = os::folders::UserTemp();
    // A folder that fills the field would leave no room for the terminating zero and would be cut
    // short, so it is refused before a file is made.
    if (folder.empty() || folder.size() >= sizeof spec->folder) return false;
    std::string name = folder + "/W4WXXXXXX";
    // mkstemp creates the file as well as choosing its name, which keeps the name taken until the
    // filter writes to it. The caller has to delete it.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::close(fd);
    *spec = FLR_FileSpec{};
    std::snprintf(spec->folder, sizeof spec->folder, "%s", folder.c_str());
    // Skips the folder and the slash: with "/tmp" the name starts at index 5.
    std::snprintf(spec->name, sizeof spec->name, "%s", name.c_str() + folder.size() + 1);
    return true;
}

// Empty when the folder and name cannot be joined; ToW4w tests for that before it makes a
// temporary file.
std::string FullName(const FLR_FileSpec& spec) {
    char full[FLR_FULLNAME_SIZE] = {};
    if (FLR_FullFileName(full, spec.folder, spec.name) != 0) return {};
    return full;
}

// The document into a W4W file by its filter; false when the filter cannot be loaded.
bool ToW4w(FLR_FileSpec* spec, int32_t filter, const char* version, FLR_FileSpec* w4w) {
    char name[32];
    // The number is padded to three digits: filter 7 gives W007F32W.DLL and 703 gives
    // W703F32W.DLL.
    std::snprintf(name, sizeof name, "W%03dF32W.DLL", int(filter));
    Filter from(name, "WFWfrom");
    if (!from.entry) {
        LogMissingFilter(name);
        return false;
    }
    const std::string document = FullName(*spec);
    if (document.empty() || !TempSpec(w4w)) return false;
    reinterpret_cast<FilterFn>(from.entry)(document.c_str(), FullName(*w4w).c_str(), version, 0, 0);
    return true;
}

int32_t WordProcessor(void* source, FLR_FileSpec* spec, int32_t filter, uint32_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", version);
    FLR_FileSpec w4w{};
    if (!ToW4w(spec, filter, text, &w4w)) return -1;
    FLR_FileSpec rtf{};
    // Remains -1 when the second library is missing or no RTF file can be made; the W4W file is
    // deleted in those cases too.
    int32_t result = -1;
    {
        Filter to("W019T32W.DLL", "WFWto");
        if (!to.entry) {
            LogMissingFilter("W019T32W.DLL");
        } else if (TempSpec(&rtf)) {
            reinterpret_cast<FilterFn>(to.entry)(FullName(w4w).c_str(), FullName(rtf).c_str(), "2a", 0, 0);
            // The RTF reader owns the RTF from here and deletes it when it closes, read or not.
            result = iTXT_RtfSrcRead(source, &rtf, nullptr, 1);
            if (result != 0) FLR_DeleteFile(&rtf);
        }
    }
    FLR_DeleteFile(&w4w);
    return result;
}

int32_t Spreadsheet(void* source, FLR_FileSpec* spec, int32_t filter, uint32_t version) {
    char text[16];
    // The spreadsheet path adds a C to the decimal version, so version 3 is passed as "3C" where
    // WordProcessor passes "3".
    std::snprintf(text, sizeof text, "%uC", version);
    FLR_FileSpec w4w{};
    if (!ToW4w(spec, filter, text, &w4w)) return -1;
    OBJ_Object* file = nullptr;
    int32_t result = -1;
    if (FLR_OpenFile(&w4w, FLR_READ, &file) == 0 && file) {
        FLR_Buffer(file);
        // A filter that wrote nothing leaves nothing to read.
        FLR_StatusRecord status{};
        if (FLR_Stat(file, &status) == 0 && status.size > 0) result = txt::W4wConvertTable(source, file);
        // Closed before the delete below, once the table has been read from it.
        FLR_Close(file);
    }
    FLR_DeleteFile(&w4w);
    return result;
}

}  // namespace

extern "C" VX_EXPORT int32_t iTXT_W4WSrcRead(void* source, FLR_FileSpec* spec, int32_t format) {
    if (!source || !spec) return -1;
    uint32_t version = 0;
    // A local copy, so that the calls below work on it and leave the caller's spec as it was.
    FLR_FileSpec s = *spec;
    OBJ_Object* file = nullptr;
    if (FLR_OpenFile(&s, FLR_READ, &file) == 0 && file) {
        // A document that does not open here, or is not recognised, goes on with version 0 instead
        // of failing. The handle is closed before a filter opens the document by name.
        version = Version(file);
        FLR_Close(file);
    }
    const int32_t filter = txt::W4wFilterOf(uint32_t(format));
    // A format outside the table ends here, before any filter is loaded or temporary file made.
    if (filter < 0) return -1;
    return txt::W4wIsSpreadsheet(uint32_t(format)) ? Spreadsheet(source, &s, filter, version)
                                                   : WordProcessor(source, &s, filter, version);
}
