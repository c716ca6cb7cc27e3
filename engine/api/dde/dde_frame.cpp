// The command rows' argument shapes, their checked reading and the bounded replies.
#include "dde/dde_frame.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <climits>
#include <cstring>
#include <iterator>

#include "vx/api.h"
#include "vx/sel_num.h"
#include "dde/dde_internal.h"

namespace vx::api::dde {
namespace {

constexpr uint32_t C(int k) { return 1u << k; }

const ArgRow kArgRows[] = {
#define DDEARGS(name, counts, marks) {name, counts, marks},
#include "dde/dde_command_args.inc"
#undef DDEARGS
};

int32_t Write(char* reply, size_t at, const char* format, va_list ap) {
    if (!reply) return 0;
    const size_t room = size_t(kReplySize) - at;
    const int w = vsnprintf(reply + at, room, format, ap);
    if (w < 0) {
        reply[at] = 0;
        return VN_ERR_FAILURE;
    }
    // A cut reply keeps its first 63,999 characters.
    return size_t(w) >= room ? 2 : 0;
}

// A checked number beyond 32 bits is refused rather than wrapped; ids may use all 32 bits.
bool InRange(const char* text, bool id) {
    errno = 0;
    const long long v = strtoll(text, nullptr, 10);
    if (errno == ERANGE) return false;
    return v >= INT32_MIN && v <= (id ? (long long)UINT32_MAX : (long long)INT32_MAX);
}

} // namespace

const ArgRow* ArgRows() { return kArgRows; }
int ArgRowCount() { return int(std::size(kArgRows)); }

const ArgRow* ArgRowOf(const char* name) {
    for (const ArgRow& r : kArgRows)
        if (strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

int32_t ReadArgs(const ArgRow* row, int32_t n, char** a, Args* out) {
    if (!row || n < 0 || n >= kMaxArgs || !(row->counts & (1u << (n < 31 ? n : 31)))) return VN_ERR_INVALID_ARG_COUNT;
    out->n = n;
    out->a = a;
    const size_t marks = strlen(row->marks);
    for (int32_t k = 0; k < n; ++k) {
        const char* text = a[k] ? a[k] : "";
        const char mark = size_t(k) < marks ? row->marks[k] : 't';
        switch (mark) {
        case 'n':
            if (DSVR_ArgInt(text, &out->v[k]) != 0 || !InRange(text, false)) return VN_ERR_INVALID_PARAMETERS;
            out->r[k] = out->v[k];
            break;
        case 'i':
            if (DSVR_ArgLong(text, &out->v[k]) != 0 || !InRange(text, true)) return VN_ERR_INVALID_PARAMETERS;
            out->r[k] = out->v[k];
            break;
        case 'r':
            if (DSVR_ArgReal(text, &out->r[k]) != 0) return VN_ERR_INVALID_PARAMETERS;
            // Its whole part goes with it: a real past the 32-bit range has none and is refused.
            if (!(out->r[k] > -2147483649.0 && out->r[k] < 2147483648.0)) return VN_ERR_INVALID_PARAMETERS;
            out->v[k] = int32_t(out->r[k]);
            break;
        case '~':
            out->v[k] = DSVR_ArgLoose(text);
            out->r[k] = out->v[k];
            break;
        case 'q':
            out->r[k] = DSVR_ArgLooseReal(text);
            break;
        case 'f':
            if (strlen(text) > size_t(kMaxFileName)) return VN_ERR_INVALID_FILENAME;
            break;
        default:
            break;
        }
    }
    return 0;
}

int32_t Put(char* reply, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int32_t r = Write(reply, 0, format, ap);
    va_end(ap);
    return r;
}

int32_t Add(char* reply, const char* format, ...) {
    if (!reply) return 0;
    const size_t at = strnlen(reply, size_t(kReplySize) - 1);
    if (at >= size_t(kReplySize) - 1) return 2;
    va_list ap;
    va_start(ap, format);
    const int32_t r = Write(reply, at, format, ap);
    va_end(ap);
    return r;
}

// Exactly the given decimals (the core's writer drops trailing zeros).
const char* Real(char* buffer, int32_t size, double value, int32_t decimals) {
    SEL_OS_ftoa(buffer, size, value, decimals > 0 ? -decimals : decimals);
    return buffer;
}

} // namespace vx::api::dde

int32_t DSVR_CommandArgs(int32_t index, const char** name, uint32_t* counts, const char** marks) {
    using namespace vx::api::dde;
    if (index < 0 || index >= ArgRowCount()) return -1;
    const ArgRow& r = ArgRows()[index];
    if (name) *name = r.name;
    if (counts) *counts = r.counts;
    if (marks) *marks = r.marks;
    return 0;
}
