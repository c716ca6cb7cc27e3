// Command handlers for diagnostics: the command table report, the last status, pixel and
// memory counts and the ASCII85 tag block.
#include <cstdint>
#include <string>
#include <vector>

#include "vx/api.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/irpt.h"
#include "dde/dde_frame.h"
#include "dde/dde_internal.h"

using namespace vx::api::dde;

namespace {

constexpr int32_t kCommandReport = 1641;

// No file: the report goes to the log. A file: a report storage made for it (mode 1, 0 or -1).
int32_t DumpCommandTable(int32_t n, char** a, char*) {
    DSVR_ARGS("DumpCommandTable");
    if (n == 0) return DSVR_WriteCommandReport(nullptr);
    const int32_t mode = n == 2 ? A.I(1) : 1;
    if (mode != 0 && mode != 1 && mode != -1) return VN_ERR_INVALID_PARAMETERS;
    FLR_FileSpec spec{};
    if (FLR_SplitPath(A.T(0), spec.folder, spec.name) != 0 || !spec.name[0]) return VN_ERR_FAILURE;
    OBJ_Object* storage = IRPT_CreateStorage(&spec, kCommandReport);
    if (!storage) return VN_ERR_FAILURE;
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
    if ((A.I(0) == 1) != (n == 2)) return VN_ERR_INVALID_ARG_COUNT;
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    if (A.I(0) == 1) {
        int32_t black = 0, white = 0;
        const int32_t r = IMPL_GetRasterPixelCount(&black, &white, A.U(1));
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
        if (r != 0 && r != 2) return r;
        block.back() = 0;
        for (const char* p = block.data(); *p; ++p) {
            if (*p == '\r') line += '\\';
            else if (*p == '\n') line += "z,";
            else line += *p;
        }
        const int32_t w = Put(reply, "%s", line.c_str());
        return w != 0 ? w : r;
    } catch (...) {
        return VN_ERR_MEMORY;
    }
}

const DSVR_Binding kHandlers[] = {
    {"DumpCommandTable", DumpCommandTable},
    {"GetASCII85TagBlob", GetASCII85TagBlob},
    {"GetLastDDEError", GetLastDDEError},
    {"QAInfo", QAInfo},
    {nullptr, nullptr},
};

} // namespace

const DSVR_Binding* DiagnosticHandlers() { return kHandlers; }
