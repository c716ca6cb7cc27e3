// Reading a file's raster header: recognition, the clear-text metafile in front of an
// image, the registered reader and its checks; display strings and format queries.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "tif_internal.h"
#include "vx/eel.h"
#include "vx/fmt.h"
#include "vx/obj.h"

// Turns the start of an image file into a filled raster header and answers questions about raster
// formats. Both read calls share one path: it recognises the family unless the caller names it,
// looks for a metafile in front of the image, then lets the reader registered for the family fill
// the header from the bytes behind it. A format number carries the family in its high byte and a
// data format in its low byte, and the page, layer and attribute queries split it that way. An
// unrecognised family gives the positive code 2402, a reader's refusal the negative -2404.
extern "C" int32_t CFG_UIconfigured(int32_t id);

using namespace vx::hel;

namespace {

constexpr const char* kModule = "readhdr";
constexpr int32_t kMaxWidth = 500000;

bool Sep(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '$' || c == '_'; }

// Whether the buffer (the file's first bytes) and the file's last 50 bytes say that a
// clear-text metafile precedes the data.
bool StartsWithMetafile(const uint8_t* b, int32_t n, const uint8_t* tail, int32_t tn) {
    if (n < 256) return false;
    int32_t i = 0, seps = 0, comments = 0;
    for (;;) {
        // Up to ten separators in all and up to four %...% comments may come before the BE, in any
        // mix. A comment that does not close before byte 253 rules a metafile out.
        if (i < n && Sep(b[i]) && seps < 10) { ++i; ++seps; continue; }
        if (i < n && b[i] == '%' && comments < 4) {
            int32_t j = i + 1;
            while (j < 253 && j < n && b[j] != '%') ++j;
            if (j >= 253 || j >= n) return false;
            i = j + 1;
            ++comments;
            continue;
        }
        break;
    }
    if (i + 1 >= n || toupper(b[i]) != 'B' || toupper(b[i + 1]) != 'E') return false;
    int32_t semi = -1;
    // The tail tells a metafile in front of an image from a file that is nothing but a metafile.
    // If MF stands before the last semicolon, blanks and NULs skipped, as in ENDMF; at the very
    // end, no image follows. A tail without a semicolon counts as image data.
    for (int32_t k = tn - 1; k >= 2; --k)
        if (tail[k] == ';') { semi = k; break; }
    if (semi < 0) return true;
    int32_t k = semi - 1;
    while (k >= 0 && (tail[k] == ' ' || tail[k] == '\t' || tail[k] == '\r' || tail[k] == '\n' || tail[k] == 0)) --k;
    return !(k >= 1 && toupper(tail[k]) == 'F' && toupper(tail[k - 1]) == 'M');
}

// The result counts from the current position, which is put back before the scan; 0 means that the
// image starts right there.
int32_t FindOffset(OBJ_Object* f) {
    int64_t at = vx::tif::Tell(f);
    int64_t size = vx::tif::FileSize(f);
    if (at < 0 || size < 0) return 0;
    std::vector<uint8_t> b(5000);
    int32_t n = FLR_Read(f, b.data(), 5000);
    if (n < 0) n = 0;
    uint8_t tail[50];
    // The tail never reaches back before the starting position. One that cannot be read in full
    // becomes empty, which StartsWithMetafile treats like a tail without a semicolon.
    int32_t tn = int32_t(std::min<int64_t>(50, size - at));
    if (tn < 0) tn = 0;
    if (tn > 0 && (!vx::tif::SeekTo(f, size - tn) || FLR_Read(f, tail, tn) != tn)) tn = 0;
    vx::tif::SeekTo(f, at);
    if (!StartsWithMetafile(b.data(), n, tail, tn)) return 0;
    return hel_FindDataOffset(b.data(), n);
}

int32_t ReadWith(OBJ_Object* hobj, int32_t family, OBJ_Object* f, bool determined) {
    Header* h = HEL_Data(hobj);
    if (!h || !f) return -1;
    int64_t start = vx::tif::Tell(f);
    if (start < 0) return -1;
    if (!determined) {
        uint16_t id = 0;
        family = HEL_DetermineHeader(f, &id);
        if (family == -2405) return -2405;
    }
    family &= 0xFFFF;
    if (family == 256 || family == 0) {
        ShowError(2402, 1492, 0, 0, kModule);
        return 2402;
    }
    if (family == 16640) return 2402;
    // Readers are registered per family, so the low byte goes: 0x0304 becomes 0x0300.
    family &= 0xFF00;
    vx::tif::SeekTo(f, start);
    int32_t offset = FindOffset(f);
    h->dataOffset = uint32_t(offset);
    const HEL_FORMAT* fmt = hel_FindFormat(family);
    ResetHeader(h);
    h->format = family;
    if (!fmt || !fmt->reader) {
        char name[260] = {};
        FLR_GetBaseFilename(f, name);
        MSG_DispError_Named(-1, 0, 1122, VXLPARAM(name), 0, kModule, 0);
        MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW);
        return -2404;
    }
    // At least one byte is allocated, even for a family registered with a header size of 0.
    uint16_t size = std::max<uint16_t>(fmt->headerSize, 1);
    auto* raw = static_cast<uint8_t*>(RMM_CallocName(1, size, kModule, __LINE__));
    if (!raw) {
        ShowError(-2405, 1273, 0, 0, kModule);
        return -2405;
    }
    if (!vx::tif::SeekTo(f, start + offset)) {
        RMM_Free(raw);
        return -2404;
    }
    // The size passes both ways: the reader is told how many bytes identify a file and may store
    // how many it kept, as the PCX reader does with 128. Until the reader succeeds, the buffer
    // belongs to this function and is freed on each failure.
    uint16_t got = std::min<uint16_t>(g_hel.identLength, size);
    if (fmt->reader(hobj, f, raw, &got) != 0) {
        RMM_Free(raw);
        char name[81] = {};
        HEL_GetHdrString(name, 81, family);
        ShowError(-2404, 1493, VXLPARAM(name), 0, kModule);
        return -2404;
    }
    if (CFG_UIconfigured(98)) h->rotation = 0;
    // Clamped again because the reader may have changed it; rawSize must not exceed the allocated
    // block.
    got = std::min<uint16_t>(got, size);
    RMM_Free(h->rawHeader);
    h->rawHeader = static_cast<uint8_t*>(RMM_ReAllocName(raw, 1, std::max<uint16_t>(got, 1), kModule, __LINE__));
    // If the shrinking call returns null, the larger block stays in use.
    if (!h->rawHeader) h->rawHeader = raw;
    h->rawSize = got;
    // A width of exactly 500000 passes. On refusal the header keeps its fields and its raw bytes.
    if (h->width > kMaxWidth) {
        ShowError(-2404, 1504, VXLPARAM(h->width), kMaxWidth, kModule);
        return -2404;
    }
    return 0;
}

} // namespace

extern "C" {

// Walks over metafiles standing one after another and returns the offset behind the last, with
// NULs, line ends and spaces skipped. In "BEGMF a; ENDMF;" plus two line feeds, ENDMF; starts at 9
// and ends at 15, so the result is 17.
int32_t hel_FindDataOffset(const uint8_t* b, int32_t n) {
    auto find = [&](const char* what, int32_t from) -> int32_t {
        int32_t len = int32_t(strlen(what));
        for (int32_t i = std::max(from, 0); i + len <= n; ++i)
            if (memcmp(b + i, what, size_t(len)) == 0) return i;
        return -1;
    };
    int32_t at = 0, end = -1;
    for (;;) {
        int32_t beg = find("BEGMF", at);
        if (beg < 0) break;
        int32_t e = find("ENDMF;", beg + 5);
        // An opened metafile without its end in the buffer gives 0, even after complete ones,
        // because the start of the image is then unknown.
        if (e < 0) return 0;
        end = e + 6;
        at = end;
    }
    if (end < 0) return 0;
    while (end < n && (b[end] == 0 || b[end] == '\r' || b[end] == '\n' || b[end] == ' ')) ++end;
    return end;
}

// Returns the family alone, or 256 for a null file, an unknown format or an id that needs more
// than 16 bits. The file position is restored, so a caller can read on from where it was.
int32_t HEL_DetermineHeader(OBJ_Object* f, uint16_t* identLength) {
    if (identLength) *identLength = g_hel.identLength;
    if (!f) return 256;
    int64_t at = vx::tif::Tell(f);
    FMT_FormatId id = FMT_DetermineRasterFormat(f);
    if (at >= 0) vx::tif::SeekTo(f, at);
    if (id == FMT_UNKNOWN || id == FMT_NO_HEADER || (id & 0xFFFF0000u)) return 256;
    return int32_t(id & 0xFF00u);
}

int32_t HEL_ReadHeader(OBJ_Object* header, OBJ_Object* f) {
    // ReadWith can switch off the show bit of the message mode; the guard confines that to this
    // call.
    ModeGuard guard;
    return ReadWith(header, 0, f, false);
}

int32_t HEL_ReadSpecialFormatHeader(OBJ_Object* header, int32_t family, OBJ_Object* f) {
    ModeGuard guard;
    return ReadWith(header, family, f, true);
}

char* HEL_GetHdrString(char* buffer, int32_t size, int32_t format) {
    if (!buffer || size <= 0) return buffer;
    const HEL_FORMAT* f = hel_FindFormat(format);
    int32_t id = f ? f->name : 1476;
    if (!f) Log(1476, 0, 0, kModule);
    // Emptied first, so a load that writes nothing still leaves a valid string.
    buffer[0] = 0;
    MSG_LoadStringEx(0, MSGID(id), buffer, size);
    buffer[size - 1] = 0;
    return buffer;
}

char* HEL_GetDataString(char* buffer, int32_t size, int32_t format) {
    if (!buffer || size <= 0) return buffer;
    const char* label = FMT_GetFormatLabel(FMT_FormatId(format & 0xFF));
    // Always terminated, even when the label fills the buffer.
    snprintf(buffer, size_t(size), "%s", label ? label : "");
    return buffer;
}

int32_t HEL_GetColorString(char* buffer, int32_t size, Header* h) {
    if (!buffer || size <= 0 || !h || !h->colours) return 0;
    const SEL_CLOR* c = h->colours;
    int32_t id, number;
    if (c->bits == 1) { id = 1324; number = 2; }
    else if (c->bits == 8) {
        id = c->greyKind ? 1326 : 1325;
        number = c->capacity ? c->capacity : 256;
    } else { id = c->greyKind ? 1328 : 1327; number = 24; }
    char fmt[81] = {};
    // The loaded text is itself the printf format and is given one int, so each of these strings
    // may use only one integer conversion.
    MSG_LoadStringEx(0, MSGID(id), fmt, std::min<int32_t>(81, size));
    int32_t n = snprintf(buffer, size_t(size), fmt, number);
    // snprintf returns the length it wanted, not what fitted: 20 characters into a buffer of 8 are
    // reported as 7.
    return std::min<int32_t>(std::max(n, 0), size - 1);
}

void HEL_HdrToElem(Header* h, EEL_OBJECT* e) {
    if (!h || !e) return;
    // Negative angles are brought into 0 to 359 first: -90 becomes 270 and gives orientation 3. An
    // angle that is no multiple of 90 leaves the orientation as it was.
    switch ((h->rotation % 360 + 360) % 360) {
    case 0: e->u.paste.orientation = 0; break;
    case 90: e->u.paste.orientation = 1; break;
    case 180: e->u.paste.orientation = 2; break;
    case 270: e->u.paste.orientation = 3; break;
    default: break;
    }
    e->flags = h->mirror == 1 ? 4 : 0;
}

int32_t HEL_QueryPages(OBJ_Object* f, int32_t format) {
    int32_t family = format & 0xFF00;
    if (family == 256 || family == 0) family = HEL_DetermineHeader(f, nullptr) & 0xFF00;
    if (family == 256 || family == 0) return 0;
    const HEL_FORMAT* fmt = hel_FindFormat(family);
    // A family without a counter has one page, and so has an unregistered one; HEL_QueryLayers
    // answers 0 for the latter.
    if (!fmt || !fmt->counter) return 1;
    return fmt->counter(f, nullptr, -1);
}

int32_t HEL_QueryLayers(OBJ_Object* f, int32_t* kind, int32_t index, int32_t format) {
    int32_t family = format & 0xFF00;
    if (family == 256 || family == 0) family = HEL_DetermineHeader(f, nullptr) & 0xFF00;
    if (family == 256 || family == 0) return 0;
    const HEL_FORMAT* fmt = hel_FindFormat(family);
    if (!fmt) return 0;
    if (!fmt->counter) {
        if (kind) *kind = 82;
        return 1;
    }
    return fmt->counter(f, kind, index);
}

int32_t HEL_TestAttrib(int32_t format, int32_t attribute) {
    const int32_t family = format & 0xFF00, c = format & 0xFF;
    auto in = [](int32_t v, std::initializer_list<int32_t> l) {
        return std::find(l.begin(), l.end(), v) != l.end();
    };
    switch (attribute) {
    case 1:
        return in(family, {768, 3072, 5120, 8448, 9216, 11264, 11520, 13312, 15360, 17152, 32768}) &&
               in(c, {8, 9, 11, 12, 26, 27, 28, 33, 35, 41, 46, 54, 74, 75});
    case 2:
        return in(family, {768, 1024, 1536, 2304, 3840, 4864, 5120, 6656, 7168, 7680, 8960, 10496, 16128});
    case 3:
        return in(family, {768, 1024, 3840, 5120, 8960, 9216, 13312, 14336, 16128});
    // True unless listed, unlike the other attributes, which are false unless listed.
    case 4:
        if (family == 9216) return 0;
        if (family == 13312) return c != 47;
        if (family == 32768) return c != 35;
        return 1;
    case 5:
        return in(family, {768, 4608, 5120, 5376, 7424, 8448, 9216, 9472, 9728});
    // Both lists are subsets of those for attribute 1, so a format with attribute 6 also has
    // attribute 1.
    case 6:
        return in(family, {768, 3072, 5120, 8448, 9216, 11264, 13312, 17152, 32768}) &&
               in(c, {8, 9, 11, 33, 35, 41, 46, 54, 74, 75});
    case 7:
        return family == 5632 || family == 5888 || in(c, {21, 22, 26, 28});
    case 8:
        return family == 5632 || family == 5888 || in(c, {10, 21, 22, 23, 24, 26, 27, 28, 31});
    default: return 0;
    }
}

int32_t hel_GetSize(OBJ_Object* f, int32_t* lines, int32_t* width, int32_t scan) {
    int32_t dummyL, dummyW;
    if (!lines) lines = &dummyL;
    if (!width) width = &dummyW;
    *lines = 0;
    *width = 1;
    std::vector<uint8_t> b;
    try { b.resize(2048); } catch (...) { return -1; }
    // Without a scan the results stay at 0 lines and width 1.
    if (!scan) {
        FLR_Read(f, b.data(), 2048);
        return 0;
    }
    bool comment = false;
    int32_t held = 0;        // held first character of a pair, 0 none
    int64_t groups = 0;      // groups of the current line
    int64_t widest = 0;
    bool atSign = false;
    auto endLine = [&] {
        // Each group is six units wide, and the widest line decides. The 64-bit sums are capped
        // only when stored.
        widest = std::max<int64_t>(widest, groups * 6);
        groups = 0;
        *width = int32_t(std::min<int64_t>(std::max<int64_t>(widest, 1), 0x7FFFFFFF));
    };
    for (;;) {
        int32_t n = FLR_Read(f, b.data(), 2048);
        if (n <= 0) break;
        for (int32_t i = 0; i < n; ++i) {
            int32_t ch = b[i] & 0x7F;
            if (ch == '?') { comment = !comment; continue; }
            if (comment || ch < 18) continue;
            // The character after @ is a count: # is 35, so it adds 18 groups, a width of 108.
            if (atSign) { atSign = false; groups += ch - 17; continue; }
            if (held) {
                bool first11 = held >= '!' && held <= '+';
                // Two characters of the same range form one larger count: "!!" gives 12 groups and
                // "++" gives 132. In the second range ".." gives 110.
                if (first11 && ch >= '!' && ch <= '+') { groups += (held - 33) * 11 + (ch - 33) + 12; held = 0; continue; }
                if (!first11 && ch >= '.' && ch <= '<') { groups += (held - 46) * 15 + (ch - 46) + 110; held = 0; continue; }
                // The held character found no partner and counts alone, from 1 for ! or a full
                // stop. The current character is then handled below as usual.
                groups += first11 ? held - 32 : held - 45;
                held = 0;
            }
            if ((ch >= '!' && ch <= '+') || (ch >= '.' && ch <= '<')) { held = ch; continue; }
            if (ch == '=' || (ch >= 'A' && ch <= '~')) { ++groups; continue; }
            if (ch == '@') { atSign = true; continue; }
            if (ch == ',') { ++*lines; endLine(); continue; }
            // The end mark measures the line in progress without counting it.
            if (ch == '>') { endLine(); return 0; }
        }
        if (n < 2048) break;
    }
    return 0;
}

} // extern "C"
