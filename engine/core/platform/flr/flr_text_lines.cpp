// Characters and text lines on a handle; renaming and deleting files.
#include "flr_internal.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <unistd.h>
#include "vx/alloc_guard.h"

namespace {

using namespace vx::flr;

constexpr uint8_t kCtrlZ = 0x1A;
constexpr int32_t kLinePiece = 1024;

bool Buffered(OBJ_Object* handle) {
    Handle* h = AsHandle(handle);
    return h && h->buffer;
}

} // namespace

int32_t FLR_GetChar(OBJ_Object* h, FLR_CharRecord* c) {
    if (!c) return FLR_ERR_CHAREOF;
    uint8_t b[2];
    if (FLR_Read(h, b, 1) != 1) return FLR_ERR_CHAREOF;
    c->length = 1;
    c->bytes[0] = b[0];
    if (IsLeadByte(b[0])) {
        if (FLR_Read(h, b + 1, 1) != 1) return FLR_ERR_CHAREOF;
        c->length = 2;
        c->bytes[1] = b[1];
    }
    return 0;
}

int32_t FLR_UngetChar(OBJ_Object* h, const FLR_CharRecord* c) {
    if (!c || c->length < 1 || c->length > 2) return -1;
    return SeekTo(h, -c->length, FLR_SEEK_CUR) < 0 ? -1 : 0;
}

int32_t FLR_PutChar(OBJ_Object* h, const FLR_CharRecord* c) {
    if (!c || c->length < 1 || c->length > 2) return FLR_ERR_CHARWRITE;
    return FLR_Write(h, c->bytes, c->length) == c->length ? 0 : FLR_ERR_CHARWRITE;
}

// One line without its end. CR, LF, CR LF and LF CR each end a line; CR CR and LF LF are
// two ends. A line longer than the buffer goes on in the next call. Unbuffered handles
// also stop at Ctrl-Z, the old end-of-text mark.
char* FLR_GetLine(char* buffer, int32_t size, OBJ_Object* handle) {
    if (!buffer || size <= 0) return nullptr;
    buffer[0] = 0;
    Handle* h = AsHandle(handle);
    if (!h) return nullptr;
    int64_t start = Tell(h);
    if (start < 0) return nullptr;
    bool ctrlZ = !Buffered(handle);
    int32_t stored = 0;
    int64_t consumed = -1; // bytes taken from the data, once the line end is known
    bool any = false;
    while (stored < size - 1 && consumed < 0) {
        int32_t want = size - 1 - stored;
        if (want > kLinePiece) want = kLinePiece;
        int32_t got = FLR_Read(handle, buffer + stored, want);
        if (got <= 0) break;
        any = true;
        for (int32_t i = stored; i < stored + got; ++i) {
            uint8_t c = uint8_t(buffer[i]);
            if (c == '\r' || c == '\n') {
                uint8_t other = c == '\r' ? '\n' : '\r';
                consumed = i + 1;
                if (i + 1 < stored + got) {
                    if (uint8_t(buffer[i + 1]) == other) ++consumed;
                } else {
                    uint8_t next;
                    if (FLR_Read(handle, &next, 1) == 1 && next == other) ++consumed;
                }
                stored = i;
                break;
            }
            if (c == kCtrlZ && ctrlZ) {
                consumed = i;
                stored = i;
                break;
            }
        }
        if (consumed < 0) {
            stored += got;
            if (got < want) break;
        }
    }
    if (consumed < 0) consumed = stored;
    buffer[stored] = 0;
    SeekTo(handle, start + consumed, FLR_SEEK_SET);
    if (!any || (consumed == 0 && stored == 0)) {
        buffer[0] = 0;
        return nullptr;
    }
    return buffer;
}

int32_t FLR_PutLine(const char* text, OBJ_Object* h) {
    int32_t n = text ? int32_t(strlen(text)) : 0;
    if (n > 0 && FLR_Write(h, text, n) != n) return -1;
    return FLR_Write(h, "\r\n", 2) == 2 ? 0 : -1;
}

namespace vx::flr {

int32_t DeleteByName(const char* full) {
    if (!full || !full[0]) return -1;
    return ::unlink(SystemName(full).c_str()) == 0 ? 0 : -1;
}

} // namespace vx::flr

int32_t FLR_DeleteFile(const FLR_FileSpec* spec) {
    if (!spec || !spec->name[0]) return -1;
    return ::unlink(SystemName(spec).c_str()) == 0 ? 0 : -1;
}

// Never replaces an existing file, as callers of a rename expect.
int32_t FLR_Rename(const FLR_FileSpec* from, const FLR_FileSpec* to) try {
    if (!from || !to || !from->name[0] || !to->name[0]) return -1;
    std::string a = SystemName(from), b = SystemName(to);
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::link(a.c_str(), b.c_str()) != 0) return -1;
    return ::unlink(a.c_str()) == 0 ? 0 : -1;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
