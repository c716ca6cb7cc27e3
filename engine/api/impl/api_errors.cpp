// API status codes: their texts, the core's results and last error turned into them, and the
// report of the whole table.
#include <cinttypes>
#include <cstdarg>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "vx/api.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/irpt.h"
#include "vx/msg.h"

#include "impl/api_frame.h"
#include "impl/api_tables.h"

namespace {

const vx::api::ErrorRow kErrors[] = {
#define VN_ERROR_ROW(code, name, message, text) {code, #name, message, text},
#include "impl/api_errors.inc"
#undef VN_ERROR_ROW
};
static_assert(std::size(kErrors) == 121);

struct ResultPair {
    int32_t engine, api;
};
const ResultPair kResults[] = {
#define VN_RESULT_ROW(engine, api) {engine, api},
#include "impl/api_results.inc"
#undef VN_RESULT_ROW
};

constexpr MSGID kFailureText = 32832;
constexpr int32_t kReportKind = 1646;

unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

void ReportLine(OBJ_Object* h, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ReportLine(OBJ_Object* h, const char* format, ...) {
    char line[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    IRPT_WriteLine(h, line);
}

} // namespace

const vx::api::ErrorRow* API_ErrorRowsForTests(size_t* count) {
    if (count) *count = std::size(kErrors);
    return kErrors;
}

int32_t IMPL_GetErrorMessage(int32_t error, int32_t bufferSize, char* pBuffer) {
    VN_IMPL_FRAME("GetErrorMessage", "error=%" PRId32 ", bufferSize=%" PRId32 ", pBuffer=%#lX", error, bufferSize,
                  Ptr(pBuffer));
    MSGID id = kFailureText;
    for (const vx::api::ErrorRow& row : kErrors)
        if (row.code == error) {
            id = MSGID(row.message);
            break;
        }
    if (pBuffer && bufferSize > 0) MSG_LoadStringEx(0, id, pBuffer, bufferSize);
    return 0;
}

int32_t IMPL_GetLastError(int32_t cbBuffer, char* pBuffer) {
    VN_IMPL_FRAME("GetLastError", "cbBuffer=%" PRId32 ", pBuffer=%#lX", cbBuffer, Ptr(pBuffer));
    const int32_t last = MSG_GetLastError(pBuffer ? cbBuffer : 0, pBuffer);
    if (last == 1273) return VN_ERR_MEMORY;
    if (last == 1319) return VN_ERR_INVALID_FORMAT;
    return VN_ERR_FAILURE;
}

int32_t IMPL_ConvertResultToAPI(int32_t engineResult) {
    for (const ResultPair& p : kResults)
        if (p.engine == engineResult) return p.api;
    return VN_ERR_FAILURE;
}

int32_t API_WriteApiErrorMessagesReport(OBJ_Object* storage, int32_t replace) {
    OBJ_Object* h = IRPT_OpenStorage(storage, replace);
    if (!h) return -1;
    IRPT_WriteHeader(h, kReportKind);
    ReportLine(h, "%-25.25s%s", "MESSAGE ID", "The name of this identifier.");
    ReportLine(h, "%-25.25s%s", "VALUE", "The numeric value of this identifier.");
    ReportLine(h, "%-25.25s%s", "MESSAGE", "The text form of the error message.");
    ReportLine(h, "\r\n\r\n");
    ReportLine(h, "%-30.30s, %-5.5s, %-50.50s", "MESSAGE ID", "VALUE", "MESSAGE");
    char text[200];
    for (const vx::api::ErrorRow& row : kErrors) {
        MSG_LoadStringEx(0, MSGID(row.message), text, int32_t(sizeof text));
        ReportLine(h, "%-30.30s, %5d, %-50.50s", row.name, int(row.code), text);
    }
    IRPT_WriteFooter(h);
    FLR_Close(h);
    return 0;
}
