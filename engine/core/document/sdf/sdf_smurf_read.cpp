// The older single-file native form: a stream of 16-bit codes describing documents, pages
// and layers, each page's data embedded as a byte range. Only read: every page gets a file
// storage over its range, nothing is decoded here. Every length is checked against what is
// left of the file before it is skipped or bound, and nesting is bounded.
#include "doc_internal.h"
#include "sdf_internal.h"

#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"

#include <climits>
#include <cstring>

namespace vx::doc {
namespace {

constexpr int32_t kNoPlaceholder = -4012;
constexpr int32_t kShortRead = -4018;
constexpr int32_t kBadBlock = -4019;
constexpr MSGID kMsgKindAtTop = 2422;
constexpr MSGID kMsgBadBlock = 2423;
constexpr MSGID kMsgUnknownCode = 2424;
constexpr MSGID kMsgIncomplete = 2425;
constexpr MSGID kMsgShortRead = 2426;
constexpr MSGID kMsgUnknownOpen = 34195;
constexpr MSGID kMsgUnknownTag = 34196;
constexpr int kNameBytes = 81;
// Far deeper than any document tree; a deeper file is refused rather than exhausting the stack.
constexpr int kMaxDepth = 64;

// Records which codes readObject has met in one object: A stands for code 3, B for 5 (the name), C
// for 6, D for 7 and E for 8 (the page data). Each has its own bit, so endCheck can ask for
// several at once.
enum : unsigned { kSeenA = 1, kSeenB = 2, kSeenC = 4, kSeenD = 8, kSeenE = 16 };

struct SmurfState {
    uint8_t header[5];
};
SmurfState& smurf() {
    static SmurfState s{};
    return s;
}

// The read position lives in the handle, not here, so code that seeks away has to come back before
// the next code is read. size is the length of the whole file, and depth counts the readObject
// calls now running.
struct Stream {
    OBJ_Object* h;
    int64_t size;
    int depth;
};

int64_t left(const Stream& s) {
    int64_t at = fileTell(s.h);
    return at < 0 ? -1 : s.size - at;
}

bool read16(Stream& s, uint16_t& v) {
    uint8_t b[2];
    if (FLR_Read(s.h, b, 2) != 2) return false;
    v = uint16_t(b[0] | b[1] << 8);
    return true;
}

bool read32(Stream& s, uint32_t& v) {
    uint8_t b[4];
    if (FLR_Read(s.h, b, 4) != 4) return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

int32_t shortRead() {
    MSG_DispError(0, kShortRead, kMsgShortRead, 0, 0);
    return kShortRead;
}

bool skip(Stream& s, int64_t n) {
    int64_t rest = left(s);
    return rest >= 0 && n <= rest && fileSeekTo(s.h, fileTell(s.h) + n);
}

// A 32-bit length and that many bytes.
int32_t skipData(Stream& s) {
    uint32_t n = 0;
    if (!read32(s, n) || !skip(s, n)) return shortRead();
    return 0;
}

// The value 3, then a length and its bytes.
int32_t skipBlock(Stream& s) {
    uint16_t three = 0;
    if (!read16(s, three)) return shortRead();
    if (three != 3) {
        MSG_DispError(0, kBadBlock, kMsgBadBlock, 0, 0);
        return kBadBlock;
    }
    return skipData(s);
}

OBJ_Object* sourceOf(OBJ_Object* o) { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_SOURCE)); }

int32_t incomplete() {
    MSG_DispError(0, -1, kMsgIncomplete, 0, 0);
    return -1;
}

// A page with codes 3, 5 and 8 has seen = 1 + 2 + 16 = 19: enough for end 3, 4 or 5, but not for
// end 2, which wants all five bits. End 1 is refused on a page and is the only one a document may
// have. Other values on a page, and other object types, pass unchecked.
int32_t endCheck(OBJ_Object* o, uint16_t end, unsigned seen) {
    auto has = [&](unsigned flags) { return (seen & flags) == flags; };
    switch (typeOf(o)) {
    case OBJ_TYPE_DOCUMENT: return end == 1 && has(kSeenA | kSeenB) ? 0 : incomplete();
    case OBJ_TYPE_PAGE:
        if (end == 1) return incomplete();
        if (end == 2) return has(kSeenA | kSeenB | kSeenC | kSeenE | kSeenD) ? 0 : incomplete();
        if (end >= 3 && end <= 5) return has(kSeenA | kSeenB | kSeenE) ? 0 : incomplete();
        return 0;
    default: return 0;
    }
}

// The page's data: the object's source becomes the container over these bytes.
int32_t bindData(Stream& s, OBJ_Object* o) {
    uint32_t n = 0;
    if (!read32(s, n)) return shortRead();
    int64_t at = fileTell(s.h);
    if (at < 0 || int64_t(n) > s.size - at) return shortRead();
    // The storage is given its offset and length as signed 32-bit values, so a range beyond 2 GB
    // is refused before the casts below could change it.
    if (at > INT32_MAX || n > uint32_t(INT32_MAX)) return -1;
    FLR_FileSpec spec{};
    if (OBJ_Object* source = sourceOf(o)) {
        FLR_GetBaseFilename(source, spec.name);
        FLR_GetPath(source, spec.folder);
    }
    OBJ_Object* range = FLR_CreateFileStorage(&spec, int32_t(at), int32_t(n));
    if (!range) return -1;
    ISL_SetProperty(o, DOC_PROP_SOURCE, VXLPARAM(range));
    return skip(s, n) ? 0 : shortRead();
}

int32_t readObject(Stream& s, OBJ_Object* o);

// The format of a raster or vector page, from the first bytes of its range.
void determineFormat(Stream& s, OBJ_Object* child, uint16_t kind) {
    // The format is detected on the same handle the codes come from, so the position is kept here
    // and restored once the format is known.
    int64_t back = fileTell(s.h);
    OBJ_Object* range = sourceOf(child);
    if (back < 0 || !range || !fileSeekTo(s.h, FLR_GetOffset(range))) return;
    int32_t format = 0;
    if (kind == 3) {
        uint16_t ident = 0;
        format = HEL_DetermineHeader(s.h, &ident);
    } else {
        format = int32_t(FMT_DetermineEditFile(s.h, 3));
    }
    fileSeekTo(s.h, back);
    ISL_SetProperty(child, DOC_PROP_FORMAT, format);
    ISL_SetProperty(child, DOC_PROP_SAVE_FORMAT, ISL_GetProperty(child, DOC_PROP_FORMAT));
}

// Returns 1 for kind 5, which ends o instead of opening a child, 0 once a child has been read, and
// a negative code on failure. Kinds 1 to 4 give the placeholder its type; kind 0 or one above 5
// leaves it as created, and its codes are read all the same.
int32_t readChild(Stream& s, OBJ_Object* o) {
    OBJ_Object* child = DOC_CreateUnknown("", sourceOf(o), DOC_ON_FILE);
    if (!child) return kNoPlaceholder;
    auto* last = reinterpret_cast<OBJ_Object*>(DOC_Get(o, DOC_GET_BEFORE_DELETED, 0, 0));
    if (OBJ_InsertObjectTrace(o, last ? last : o, child, VX_HERE) != 0) {
        // The child is not in the tree yet, so it has to be released here; after the insert the
        // failure paths leave it in o's tree.
        release(child);
        return kNoPlaceholder;
    }
    ISL_SetProperty(child, DOC_PROP_PAGE_INDEX, 0);
    uint16_t kind = 0;
    if (!read16(s, kind)) return shortRead();
    if (kind == 5) return 1;
    if (kind == 1 && DOC_ChangeDocumentType(child, OBJ_TYPE_DOCUMENT) != 0) return -1;
    if (kind >= 2 && kind <= 4 && DOC_ChangeDocumentType(child, OBJ_TYPE_PAGE) != 0) return -1;
    if (kind == 3 || kind == 4) {
        ISL_SetProperty(child, DOC_PROP_INITIAL_LOAD_STATE, DOC_ON_FILE);
        ISL_SetProperty(child, DOC_PROP_LOAD_STATE, DOC_ON_FILE);
    }
    int32_t r = readObject(s, child);
    // Only the short-read code passes through as it is; every other failure becomes -1, so
    // kNoPlaceholder from a deeper level does not reach the top.
    if (r < 0) return r == kShortRead ? r : -1;
    // Has to follow readObject, since it is code 8 inside the child that binds the range to look
    // at.
    if (kind == 3 || kind == 4) determineFormat(s, child, kind);
    return 0;
}

int32_t readObject(Stream& s, OBJ_Object* o) {
    // Lowers the depth on every way out, the refusal just below included, so siblings do not add
    // up: 64 levels are read and the 65th is refused.
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depth{++s.depth};
    if (s.depth > kMaxDepth) return incomplete();
    unsigned seen = 0;
    for (;;) {
        uint16_t code = 0;
        if (!read16(s, code)) return shortRead();
        switch (code) {
        case 1: {
            int32_t r = readChild(s, o);
            if (r == 1) return 0;  // the end marker closes this object
            if (r < 0) return r;
            break;
        }
        case 2: {
            uint16_t end = 0;
            if (!read16(s, end)) return shortRead();
            return endCheck(o, end, seen);
        }
        case 3:
            if (!skip(s, 4)) return shortRead();
            seen |= kSeenA;
            break;
        case 4:
            if (!skip(s, 2)) return shortRead();
            break;
        case 5: {
            char name[kNameBytes + 1] = {};
            if (FLR_Read(s.h, name, kNameBytes) != kNameBytes) return shortRead();
            char field[kNameSize] = {};
            setName(field, name);
            ISL_SetProperty(o, DOC_PROP_NAME, VXLPARAM(field));
            seen |= kSeenB;
            break;
        }
        case 6:
            if (!skip(s, 16)) return shortRead();
            seen |= kSeenC;
            break;
        case 7:
            if (int32_t r = skipData(s)) return r;
            seen |= kSeenD;
            break;
        case 8:
            if (int32_t r = bindData(s, o)) return r;
            seen |= kSeenE;
            break;
        case 9:
            if (int32_t r = skipData(s)) return r;
            break;
        default:
            MSG_LogMsg(0, kMsgUnknownTag, code, 0);
            if (int32_t r = skipData(s)) return r;
            break;
        }
    }
}

// The next object kind at container level: 0 at the end, -1 on error; blocks are skipped.
int32_t readObjectKind(Stream& s) {
    for (;;) {
        uint16_t code = 0;
        // A file that stops here ends the container just as code 2 does, so a missing end code is
        // no error at this level.
        if (!read16(s, code) || code == 2) return 0;
        if (code != 1) {
            MSG_DispError(0, -1, kMsgUnknownCode, code, 0);
            return -1;
        }
        uint16_t kind = 0;
        if (!read16(s, kind)) {
            shortRead();
            return -1;
        }
        // Kinds 1 to 5 go to the caller, and 0 reads there as the end. Kind 6 is skipped silently,
        // a higher one is logged first; both must be followed by a block that begins with the
        // value 3.
        if (kind < 6) return kind;
        if (kind > 6) MSG_LogMsg(0, kMsgUnknownOpen, kind, 0);
        if (skipBlock(s) != 0) return -1;
    }
}

bool streamOf(OBJ_Object* h, Stream& s) {
    FLR_StatusRecord st{};
    if (!h || FLR_Stat(h, &st) != 0 || st.size > uint64_t(INT64_MAX)) return false;
    // The handle is not rewound: reading goes on from where the caller left it, while size covers
    // the whole file.
    s = Stream{h, int64_t(st.size), 0};
    return true;
}

} // namespace
} // namespace vx::doc

using namespace vx::doc;

// With first set, object itself takes the first document and each later one gets a new
// placeholder; with first zero, every document gets one and object is only the starting point for
// inserting. A non-zero header means that 5 bytes stand before the codes and are consumed first.
extern "C" VXSTATUS SDF_LoadSmurf(OBJ_Object* object, OBJ_Object* handle, int32_t first, int32_t header) {
    if (header && (!handle || FLR_Read(handle, smurf().header, 5) != 5)) return shortRead();
    Stream s{};
    if (!object || !streamOf(handle, s)) return -1;
    OBJ_Object* current = object;
    for (;;) {
        int32_t kind = readObjectKind(s);
        if (kind < 0) return -1;
        // The first document clears this flag, so if it is still set the file held none, and that
        // is a failure.
        if (kind == 0) return first ? -1 : 0;
        if (kind == 1) {
            OBJ_Object* target = current;
            if (!first) {
                OBJ_Object* source = sourceOf(current);
                OBJ_Object* next = DOC_CreateUnknown("", source, DOC_ON_FILE);
                if (!next) return kNoPlaceholder;
                auto* last = reinterpret_cast<OBJ_Object*>(DOC_Get(current, DOC_GET_BEFORE_DELETED, 0, 0));
                if (OBJ_InsertObjectTrace(current, last ? last : current, next, VX_HERE) != 0) {
                    release(next);
                    return kNoPlaceholder;
                }
                current = target = next;
            }
            first = 0;
            if (DOC_ChangeDocumentType(target, OBJ_TYPE_DOCUMENT) != 0) return -1;
            int32_t r = readObject(s, target);
            if (r < 0) return r == kShortRead ? r : -1;
            continue;
        }
        MSG_DispError(0, -1, kMsgKindAtTop, kind, 0);
        if (skipData(s) != 0) return -1;
    }
}

// The handle must stand at the first code, since no header is read here, and it is left wherever
// the scan stopped. Codes 3 and 4 are stepped over, 5 gives the name, 2 ends the search and any
// other code fails.
extern "C" VXSTATUS SDF_GetSmurfId(OBJ_Object* handle, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return -1;
    if (size > kNameBytes) size = kNameBytes;
    Stream s{};
    if (!streamOf(handle, s)) return -1;
    int mode = MSG_GetCurMode();
    MSG_ChangeMode(0);
    int32_t kind = readObjectKind(s);
    MSG_ChangeMode(mode);
    if (kind == -1) return -1;
    buffer[0] = 0;  // an object that ends unnamed has an empty id
    for (;;) {
        uint16_t code = 0;
        if (!read16(s, code)) return -1;
        switch (code) {
        case 2: return 0;
        case 3:
            if (!skip(s, 4)) return -1;
            break;
        case 4:
            if (!skip(s, 2)) return -1;
            break;
        case 5: {
            char name[kNameBytes] = {};
            if (FLR_Read(handle, name, kNameBytes) != kNameBytes) return -1;
            // A size of 10 copies 9 bytes and puts the terminator at index 9; a size of 1 copies
            // nothing and gives an empty string.
            memcpy(buffer, name, size_t(size - 1));
            buffer[size - 1] = 0;
            return 0;
        }
        default: return -1;
        }
    }
}
