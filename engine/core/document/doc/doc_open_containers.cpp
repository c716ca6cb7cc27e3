// Container files of several images: the 0x3ADE68B1 offset table and the chain of 128-byte
// image headers. Each image becomes a page whose storage covers that image's bytes only.
#include "doc_internal.h"
#include "doc_open_internal.h"

#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"

#include <climits>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace vx::doc {
namespace {

constexpr uint32_t kTableSignature = 0x3ADE68B1u;
// The offset table lists at most this many images; a longer table is read no further.
constexpr size_t kMaxTableImages = 1023;
constexpr size_t kChainHeaderSize = 128;
constexpr int32_t kMaxChainImages = 0x7FFF;
constexpr MSGID kMsgCannotOpen = 1217;
constexpr MSGID kMsgTableSuffix = 1097;
constexpr MSGID kMsgChainSuffix = 1105;
constexpr MSGID kMsgBadOffsets = 33992;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

struct Range {
    int64_t start, length;  // length 0: to the end of the file
};

bool readAt(OBJ_Object* file, int64_t at, void* out, int32_t count) {
    return FLR_Seek(file, int32_t(at), nullptr, FLR_SEEK_SET) == at && FLR_Read(file, out, count) == count;
}

// The images of an offset table. An offset outside the file, or inside the table itself,
// ends the table; one below its predecessor leaves the predecessor open-ended. An offset
// listed before names an image that is a page already: it is passed over (and logged), so
// that a table naming one image a thousand times is one page, not a thousand reads of it.
std::vector<Range> tableRanges(OBJ_Object* file, uint64_t size) {
    std::vector<Range> out;
    uint8_t word[4];
    if (!readAt(file, 0, word, 4) || le32(word) != kTableSignature) return out;
    std::vector<int64_t> offsets;
    std::unordered_set<uint32_t> listed;
    bool repeated = false;
    for (size_t entries = 0; entries < kMaxTableImages && FLR_Read(file, word, 4) == 4; ++entries) {
        uint32_t at = le32(word);
        if (at == 0) break;
        uint64_t tableEnd = 4 + 4 * (entries + 2);  // this entry and the closing 0
        if (at < tableEnd || at >= size || at > uint32_t(INT32_MAX)) break;
        if (!listed.insert(at).second) {
            repeated = true;
            continue;
        }
        offsets.push_back(at);
    }
    if (repeated) MSG_LogMsg(0, kMsgBadOffsets, 0, 0);
    for (size_t i = 0; i < offsets.size(); ++i) {
        Range r{offsets[i], 0};
        if (i + 1 < offsets.size()) {
            if (offsets[i + 1] < offsets[i]) MSG_LogMsg(0, kMsgBadOffsets, 0, 0);
            else r.length = offsets[i + 1] - offsets[i];
        }
        out.push_back(r);
    }
    return out;
}

// The images of a header chain. A header that tells where the next image starts links to
// it; the next start must lie beyond this header and leave room for another one, else the
// chain ends here (an offset that goes back is logged).
std::vector<Range> chainRanges(OBJ_Object* file, uint64_t size) {
    std::vector<Range> out;
    int64_t at = 0;
    uint8_t h[kChainHeaderSize];
    while (int32_t(out.size()) < kMaxChainImages && uint64_t(at) + kChainHeaderSize <= size &&
           readAt(file, at, h, int32_t(kChainHeaderSize))) {
        Range r{at, 0};
        if (le16(h + 101) <= 1) {
            out.push_back(r);
            break;
        }
        int64_t v = le16(h + 3) >> 4;
        int64_t w = le16(h + 5);
        int64_t b = int32_t(le32(h + 97));
        int64_t next = (v + v % 8) / 8 * ((w - 1) / 16) + b;
        if (next <= at) {
            MSG_LogMsg(0, kMsgBadOffsets, 0, 0);
            out.push_back(r);
            break;
        }
        if (uint64_t(next) + kChainHeaderSize > size || next > INT32_MAX) {
            out.push_back(r);
            break;
        }
        r.length = next - at;
        out.push_back(r);
        at = next;
    }
    return out;
}

} // namespace

OBJ_Object* containerDocument(OBJ_Object* reuse, const char* name, const char* display,
                              OBJ_Object* storage, int32_t format) {
    OBJ_Object* file = nullptr;
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &file) != 0 || !file) {
        MSG_DispError(0, -1, kMsgCannotOpen, display, 0);
        return nullptr;
    }
    FLR_StatusRecord st{};
    std::vector<Range> ranges;
    if (FLR_Stat(file, &st) == 0)
        ranges = format == kFormatDcxContainer ? tableRanges(file, st.size) : chainRanges(file, st.size);
    FLR_Close(file);
    if (ranges.empty()) {
        MSG_DispError(0, -1, kMsgCannotOpen, display, 0);
        return nullptr;
    }
    FLR_FileSpec spec{};
    FLR_GetBaseFilename(storage, spec.name);
    FLR_GetPath(storage, spec.folder);
    OBJ_Object* doc = makeFileDocument(reuse, name, storage);
    if (!doc) return nullptr;
    ISL_SetProperty(doc, DOC_PROP_FORMAT, format);
    ISL_SetProperty(doc, DOC_PROP_SAVE_FORMAT, format);
    MSGID suffix = format == kFormatDcxContainer ? kMsgTableSuffix : kMsgChainSuffix;
    for (size_t i = 0; i < ranges.size(); ++i) {
        char title[kNameSize];
        pageName(name, suffix, int32_t(i + 1), title);
        OBJ_Object* part = FLR_CreateFileStorage(&spec, int32_t(ranges[i].start), int32_t(ranges[i].length));
        OBJ_Object* page = part ? DOC_CreatePage(title, part, DOC_ON_FILE, int16_t(i)) : nullptr;
        release(part);
        if (!page || OBJ_InsertObjectTrace(doc, doc, page, VX_HERE) != 0) {
            release(page);
            if (doc != reuse) OBJ_DestroyObjectTrace(doc, VX_HERE);
            return nullptr;
        }
        ISL_SetProperty(page, DOC_PROP_FORMAT, format);
        ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, format);
        DOC_Set(page, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    }
    return doc;
}

} // namespace vx::doc
