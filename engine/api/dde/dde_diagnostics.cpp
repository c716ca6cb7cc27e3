// Command handlers for diagnostics: the command table report, the last status, pixel and
// memory counts, the ASCII85 tag block and the advise items' last texts.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/api_dde.h"
#include "vx/api_notify.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/irpt.h"
#include "dde/dde_frame.h"
#include "dde/dde_internal.h"

using namespace vx::api::dde;

namespace {

// Implements the diagnostic and notification commands of the DDE command table. A handler gets the
// argument count, the argument texts and the reply buffer, writes its answer as text and returns a
// status in which 0 is success. The requests for advise texts share one template that picks its
// entry from kNotifyItems by position and reads the text kept by the advise table.
// DiagnosticHandlers gives out the name and function pairs from which the command table is bound.
constexpr int32_t kCommandReport = 1641;

// No file: the report goes to the log. A file: a report storage made for it (mode 1, 0 or -1).
int32_t DumpCommandTable(int32_t n, char** a, char*) {
    DSVR_ARGS("DumpCommandTable");
    if (n == 0) return DSVR_WriteCommandReport(nullptr);
    // The second argument is read only when it is given; without it the mode is 1.
    const int32_t mode = n == 2 ? A.I(1) : 1;
    if (mode != 0 && mode != 1 && mode != -1) return VN_ERR_INVALID_PARAMETERS;
    FLR_FileSpec spec{};
    // A path without a file name, such as one that is only a folder, fails here before a storage
    // is made.
    if (FLR_SplitPath(A.T(0), spec.folder, spec.name) != 0 || !spec.name[0]) return VN_ERR_FAILURE;
    OBJ_Object* storage = IRPT_CreateStorage(&spec, kCommandReport);
    if (!storage) return VN_ERR_FAILURE;
    // The result is kept so that the storage is destroyed on success and on failure alike.
    const int32_t r = API_WriteDDECommandReport(storage, mode);
    IRPT_DestroyStorage(storage);
    return r == 0 ? 0 : VN_ERR_FAILURE;
}
int32_t GetLastDDEError(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLastDDEError");
    return Put(reply, "%d", int(DSVR_GetLastStatus()));
}
int32_t QAInfo(int32_t n, char** a, char* reply) {
    DSVR_ARGS("QAInfo");
    if (A.I(0) != 1 && A.I(0) != 2) return VN_ERR_INVALID_PARAMETERS;
    // The first argument fixes the count: 1 needs a second argument and 2 must come alone. Both 1
    // without a second and 2 with one answer VN_ERR_INVALID_ARG_COUNT.
    if ((A.I(0) == 1) != (n == 2)) return VN_ERR_INVALID_ARG_COUNT;
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    if (A.I(0) == 1) {
        int32_t black = 0, white = 0;
        const int32_t r = IMPL_GetRasterPixelCount(&black, &white, A.U(1));
        // The counts pass through uint32_t so that one above the signed range prints as a positive
        // number: -1 comes out as 4294967295.
        return r == 0 ? Put(reply, "%lu,%lu", (unsigned long)uint32_t(black), (unsigned long)uint32_t(white)) : r;
    }
    int32_t active = 0, total = 0, peak = 0, totalSize = 0, peakSize = 0;
    const int32_t r = IMPL_GetMemoryStats(&active, &total, &peak, &totalSize, &peakSize);
    return r == 0 ? Put(reply, "%ld,%ld,%ld,%ld,%ld", long(active), long(total), long(peak), long(totalSize),
                        long(peakSize))
                  : r;
}
// The block in one reply line: a carriage return as a backslash, a line feed as "z,".
int32_t GetASCII85TagBlob(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetASCII85TagBlob");
    std::vector<char> block;
    std::string line;
    try {
        block.assign(size_t(kReplySize), 0);
        const int32_t r = IMPL_GetASCII85TagBlob(block.data(), kReplySize, A.U(0));
        // Status 2 still leaves a block worth answering. It is sent, and the 2 is returned at the
        // end unless writing the reply fails.
        if (r != 0 && r != 2) return r;
        // Guarantees the NUL on which the loop below stops, even when the block is full.
        block.back() = 0;
        // An "a", a carriage return, a line feed and a "b" come out as a\z,b, so a line end grows
        // from two characters to three.
        for (const char* p = block.data(); *p; ++p) {
            if (*p == '\r') line += '\\';
            else if (*p == '\n') line += "z,";
            else line += *p;
        }
        // The text goes in as an argument, not as the format, because the block may hold percent
        // signs.
        const int32_t w = Put(reply, "%s", line.c_str());
        return w != 0 ? w : r;
    } catch (...) {
        return VN_ERR_MEMORY;
    }
}

// ---- advise items' texts ------------------------------------------------------------------------

// Each request answers the text last posted on its advise item, empty before any post.
constexpr struct {
    const char* name;
    // The name id of the advise table's row, not its notification code.
    int32_t item;
} kNotifyItems[] = {
    {"NotifyVXAPIInUse", 0x800D},
    {"NotifyVXChangeDocwin", 0x800E},
    {"NotifyVXChangePage", 0x800F},
    {"NotifyVXCheckIn", 0x8010},
    {"NotifyVXCheckOut", 0x8011},
    {"NotifyVXCloseAll", 0x8012},
    {"NotifyVXCloseDocwinId", 0x8013},
    {"NotifyVXCloseVx", 0x8014},
    {"NotifyVXDeleteLayer", 0x8015},
    {"NotifyVXDeletePage", 0x8016},
    {"NotifyVXFileLoadFailed", 0x8017},
    {"NotifyVXHotspotActivated", 0x8018},
    {"NotifyVXHotspotDeleted", 0x8019},
    {"NotifyVXHotspotHighlighted", 0x801A},
    {"NotifyVXHotspotPlaced", 0x801B},
    {"NotifyVXHSAActivated", 0x801C},
    {"NotifyVXLanguageChanged", 0x801D},
    {"NotifyVXMenuIntercept", 0x801E},
    {"NotifyVXMouseClick", 0x801F},
    {"NotifyVXMouseMove", 0x802B},
    {"NotifyVXNewDocwin", 0x8022},
    {"NotifyVXNewLayer", 0x8020},
    {"NotifyVXNewPage", 0x8021},
    {"NotifyVXOCRRequest", 0x8023},
    {"NotifyVXOperationIntercept", 0x8024},
    {"NotifyVXPrintComplete", 0x8025},
    {"NotifyVXRelativeMeasure", 0x8026},
    {"NotifyVXRemovePrintRequest", 0x8027},
    {"NotifyVXScanComplete", 0x8028},
    {"NotifyVXScroll", 0x802F},
    {"NotifyVXSelectObject", 0x802D},
    {"NotifyVXTerminationRequest", 0x8029},
    {"NotifyVXVectorObjectPlaced", 0x802C},
    {"NotifyVXZoom", 0x802E},
};
// K is a position in kNotifyItems, and kHandlers has to pair each name with the same position:
// NotifyItem<19> is NotifyVXMouseMove and reads item 0x802B. An entry put in the middle shifts all
// later ones, so both lists change together.
template <int K>
int32_t NotifyItem(int32_t n, char** a, char* reply) {
    DSVR_ARGS(kNotifyItems[K].name);
    return reply ? DSVR_GetAdviseItemText(kNotifyItems[K].item, kReplySize, reply) : VN_ERR_INVALID_PARAMETERS;
}

// ---- dialogs, errors and notification units -------------------------------------------------------

// The input block holds each text with its NUL and a closing empty text, sized for any count.
int32_t InvokeExternalDialog(int32_t n, char** a, char* reply) {
    DSVR_ARGS("InvokeExternalDialog");
    if (A.U(0) == 0 || !reply) return VN_ERR_INVALID_PARAMETERS;
    std::vector<char> input, output;
    try {
        // Starts at 1 for the closing empty text. The dialog's texts begin with the third
        // argument: "ab" and "c" need 1 + 3 + 2 = 6 bytes.
        size_t size = 1;
        for (int32_t k = 2; k < n; ++k) size += strlen(A.T(k)) + 1;
        input.assign(size, 0);
        output.assign(size_t(kReplySize), 0);
    } catch (...) {
        return VN_ERR_MEMORY;
    }
    size_t at = 0;
    for (int32_t k = 2; k < n; ++k) {
        const size_t len = strlen(A.T(k));
        // The NUL is not copied, because the block is already zeroed and stepping by len + 1
        // leaves one behind each text.
        memcpy(&input[at], A.T(k), len);
        at += len + 1;
    }
    int32_t result = 0;
    const int32_t r = IMPL_InvokeExternalDialog(VXHANDLE(A.U(0)), A.I(1), input.data(), kReplySize, output.data(),
                                                &result);
    if (r != 0) return r;
    output.back() = 0;
    // The result comes first, and texts are added only when it is 0. With texts x and y the reply
    // is 0,"x","y"; any other result is answered by its number alone. The loop stops at the first
    // empty text, at the end of the block or when the reply takes no more.
    int32_t w = Put(reply, "%d", int(result));
    // A confirmed dialog's output texts follow, each between double quotes.
    for (size_t p = 0; result == 0 && w == 0 && p < output.size() && output[p]; p += strlen(&output[p]) + 1)
        w = Add(reply, ",\"%s\"", &output[p]);
    return w;
}
int32_t GetErrorMessage(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetErrorMessage");
    return reply ? IMPL_GetErrorMessage(A.I(0), kReplySize, reply) : VN_ERR_INVALID_PARAMETERS;
}
int32_t NotifyUnits(char* reply, int32_t item) {
    int32_t units = 0;
    const int32_t r = IMPL_GetNotifyUnits(&units, item);
    return r == 0 ? Put(reply, "%d", int(units)) : r;
}
int32_t GetHotspotNotifyUnits(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetHotspotNotifyUnits");
    return NotifyUnits(reply, 4);
}
int32_t GetMouseNotifyUnits(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetMouseNotifyUnits");
    return NotifyUnits(reply, 11);
}
int32_t VBXLinkUnNotify(int32_t n, char** a, char*) {
    DSVR_ARGS("VBXLinkUnNotify");
    // DSVR_AdviseStop answers 1 for a known item and 0 for an unknown one, which it also logs;
    // here that turns into status 0 or a failure.
    return DSVR_AdviseStop(A.T(0)) == 1 ? 0 : VN_ERR_FAILURE;
}

// The null pair ends the list for the loop that binds it. Names must match the command table with
// case, since a binding without a matching row is passed over silently.
const DSVR_Binding kHandlers[] = {
    {"DumpCommandTable", DumpCommandTable},
    {"GetASCII85TagBlob", GetASCII85TagBlob},
    {"GetErrorMessage", GetErrorMessage},
    {"GetHotspotNotifyUnits", GetHotspotNotifyUnits},
    {"GetLastDDEError", GetLastDDEError},
    {"GetMouseNotifyUnits", GetMouseNotifyUnits},
    {"InvokeExternalDialog", InvokeExternalDialog},
    {"VBXLinkUnNotify", VBXLinkUnNotify},
    {"QAInfo", QAInfo},
    {"NotifyVXAPIInUse", NotifyItem<0>},
    {"NotifyVXChangeDocwin", NotifyItem<1>},
    {"NotifyVXChangePage", NotifyItem<2>},
    {"NotifyVXCheckIn", NotifyItem<3>},
    {"NotifyVXCheckOut", NotifyItem<4>},
    {"NotifyVXCloseAll", NotifyItem<5>},
    {"NotifyVXCloseDocwinId", NotifyItem<6>},
    {"NotifyVXCloseVx", NotifyItem<7>},
    {"NotifyVXDeleteLayer", NotifyItem<8>},
    {"NotifyVXDeletePage", NotifyItem<9>},
    {"NotifyVXFileLoadFailed", NotifyItem<10>},
    {"NotifyVXHotspotActivated", NotifyItem<11>},
    {"NotifyVXHotspotDeleted", NotifyItem<12>},
    {"NotifyVXHotspotHighlighted", NotifyItem<13>},
    {"NotifyVXHotspotPlaced", NotifyItem<14>},
    {"NotifyVXHSAActivated", NotifyItem<15>},
    {"NotifyVXLanguageChanged", NotifyItem<16>},
    {"NotifyVXMenuIntercept", NotifyItem<17>},
    {"NotifyVXMouseClick", NotifyItem<18>},
    {"NotifyVXMouseMove", NotifyItem<19>},
    {"NotifyVXNewDocwin", NotifyItem<20>},
    {"NotifyVXNewLayer", NotifyItem<21>},
    {"NotifyVXNewPage", NotifyItem<22>},
    {"NotifyVXOCRRequest", NotifyItem<23>},
    {"NotifyVXOperationIntercept", NotifyItem<24>},
    {"NotifyVXPrintComplete", NotifyItem<25>},
    {"NotifyVXRelativeMeasure", NotifyItem<26>},
    {"NotifyVXRemovePrintRequest", NotifyItem<27>},
    {"NotifyVXScanComplete", NotifyItem<28>},
    {"NotifyVXScroll", NotifyItem<29>},
    {"NotifyVXSelectObject", NotifyItem<30>},
    {"NotifyVXTerminationRequest", NotifyItem<31>},
    {"NotifyVXVectorObjectPlaced", NotifyItem<32>},
    {"NotifyVXZoom", NotifyItem<33>},
    {nullptr, nullptr},
};

} // namespace

const DSVR_Binding* DiagnosticHandlers() { return kHandlers; }
