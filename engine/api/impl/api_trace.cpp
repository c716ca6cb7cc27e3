// The trace writers: each kind of line has a lowest trace level, read from the API settings
// for every line so a changed setting takes effect at once.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include "impl/api_frame.h"

namespace {

constexpr size_t kLogLine = 200;
constexpr size_t kFormatted = 4096;   // a caller-formatted line is cut at 4,095 characters

bool Wanted(int32_t level) { return vx::api::TraceLevel() >= level; }

// The log takes lines of at most 200 characters: a longer line goes in pieces.
void Write(const char* line) {
    size_t n = strlen(line);
    if (n <= kLogLine) {
        MSG_WriteLogLine_Named(line, __FILE__, __LINE__);
        return;
    }
    char piece[kLogLine + 1];
    for (size_t at = 0; at < n; at += kLogLine) {
        size_t k = n - at < kLogLine ? n - at : kLogLine;
        memcpy(piece, line + at, k);
        piece[k] = 0;
        MSG_WriteLogLine_Named(piece, __FILE__, __LINE__);
    }
}

// Formats into a block of the size the writer asks; no memory loses the line.
void Emit(size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Emit(size_t size, const char* format, ...) {
    auto* block = static_cast<char*>(RMM_AllocName(1, size, __FILE__, __LINE__));
    if (!block) return;
    va_list ap;
    va_start(ap, format);
    vsnprintf(block, size, format, ap);
    va_end(ap);
    Write(block);
    RMM_Free(block);
}

// A prefix and the caller's own format, in one 4,096-byte block.
void EmitFormatted(int32_t level, const char* word, const char* name, const char* format, va_list ap) {
    auto* block = static_cast<char*>(RMM_AllocName(1, kFormatted, __FILE__, __LINE__));
    if (!block) return;
    int n = snprintf(block, kFormatted, "TRACE:%d (%s: %s)  ", int(level), word, name ? name : "");
    if (n >= 0 && size_t(n) < kFormatted - 1 && format) vsnprintf(block + n, kFormatted - size_t(n), format, ap);
    Write(block);
    RMM_Free(block);
}

const char* ActivityWord(int16_t kind) {
    static const char* const kWords[] = {"Execute", "Request", "Poke", "Error", "Result", "CAPI Function", "Resolver"};
    return kind >= 1 && kind <= 7 ? kWords[kind - 1] : "Unknown";
}

size_t Len(const char* s) { return s ? strlen(s) : 0; }

} // namespace

int32_t vx::api::TraceLevel() {
    auto* api = static_cast<const CFG_ApiSettings*>(CFG_GetDefaults(CFG_API, 0));
    return api ? api->traceLevel : 0;
}

void API_TraceActivity(const char* text, int16_t kind, const char*, int) {
    if (!Wanted(1)) return;
    const char* word = ActivityWord(kind);
    Emit(Len(text) + Len(word) + 50, "TRACE:1 (%s) %s", word, text ? text : "");
}

void API_TraceResult(const char* name, int32_t result, const char*, int) {
    if (!Wanted(1)) return;
    Emit(Len(name) + 50, "TRACE:1 (RETURN CODE: %s) %" PRId32, name ? name : "", result);
}

void API_TraceReply(const char* name, const char* reply, const char*, int) {
    if (!Wanted(2)) return;
    Emit(Len(name) + Len(reply) + 50, "TRACE:2 (REPLY: %s) %s", name ? name : "", reply ? reply : "");
}

void API_TraceNotify(int32_t code, const char* text, const char*, int) {
    if (!Wanted(3)) return;
    Emit(Len(text) + 50, "TRACE:3 (NOTIFY: %" PRId32 ") %s", code, text ? text : "");
}

void API_TraceQuery(int32_t code, const char*, int) {
    if (!Wanted(3)) return;
    Emit(100, "TRACE:3 (QUERY: %" PRId32 ")", code);
}

#define VN_TRACE_FORMATTED(entry, level, word)                                  \
    void entry(const char* name, const char*, int, const char* format, ...) {   \
        if (!Wanted(level)) return;                                             \
        va_list ap;                                                             \
        va_start(ap, format);                                                   \
        EmitFormatted(level, word, name, format, ap);                           \
        va_end(ap);                                                             \
    }
VN_TRACE_FORMATTED(API_TraceParameters, 4, "PARAMETERS")
VN_TRACE_FORMATTED(API_TraceReturnValues, 4, "RETURN VALUES")
VN_TRACE_FORMATTED(API_TraceInfo, 5, "INFO")
VN_TRACE_FORMATTED(API_TraceMessage, 10, "MSG")
#undef VN_TRACE_FORMATTED
