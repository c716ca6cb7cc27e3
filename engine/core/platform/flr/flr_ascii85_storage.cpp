// ASCII85 blocks: a binary file carried as lines of base-85 groups inside a text file
// that starts with "|>$$'85", served as a read-only storage of the decoded bytes.
#include "flr_internal.h"

#include <cstring>

#include "vx/rmm.h"

namespace {

using vx::flr::Handle;
using vx::flr::Storage;

constexpr char kMarker[] = "|>$$'85";
constexpr int kMarkerSize = 7;
constexpr int kMaxHeaderLine = 127;
constexpr int kMaxLineEnd = 15;
// Longest data line accepted (decoded bytes); a real block carries a few dozen.
constexpr uint32_t kMaxPerLine = 1u << 20;
constexpr uint32_t kMaxSize = 0x7FFFFFFF;

bool IsDigit85(uint8_t c) { return c >= '!' && c <= 'u'; }
bool IsLineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

int64_t ReadAt(OBJ_Object* h, int64_t at, void* buffer, int32_t count) {
    int32_t hi = int32_t(at >> 32);
    FLR_Seek(h, int32_t(uint32_t(at)), &hi, FLR_SEEK_SET);
    return FLR_Read(h, buffer, count);
}

// Decodes whole groups of a line into out (room for `room` bytes); stops at the first
// character or group that is not base-85. Gives the bytes decoded.
uint32_t DecodeLine(const uint8_t* text, uint32_t chars, uint8_t* out, uint32_t room) {
    uint32_t n = 0;
    for (uint32_t g = 0; g + 5 <= chars && n + 4 <= room; g += 5) {
        uint64_t v = 0;
        for (int k = 0; k < 5; ++k) {
            uint8_t c = text[g + k];
            if (!IsDigit85(c)) return n;
            v = v * 85 + (c - 33);
        }
        if (v > 0xFFFFFFFFull) return n;
        out[n++] = uint8_t(v >> 24);
        out[n++] = uint8_t(v >> 16);
        out[n++] = uint8_t(v >> 8);
        out[n++] = uint8_t(v);
    }
    return n;
}

struct Layout {
    int64_t firstLine;
    uint32_t perLine;
    uint8_t eol[kMaxLineEnd];
    int eolLength;
    uint32_t size;
    int64_t tagStart;
    int64_t fileEnd;
};

// Finds the "xFileData=" line after the marker.
bool FindDataLine(OBJ_Object* fh, Layout& L) {
    int64_t pos = kMarkerSize;
    uint8_t line[kMaxHeaderLine + kMaxLineEnd + 2];
    for (;;) {
        int64_t n = ReadAt(fh, pos, line, sizeof line);
        if (n <= 0) return false;
        int text = 0;
        while (text < n && text < kMaxHeaderLine && !IsLineEnd(line[text])) ++text;
        int end = text;
        while (end < n && IsLineEnd(line[end])) ++end;
        int eol = end - text;
        if (eol > kMaxLineEnd) return false;
        if (text >= 10 && memcmp(line, "xFileData=", 10) == 0) {
            if (eol == 0) return false;
            uint64_t v = 0;
            int i = 10;
            if (i == text) return false;
            for (; i < text; ++i) {
                if (line[i] < '0' || line[i] > '9') return false;
                v = v * 10 + (line[i] - '0');
                if (v > kMaxPerLine) return false;
            }
            if (v == 0 || v % 4 != 0) return false;
            L.perLine = uint32_t(v);
            memcpy(L.eol, line + text, size_t(eol));
            L.eolLength = eol;
            L.firstLine = pos + end;
            return true;
        }
        if (end == 0) return false;
        pos += end;
    }
}

// The trailer: a line end, 'v' and two base-85 digits counting the bytes of the last data
// line, found from the end backwards; the first candidate that agrees with the line
// layout is taken, so a trailing text that happens to hold such bytes does not confuse it.
bool FindTrailer(OBJ_Object* fh, Layout& L, uint32_t stride) {
    const int E = L.eolLength;
    const int64_t window = 4096;
    const int64_t overlap = E + 3;
    uint8_t buf[4096 + 32];
    int64_t hi = L.fileEnd;
    while (hi > L.firstLine) {
        int64_t lo = hi - window;
        if (lo < L.firstLine - E) lo = L.firstLine - E;
        int64_t want = hi - lo;
        if (ReadAt(fh, lo, buf, int32_t(want)) != want) return false;
        // Candidate 'v' at buf[i], preceded by the line end and followed by two digits.
        for (int64_t i = want - 3; i >= E; --i) {
            if (buf[i] != 'v' || !IsDigit85(buf[i + 1]) || !IsDigit85(buf[i + 2])) continue;
            if (memcmp(buf + i - E, L.eol, size_t(E)) != 0) continue;
            int64_t vpos = lo + i;
            if (vpos < L.firstLine) continue;
            uint32_t last = uint32_t(buf[i + 1] - 33) * 85 + uint32_t(buf[i + 2] - 33);
            if (last > L.perLine) continue;
            int64_t data = vpos - L.firstLine;
            uint64_t size;
            if (data == 0) {
                if (last != 0) continue;
                size = 0;
            } else {
                if (last == 0) continue;
                int64_t r = data % stride;
                if (r == 0) r = stride;
                if (r < int64_t((last + 3) / 4 * 5) + E) continue;
                size = uint64_t((data - r) / stride) * L.perLine + last;
            }
            if (size > kMaxSize) return false;
            L.size = uint32_t(size);
            L.tagStart = vpos + 3;
            return true;
        }
        if (lo <= L.firstLine - E) break;
        hi = lo + overlap;
    }
    return false;
}

} // namespace

namespace vx::flr {

OBJ_Object* Ascii85Probe(OBJ_Object* fileHandle) {
    Handle* fh = AsHandle(fileHandle);
    int64_t back = fh->pos;
    uint8_t head[kMarkerSize];
    fh->pos = 0;
    bool marked = FileRead(fh, 0, head, kMarkerSize) == kMarkerSize &&
                  memcmp(head, kMarker, kMarkerSize) == 0;
    if (!marked) {
        fh->pos = back;
        return nullptr;
    }
    bool hadBuffer = fh->buffer != nullptr;
    BufferAttach(fh);
    Layout L;
    memset(&L, 0, sizeof L);
    L.fileEnd = FileSize(fh);
    uint32_t stride = 0;
    bool ok = FindDataLine(fileHandle, L);
    if (ok) {
        stride = L.perLine / 4 * 5 + uint32_t(L.eolLength);
        ok = FindTrailer(fileHandle, L, stride);
    }
    int64_t tagLength = ok ? L.fileEnd - L.tagStart : 0;
    if (ok && (tagLength < 0 || tagLength > int64_t(kMaxSize))) ok = false;

    OBJ_Object* o = nullptr;
    Storage* s = nullptr;
    if (ok) {
        void* data = nullptr;
        o = NewObject(OBJ_TYPE_STORAGE, sizeof(Storage), &data);
        s = static_cast<Storage*>(data);
    }
    if (s) {
        s->kind = FLR_KIND_ASCII85;
        s->a85.decodedLine = -1;
        s->a85.tagText = static_cast<char*>(RMM_AllocName(size_t(tagLength) + 1, 1, VX_HERE));
        s->a85.line = static_cast<uint8_t*>(RMM_AllocName(stride, 1, VX_HERE));
        s->a85.decoded = static_cast<uint8_t*>(RMM_AllocName(L.perLine, 1, VX_HERE));
        bool built = s->a85.tagText && s->a85.line && s->a85.decoded;
        if (built && tagLength > 0)
            built = ReadAt(fileHandle, L.tagStart, s->a85.tagText, int32_t(tagLength)) == tagLength;
        if (built) {
            s->a85.tagText[tagLength] = 0;
            s->a85.firstLine = L.firstLine;
            s->a85.size = L.size;
            s->a85.stride = stride;
            s->a85.perLine = L.perLine;
            s->a85.handle = fileHandle; // the caller's reference passes to the block
            return o;
        }
        Release(o);
    }
    if (!hadBuffer) BufferFree(fh);
    fh->pos = back;
    return nullptr;
}

void Ascii85Free(Storage* s) {
    OBJ_Object* h = s->a85.handle;
    s->a85.handle = nullptr;
    Release(h);
    RMM_Free(s->a85.tagText);
    RMM_Free(s->a85.line);
    RMM_Free(s->a85.decoded);
    s->a85.tagText = nullptr;
    s->a85.line = s->a85.decoded = nullptr;
}

// Decodes data line `index` into the storage's line cache; gives its byte count.
static uint32_t DecodeIndex(Storage* s, int64_t index) {
    Ascii85& a = s->a85;
    if (a.decodedLine == index) return a.decodedCount;
    a.decodedLine = -1;
    int64_t at = a.firstLine + index * int64_t(a.stride);
    int64_t n = ReadAt(a.handle, at, a.line, int32_t(a.stride));
    if (n <= 0) return 0;
    uint32_t chars = uint32_t(n);
    uint32_t full = a.perLine / 4 * 5;
    if (chars > full) chars = full;
    a.decodedCount = DecodeLine(a.line, chars, a.decoded, a.perLine);
    a.decodedLine = index;
    return a.decodedCount;
}

int64_t Ascii85Read(Storage* s, Handle* h, void* buffer, int64_t count) {
    Ascii85& a = s->a85;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t got = 0;
    while (got < count && h->mpos < a.size) {
        int64_t index = h->mpos / a.perLine;
        uint32_t off = h->mpos % a.perLine;
        uint32_t n = DecodeIndex(s, index);
        // The last line holds only what the trailer says.
        uint64_t lineEnd = uint64_t(index) * a.perLine + n;
        if (lineEnd > a.size) n = uint32_t(a.size - uint64_t(index) * a.perLine);
        if (off >= n) break;
        uint32_t take = n - off;
        if (int64_t(take) > count - got) take = uint32_t(count - got);
        memcpy(out + got, a.decoded + off, take);
        got += take;
        h->mpos += take;
        if (n < a.perLine && h->mpos < a.size && off + take == n) break; // a damaged line
    }
    return got;
}

int64_t Ascii85Seek(Storage* s, Handle* h, int64_t offset, int32_t origin) {
    int64_t base = origin == FLR_SEEK_SET ? 0 : origin == FLR_SEEK_CUR ? h->mpos : s->a85.size;
    int64_t target;
    if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : s->a85.size;
    if (target < 0) target = 0;
    if (target > int64_t(s->a85.size)) target = s->a85.size;
    h->mpos = uint32_t(target);
    return target;
}

static const char* Ascii85TagText(OBJ_Object* handle) {
    Handle* h = AsHandle(handle);
    if (!h || h->kind != FLR_KIND_ASCII85) return nullptr;
    Storage* s = h->stg;
    return s ? s->a85.tagText : nullptr;
}

} // namespace vx::flr

const char* FLR_ASCII85_GetTagData(OBJ_Object* handle) { return vx::flr::Ascii85TagText(handle); }
