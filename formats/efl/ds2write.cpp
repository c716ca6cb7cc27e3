// The DS2 writer's file level: the document header, the page record and its patches, the
// shared parameter tables and the layer's own tables, in the order the format fixes. A whole
// file or a layer section is assembled in memory and put on the handle in one write.
#include "ds2write.h"
#include "file_offsets.h"
#include "efl_internal.h"  // EFL_EXPORT
#include "vxformat.h"

#include "vx/doc.h"
#include "vx/efl_import.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/fnt.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/style.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vf = vxformat;
using namespace ds2write;

namespace ds2write {

namespace {

// The first argument picks the message number; the optional second one travels along as the
// message's parameter.
void log(int32_t id, VXLPARAM a = 0) { MSG_LogMsg_Named(-1, MSGID(id), a, 0, "ds2write", 0); }

// Copied bytewise because a style's fields need not be aligned in the buffer. The value keeps the
// host's byte order and the offset is not checked: PackStyle compares the style's length with
// StyleSize before it reads.
uint32_t n32(const uint8_t* s, size_t at) {
    uint32_t v;
    memcpy(&v, s + at, 4);
    return v;
}
uint16_t n16(const uint8_t* s, size_t at) {
    uint16_t v;
    memcpy(&v, s + at, 2);
    return v;
}
// Stores bits 16 to 23 first, so 0x112233 becomes 11 22 33. The top byte is dropped; cadLayers
// stores it in a byte of its own.
void rgb(uint8_t* p, uint32_t c) { p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c); }
// Least significant byte first, whatever the host's order: 0x11223344 is stored as 44 33 22 11.
void le32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24); }
// Takes 16 bytes of the style: the unit in the first four, the value in the last eight. Bytes 4 to
// 7 are skipped and the middle member stays 0.
EEL_MEAS measAt(const uint8_t* s, size_t at) {
    EEL_MEAS m{0, 0, 0};
    memcpy(&m.unit, s + at, 4);
    memcpy(&m.value, s + at + 8, 8);
    return m;
}
void meas(uint8_t* value, uint8_t* unit, const uint8_t* s, size_t at) { PutMeasure(value, unit, measAt(s, at)); }

// The count goes to FLR_Write as a signed 32-bit number, so the data is cut into pieces of at most
// 1 GiB; 2.5 GiB take three calls. A piece written short fails the whole. With n at 0 the handle
// is not touched and the result is true, so an empty buffer may be passed.
bool emit(OBJ_Object* h, const uint8_t* p, size_t n) {
    while (n) {
        const int32_t k = int32_t(std::min<size_t>(n, size_t(1) << 30));
        if (FLR_Write(h, p, k) != k) return false;
        p += k, n -= size_t(k);
    }
    return true;
}

using namespace eflpos;

// Copies up to 80 bytes and no terminator. The padding after a shorter name, and the whole field
// for a null one, are the zeros the caller put there, so the target must be cleared first.
void name80(uint8_t* at, const char* s) {
    if (s) memcpy(at, s, strnlen(s, 80));
}

} // namespace

// A cache of one font. The result belongs to the Writer and is valid until a call with another
// specification or the Writer's end, so callers must neither destroy nor keep it. The comparison
// takes in every byte of the structure; a difference in padding only costs a new font. A failed
// creation is not remembered, and the next call tries again.
FontObject* Writer::FontFor(const FontSpec& spec) {
    if (font && memcmp(&fontSpec, &spec, sizeof spec) == 0) return font;
    if (font) FNT_FontDestroy(font);
    font = FNT_FontCreate(&spec);
    fontSpec = spec;
    return font;
}

Writer::~Writer() {
    if (font) FNT_FontDestroy(font);
}

// Rebuilds text parameters from the packed style, creates a font from them and sets the wanted
// width against the one its metrics give: 100,000 * width / (v[6] * (height / v[0])). With metrics
// 10 and 8, height 4000 and width 3200, the quotient is 400 and the ratio 100,000 * 3200 / 3200 =
// 100,000. The inner division drops its remainder, so height 4009 gives the same result.
uint32_t WidthRatio(const uint8_t* s, const MPL_Map* map, int32_t height, int32_t width) {
    // A width of 0 takes the neutral ratio without creating a font.
    if (width == 0) return 100000;
    EEL_TextParms p{};
    p.colour = n32(s, 0);
    p.faceFlags = s[4];
    // At most 79 bytes are copied into a zeroed structure, so the name stays terminated even when
    // the style's field is full.
    memcpy(p.fontName, s + 5, std::min<size_t>(sizeof p.fontName - 1, 79));
    p.height = measAt(s, 88), p.width = measAt(s, 104);
    p.angle = int16_t(n16(s, 120));
    p.textFlags = n32(s, 124);
    p.charAngle = int16_t(n16(s, 136)), p.slant = int16_t(n16(s, 138));
    p.charset = s[140];
    p.extra1 = measAt(s, 144), p.extra2 = measAt(s, 160);
    FontSpec spec;
    EGF_SetupSelAttr(&p, nullptr, map, nullptr, &spec);
    FNT_FontSize size{};
    FontObject* font = FNT_FontCreate(&spec);
    // The metrics are copied into `size`, so the font can be destroyed before they are used, and
    // it is destroyed on failure too.
    const bool sized = font && FNT_FontGetFontSize(font, &size) != -1;
    if (font) FNT_FontDestroy(font);
    const int64_t w = size.v[0], h = size.v[6];
    if (!sized || w == 0 || h == 0) return 100000;
    // A height below the font's first metric gives a quotient of 0: ratio 0, not a division by zero.
    const int64_t q = int64_t(height) / w;
    if (q == 0) return 0;
    // The product needs 64 bits: 100,000 times a width of 21,475 already passes the signed 32-bit
    // range.
    return uint32_t(int64_t(100000) * width / (h * q));
}

// Either target may be null: text styles drop the unit of their later measures, and a dash record
// without lengths asks for the unit alone.
void PutMeasure(uint8_t* value, uint8_t* unit, const EEL_MEAS& m) {
    uint8_t u = 0;
    int32_t v = 0;
    // Converted values in units 1 and 2 are then scaled by 1.024, so 1000 becomes 1024. The
    // scaling runs in 64 bits and is clamped, so a value near the 32-bit limit stops there and
    // does not wrap.
    vf::ConvertMeasure(int32_t(m.unit), m.value, &u, &v);
    // The document's measure scale for units 1 and 2 is 4,194,304, not the vector file's.
    if (u == 1 || u == 2) v = int32_t(std::clamp<int64_t>(int64_t(v) * 4194304 / 4096000, INT32_MIN, INT32_MAX));
    if (value) ds2::Put32(value, uint32_t(v));
    if (unit) *unit = u;
}

// Appends head and data to `out`. The place is kept as an offset because the resize may move the
// buffer; for the same reason `data` must not point into `out`, and pointers taken into it earlier
// are void afterwards. `data` may be null when n is 0.
void Record(Writer& w, uint16_t code, uint16_t sub, const uint8_t* data, size_t n) {
    const size_t at = w.out.size();
    w.out.resize(at + ds2::kHeadSize + n);
    ds2::PutHead(w.out.data() + at, code, sub, uint32_t(n));
    if (n) memcpy(w.out.data() + at + ds2::kHeadSize, data, n);
}

// Translates a style from the lists' host-order layout to the record's bytes. A style shorter than
// its list's layout, an output under 256 bytes or an unknown list gives 0. The longest result is
// list 0's with 187 bytes, so 256 hold each of them.
size_t PackStyle(int list, const uint8_t* s, size_t n, uint8_t* o, size_t capacity, const MPL_Map* map) {
    if (n < ds2::StyleSize(list) || capacity < 256) return 0;
    // The cases below leave gaps, such as byte 6 of list 5. Clearing makes these zero and keeps
    // bytes of the previous style out when the caller reuses its buffer.
    memset(o, 0, 256);
    switch (list) {
    case 5: {
        meas(o, o + 4, s, 0);
        o[5] = uint8_t(n32(s, 20));
        // Two neighbouring bytes are cut from the word starting at bit 3: 0x0808 gives 1 and 1.
        o[7] = uint8_t(n32(s, 24) >> 3), o[8] = uint8_t(n32(s, 24) >> 11);
        ds2::Put16(o + 9, n16(s, 28));
        rgb(o + 11, n32(s, 16));
        double d;
        memcpy(&d, s + 32, 8);
        // The double is narrowed to a float and its bit pattern stored low byte first, so 1.0
        // becomes 00 00 80 3F.
        const float f = float(d);
        uint32_t b;
        memcpy(&b, &f, 4);
        le32(o + 14, b);
        return 18;
    }
    case 6:
        meas(o, o + 4, s, 0);
        o[5] = uint8_t(n32(s, 24));
        o[6] = uint8_t(n32(s, 28) & 0xF);
        // Sign-extends the low two bits into a byte: 0 and 1 stay, 2 becomes 0xFE and 3 becomes
        // 0xFF.
        o[9] = uint8_t(int8_t(n32(s, 44) << 6) >> 6);
        rgb(o + 10, n32(s, 16));
        rgb(o + 13, n32(s, 20));
        ds2::Put16(o + 17, uint16_t(n32(s, 32)));
        ds2::Put32(o + 23, n32(s, 40));
        return 27;
    case 4:
        meas(o, o + 4, s, 0);
        o[5] = uint8_t(n32(s, 24));
        o[7] = uint8_t(n32(s, 32) & 1);
        // One word feeds two separate bytes with two bits each: 9 gives 1 in byte 8 and 2 in byte
        // 11.
        o[8] = uint8_t(n32(s, 36) & 3), o[11] = uint8_t((n32(s, 36) >> 2) & 3);
        // The low four bits and the bits above them are split: 0x35 gives 5 and 3.
        o[9] = uint8_t(n32(s, 28) & 0xF), o[10] = uint8_t(n32(s, 28) >> 4);
        rgb(o + 14, n32(s, 16));
        rgb(o + 17, n32(s, 20));
        o[20] = uint8_t(n32(s, 44)), o[21] = uint8_t(n32(s, 48));
        ds2::Put16(o + 26, uint16_t(n32(s, 40)));
        return 28;
    case 1:
        o[0] = s[0], o[1] = s[1] & 0xF;
        ds2::Put16(o + 2, n16(s, 4));
        o[4] = s[8] & 1, o[5] = s[12];
        // The record's order differs from the style's here: the words at 24 and 28 go to bytes 15
        // and 14.
        o[6] = uint8_t(n32(s, 16)), o[7] = uint8_t(n32(s, 20)), o[15] = uint8_t(n32(s, 24)), o[14] = uint8_t(n32(s, 28));
        o[8] = uint8_t(n32(s, 32)), o[9] = uint8_t(n32(s, 36)), o[16] = uint8_t(n32(s, 40));
        ds2::Put32(o + 17, n32(s, 44));
        ds2::Put16(o + 10, n16(s, 48)), ds2::Put16(o + 12, n16(s, 50));
        le32(o + 21, n32(s, 52));
        return 25;
    case 2: {
        o[0] = s[0];
        o[1] = uint8_t(n32(s, 4)), o[2] = uint8_t(n32(s, 8));
        ds2::Put16(o + 3, uint16_t(n32(s, 12)));
        ds2::Put16(o + 5, uint16_t(n32(s, 16)));
        o[8] = uint8_t(n32(s, 24)), o[9] = uint8_t(n32(s, 28));
        ds2::Put32(o + 10, n32(s, 32));
        o[14] = s[36], o[15] = s[37];
        rgb(o + 16, n32(s, 40));
        const uint32_t m = n32(s, 44);
        // Five two-bit fields share the word, and the second goes to byte 27, away from the
        // others. 0x1B gives 3 in byte 19, 2 in byte 27, 1 in byte 20 and 0 in the last two.
        o[19] = m & 3, o[27] = (m >> 2) & 3, o[20] = (m >> 4) & 3, o[21] = (m >> 6) & 3, o[22] = (m >> 8) & 3;
        ds2::Put16(o + 23, n16(s, 48)), ds2::Put16(o + 25, n16(s, 50));
        return 28;
    }
    case 3: {
        o[0] = uint8_t(n32(s, 4)), o[1] = uint8_t(n32(s, 8));
        ds2::Put16(o + 2, uint16_t(n32(s, 12)));
        o[4] = uint8_t(n32(s, 16)), o[5] = uint8_t(n32(s, 20));
        ds2::Put32(o + 6, n32(s, 24));
        o[10] = n32(s, 28) & 3, o[11] = s[32], o[12] = s[33], o[13] = n32(s, 36) & 3;
        ds2::Put16(o + 14, n16(s, 40)), ds2::Put16(o + 16, n16(s, 42));
        o[18] = n32(s, 44) & 3, o[19] = (n32(s, 44) >> 2) & 3;
        o[20] = uint8_t(n32(s, 48));
        // The style's first two bytes come late in this record, at 21 and 22.
        o[21] = s[0], o[22] = s[1];
        le32(o + 23, n32(s, 52));
        o[27] = s[60];
        rgb(o + 28, n32(s, 56));
        return 31;
    }
    case 0: {
        for (size_t i = 0; i < 6; ++i) le32(o + 4 * i, n32(s, 4 * i));
        // The style's arrays have room for 16 entries each, the first colour array running from 44
        // to the next array at 108. Clamping the counts keeps the reads inside them, and the
        // clamped counts are what the record states.
        const size_t c = std::min<size_t>(s[25], 16), t = std::min<size_t>(s[26], 16);
        o[24] = s[24], o[25] = uint8_t(c), o[26] = uint8_t(t);
        // The style's arrays stand at fixed places, while the record packs them without gaps, so
        // each offset depends on c and t. With c = 2 and t = 3 the colours start at 27, their
        // bytes at 33, their words at 35, the two t arrays at 39 and 45, and the length is 51.
        for (size_t i = 0; i < c; ++i) {
            rgb(o + 27 + 3 * i, n32(s, 44 + 4 * i));
            o[27 + 3 * c + i] = s[27 + i];
            ds2::Put16(o + 27 + 4 * c + 2 * i, n16(s, 108 + 2 * i));
        }
        for (size_t i = 0; i < t; ++i) {
            ds2::Put16(o + 27 + 6 * c + 2 * i, n16(s, 140 + 2 * i));
            ds2::Put16(o + 27 + 6 * c + 2 * t + 2 * i, n16(s, 172 + 2 * i));
        }
        return 27 + 6 * c + 4 * t;
    }
    case 7: {
        const uint32_t flags = n32(s, 124);
        // Bits 0 to 4 stay and bits 7 and 8 move down to 5 and 6: 0x181 becomes 0x61.
        o[0] = uint8_t((flags & 0x1F) | ((flags >> 7) & 3) << 5);
        const EEL_MEAS height = measAt(s, 88), width = measAt(s, 104);
        // The record has one unit byte, and it takes the height's unit.
        uint8_t unit = 0;
        PutMeasure(o + 2, &unit, height);
        PutMeasure(o + 6, nullptr, width);
        PutMeasure(o + 14, nullptr, measAt(s, 144));
        PutMeasure(o + 18, nullptr, measAt(s, 160));
        o[1] = unit;
        // Reads the height and width back from the record in their converted form, so it has to
        // follow the two PutMeasure calls that fill bytes 2 and 6.
        ds2::Put32(o + 10, WidthRatio(s, map, int32_t(ds2::Fields{o, 256}.u32(2)), int32_t(ds2::Fields{o, 256}.u32(6))));
        const int16_t angle = int16_t(n16(s, 120));
        // An angle of -900 is not stored as an angle: the field gets 0 and bit 2 of the word at
        // 120 marks the case.
        const bool upright = angle == -900;
        ds2::Put16(o + 22, upright ? 0 : uint16_t(angle));
        ds2::Put16(o + 24, n16(s, 136)), ds2::Put16(o + 26, n16(s, 138));
        rgb(o + 28, n32(s, 0));
        o[31] = uint8_t((flags >> 21) & 7);
        o[32] = s[4];
        // A face name followed by a blank and a bracketed script name keeps the face name.
        size_t len = strnlen(reinterpret_cast<const char*>(s + 5), 79);
        // For "Arial <X>" the bracket is at 6 and the blank before it goes too, which leaves a
        // length of 5. Only one blank is removed. With at most 79 bytes copied to 33, byte 112
        // remains 0 and ends the name.
        if (const void* lt = memchr(s + 5, '<', len)) {
            len = size_t(static_cast<const uint8_t*>(lt) - (s + 5));
            if (len && s[5 + len - 1] == ' ') --len;
        }
        memcpy(o + 33, s + 5, len);
        o[114] = s[140];
        o[115] = s[128], o[116] = s[129];
        // Bits 17 and 18 take precedence: when one of them is set the byte is 1, whatever bits 19
        // and 20 hold.
        o[118] = (flags & 0x60000) ? 1 : (flags & 0x180000) ? 2 : 0;
        o[119] = uint8_t(int8_t(uint8_t((flags >> 10) & 3) << 6) >> 6);
        // Three independent marks are combined: an upright style with bit 12 set gives 4 + 1 = 5.
        ds2::Put16(o + 120, uint16_t((upright ? 4 : 0) | ((flags & 0x3000) ? 1 : 0) | ((flags & 0x1C000) ? 2 : 0)));
        return 122;
    }
    default: return 0;
    }
}

} // namespace ds2write

uint32_t ds2w_WriteRecordHead(OBJ_Object* h, uint16_t code, uint16_t sub, uint32_t length) {
    uint8_t b[ds2::kHeadSize];
    ds2::PutHead(b, code, sub, length);
    return emit(h, b, sizeof b) ? 0 : kShort;
}

// Head and data are two writes, so a failure in the second leaves the head on the handle. `data`
// is not read when the length is 0.
uint32_t ds2w_WriteRecord(OBJ_Object* h, uint16_t code, uint16_t sub, uint32_t length, const void* data) {
    if (ds2w_WriteRecordHead(h, code, sub, length)) return kShort;
    return !length || emit(h, static_cast<const uint8_t*>(data), length) ? 0 : kShort;
}

namespace {

// The page record's bytes for a page or a single layer; the load's result when it fails.
int32_t pageRecord(OBJ_Object* object, uint8_t* b) {
    // Loading comes before the properties and children are read; its nonzero status is handed to
    // the caller unchanged, and the buffer is then not filled.
    if (const VXSTATUS r = DOC_LoadAllData(object)) return int32_t(r);
    memset(b, 0, ds2::kPageSize);
    name80(b, reinterpret_cast<const char*>(ISL_GetProperty(object, DOC_PROP_SAVE_NAME)));
    ds2::Put16(b + 81, ds2::DisplayToFlags(uint32_t(ISL_GetProperty(object, DOC_PROP_PERMISSIONS))));
    uint16_t layers = 0;
    // For an object of this type the valid children are counted; another object counts as its own
    // single layer, or as 0 when it does not validate.
    if (OBJ_GetTypeTrace(object, VX_HERE) == 68) {
        for (OBJ_Object* c = OBJ_GetFirstChildTrace(object, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
            if (DOC_Validate(c, 8, 0, 0) == 0) ++layers;
    } else {
        layers = DOC_Validate(object, 8, 0, 0) == 0 ? 1 : 0;
    }
    ds2::Put16(b + 83, layers);
    return 0;
}

// Overwrites four bytes and then returns the handle to where it stood, also after a failed write,
// so appending can go on. When the position cannot be read, nothing is written.
int32_t patch(OBJ_Object* h, int64_t at, uint32_t v) {
    const int64_t back = tellOf(h);
    uint8_t b[4];
    ds2::Put32(b, v);
    const bool ok = back >= 0 && seekOf(h, at) && emit(h, b, 4);
    if (back >= 0) seekOf(h, back);
    return ok ? 0 : -1;
}

} // namespace

// A nonzero result is either the load's status or kShort from the write.
int32_t ds2w_WritePageRecord(OBJ_Object* h, OBJ_Object* object) {
    uint8_t b[ds2::kPageSize];
    if (const int32_t r = pageRecord(object, b)) return r;
    return int32_t(ds2w_WriteRecord(h, ds2::kPage, 0, ds2::kPageSize, b));
}

// `record` is the absolute position of the record's head, not of its data. `first` is the layer's
// position and `length` its size, both known only once the layer has been written.
int32_t ds2w_PatchPageRecord(OBJ_Object* h, int64_t record, uint32_t first, uint32_t length) {
    if (patch(h, record + 93, first) || patch(h, record + 97, length)) return -1;
    return 0;
}

int32_t ds2w_PatchLayerLength(OBJ_Object* h, int64_t record, uint32_t length) { return patch(h, record + 89, length); }

// Appends to lists the target already has and creates missing ones only where the source has
// styles, so a target list may still be null afterwards. Source and target must be different
// tables: the source's count is read anew on each turn, and appending to the same list would keep
// raising it. Bit 0 of the result reports a style that could not be appended.
uint32_t ds2w_CopyStyleTables(VxStyleTables* target, VxStyleTables* source) {
    if (!source || !target) return 0;
    uint32_t r = 0;
    for (int list : {1, 2, 3, 0, 4, 5, 6, 7}) {
        if (!source->lists[list] || STYLE_QueryTotalStyleCount(source->lists[list]) <= 0) continue;
        STYLE_List*& to = target->lists[list];
        if (!to) to = STYLE_Create();
        const STYLE_List* from = source->lists[list];
        // Style numbers start at 1. The test of `to` ends the loop at once when the list could not
        // be created.
        for (int32_t i = 1; to && i <= STYLE_QueryTotalStyleCount(from); ++i) {
            int32_t n = 0;
            void* data = nullptr;
            // An empty slot keeps its place so the numbers stay those of the document.
            if (STYLE_QueryData(const_cast<STYLE_List*>(from), i, &n, &data) != 0 || !data || n <= 0) {
                uint8_t zero = 0;
                STYLE_Append(to, 1, &zero);
                continue;
            }
            if (STYLE_Append(to, n, data) <= 0) r |= 1;
        }
    }
    return r;
}

namespace {

// The parameter tables' style records: text styles first, then lines, fills, ellipses and
// lists 1, 2, 3 and 0.
void tableRecords(Writer& w, VxStyleTables* t) {
    // PackStyle refuses a smaller buffer.
    uint8_t rec[256];
    // This order is the order in the file. Text styles are the one entry with sub code 0.
    static constexpr struct {
        int list;
        uint16_t code, sub;
    } kOrder[] = {{7, ds2::kTextStyle, 0}, {5, ds2::kLine, 1},  {4, ds2::kFill, 1},  {6, ds2::kEllipse, 1},
                  {1, ds2::kList1, 1},     {2, ds2::kList2, 1}, {3, ds2::kList3, 1}, {0, ds2::kFillPattern, 1}};
    for (const auto& o : kOrder) {
        STYLE_List* l = t ? t->lists[o.list] : nullptr;
        const int32_t count = l ? STYLE_QueryTotalStyleCount(l) : 0;
        for (int32_t i = 1; i <= count; ++i) {
            int32_t n = 0;
            void* data = nullptr;
            if (STYLE_QueryData(l, i, &n, &data) != 0 || !data || n <= 0) continue;
            size_t len = PackStyle(o.list, static_cast<const uint8_t*>(data), size_t(n), rec, sizeof rec, w.map);
            // A style too short for its list still takes its number: an empty record of its code.
            if (!len) len = 0;
            Record(w, o.code, o.sub, rec, len);
        }
    }
}

void lineStyles(Writer& w, EEL_EDTDESC* d) {
    for (auto* r = static_cast<CFG_DashRecord*>(d->dashTable); r; r = r->next) {
        // Ids 0 to 2 get no record.
        if (r->id <= 2) continue;
        // Room for the largest record: 26 fixed bytes, 40 lengths of four bytes and 41 member
        // indexes, 227 in all.
        uint8_t b[26 + 4 * 41 + 41] = {};
        b[0] = uint8_t(r->id);
        memcpy(b + 1, r->name, strnlen(r->name, 20));
        const size_t n = std::min<size_t>(r->count, 40);
        b[22] = uint8_t(n);
        uint8_t unit = 0;
        for (size_t i = 0; i < n; ++i) PutMeasure(b + 24 + 4 * i, &unit, EEL_MEAS{uint32_t(r->unit), 0, r->lengths[i]});
        // Without lengths the loop above never sets the unit, so it is asked for here with no
        // value written.
        if (!n) PutMeasure(nullptr, &unit, EEL_MEAS{uint32_t(r->unit), 0, 0});
        b[23] = unit;
        // The fields after the lengths move with n. With n = 3 and two members, the pattern bit is
        // at 36, the member count at 37, the indexes at 38 and 39, and the record is 40 bytes
        // long.
        b[24 + 4 * n] = r->pattern & 1;
        size_t k = 0;
        auto** slots = static_cast<EEL_OBJECT**>(r->members);
        for (int i = 0; slots && i < EGF_DASH_ENTRIES && i <= 40; ++i)
            if (slots[i]) b[26 + 4 * n + k++] = uint8_t(i);
        b[25 + 4 * n] = uint8_t(k);
        if (!w.collect) Record(w, ds2::kLineStyle, 1, b, 26 + 4 * n + k);
        // The member elements follow the record in the order of its index bytes, one for each
        // index.
        for (size_t i = 0; i < k; ++i) {
            const size_t before = w.out.size();
            WriteElement(w, slots[b[26 + 4 * n + i]], kMemberBuffer, true);
            // A member that wrote nothing keeps its slot as an empty one.
            if (!w.collect && w.out.size() == before) Record(w, ds2::kGroupEnd, 0, nullptr, 0);
        }
    }
}

void cadLayers(Writer& w, EEL_EDTDESC* d) {
    uint32_t used = d->cadLayerCount;
    while (used && (!d->cadLayers || !d->cadLayers[used - 1])) --used;
    // The slot number is the record's 16-bit sub code, which bounds the loop. Empty slots are
    // skipped without renumbering, so the later layers keep their numbers.
    for (uint32_t i = 0; i < used && i < 0xFFFF; ++i) {
        OBJ_Object* o = d->cadLayers[i];
        if (!o) continue;
        const auto* c = static_cast<const EEL_CADLAYER*>(OBJ_PrivateDataTrace(o, VX_HERE));
        if (!c) continue;
        uint8_t b[90] = {};
        b[0] = uint8_t(c->visible);
        memcpy(b + 1, c->name, strnlen(c->name, 79));
        rgb(b + 82, c->colour), b[85] = uint8_t(c->colour >> 24);
        rgb(b + 86, c->layerColour);
        b[89] = uint8_t(c->property50);
        Record(w, ds2::kCadLayer, uint16_t(i), b, sizeof b);
    }
}

void hatches(Writer& w, EEL_EDTDESC* d) {
    for (auto* p = static_cast<HatchPattern*>(d->hatchTable); p; p = p->nextPattern) {
        // Patterns numbered up to 6 are left out.
        if (p->number <= 6) continue;
        uint8_t b[27] = {};
        b[0] = uint8_t(p->number);
        memcpy(b + 1, p->name, strnlen(p->name, 20));
        ds2::Put16(b + 25, uint16_t(p->offsetUnit));
        Record(w, ds2::kHatch, 1, b, sizeof b);
        // The pattern's node is also its first line, so this walk starts at p itself. nextLine
        // links the lines of one pattern, nextPattern the patterns.
        for (const HatchPattern* f = p; f; f = f->nextLine) {
            uint8_t l[206] = {};
            // The high half goes first: 1.0 is stored as the words 0x3FF00000 and 0.
            auto f64 = [&](size_t at, double v) {
                uint64_t bits;
                memcpy(&bits, &v, 8);
                ds2::Put32(l + at, uint32_t(bits >> 32)), ds2::Put32(l + at + 4, uint32_t(bits));
            };
            f64(0, f->originX), f64(8, f->originY), f64(16, f->angle), f64(24, f->offset), f64(32, f->spacing);
            rgb(l + 40, f->colour);
            l[43] = uint8_t(f->mode);
            const size_t n = std::min<size_t>(f->dashCount, 40);
            // A line without dashes keeps unit 0 and ends at byte 46; three dashes make it 58
            // bytes.
            uint8_t unit = 0;
            for (size_t i = 0; i < n; ++i) PutMeasure(l + 46 + 4 * i, &unit, EEL_MEAS{f->offsetUnit, 0, f->dashes[i]});
            l[44] = unit, l[45] = uint8_t(n);
            Record(w, ds2::kHatchLine, 1, l, 46 + 4 * n);
        }
    }
}

// Raster fill styles as TIFF files made by the image library; without it (its stubs answer
// 0) they are absent, and an entry it cannot convert is passed over.
void rasterFills(Writer& w, EEL_EDTDESC* d) {
    for (auto* f = static_cast<EGF_RasterFillStyle*>(d->brushCache); f; f = f->next) {
        void* image = f->object ? FreeImage_LoadFromHBITMAP(f->object) : nullptr;
        if (!image) continue;
        ds2::FipMemory m{};
        const int32_t flags = FreeImage_GetBitNumber(image) == 1 ? 0 : 0x800;
        // A result of 1 GiB or more is passed over like a failed conversion.
        if (FreeImage_SaveToMem(ds2::kFipTiff, image, &m, flags) && m.data && m.size && m.size < (uintptr_t(1) << 30)) {
            std::vector<uint8_t> b(size_t(m.size) + 1);
            b[0] = uint8_t(f->style);
            memcpy(b.data() + 1, m.data, size_t(m.size));
            Record(w, ds2::kRasterFill, 1, b.data(), b.size());
        }
        // Runs after a failed save as well, since that may still have left a handle or data
        // behind.
        if (m.handle || m.data) FreeImage_FreeHandle(&m);
        FreeImage_Delete(image);
    }
}

// The buffer must already hold the tag and the header; iEFL_WriteDS2File sizes it before the call.
// Resolutions are stored times 1000, and as 0 without a map.
void docHeader(uint8_t* b, OBJ_Object* layer, const MPL_Map* map) {
    memset(b, 0, ds2::kTaggedSize + ds2::kDocHeaderSize);
    const uint8_t tag[7] = {0x7C, 0x3E, 0x24, 0x24, 0x27, ds2::kTypeChar, ds2::kVersion};
    memcpy(b, tag, 7);
    uint8_t* d = b + 7;
    name80(d + 1, reinterpret_cast<const char*>(ISL_GetProperty(layer, DOC_PROP_SAVE_NAME)));
    ds2::Put16(d + 82, 1);
    ds2::Put32(d + 84, uint32_t(map ? MPL_GetXres(map) * 1000 : 0));
    ds2::Put32(d + 88, uint32_t(map ? MPL_GetYres(map) * 1000 : 0));
    d[92] = 1;
}

// Elements stream out once a megabyte is built, so a large layer is not held whole.
uint32_t elements(Writer& w, EEL_EDTDESC* d, OBJ_Object* h, int64_t* flushed) {
    EEL_OBJECT* e = nullptr;
    while (EEL_GetNextObject(d->root, &e, EEL_FILTER_OWN_LIVE) && e) {
        const uint32_t r = WriteElement(w, e, kElementBuffer, true);
        // Only the low twelve bits stop the layer. Records built so far stay in `out` for the
        // caller to write.
        if (r & 0xFFF) {
            log(kMsgEntities);
            return r;
        }
        // Checked after each element, so the buffer can exceed the megabyte by what the last one
        // added. Clearing it keeps its capacity for the next round.
        if (w.out.size() >= (size_t(1) << 20)) {
            if (!emit(h, w.out.data(), w.out.size())) {
                log(kMsgEntities);
                return kShort;
            }
            *flushed += int64_t(w.out.size());
            w.out.clear();
        }
    }
    return 0;
}

// The flag is read only when the mapping's block is large enough to be an EFL_ImportInfo. A null
// or shorter block gives 0.
uint8_t fitMark(const DS2WriteOptions* o) {
    const auto* r = static_cast<const EFL_ImportInfo*>(o ? o->mapping : nullptr);
    return r && RMM_Size(const_cast<EFL_ImportInfo*>(r)) >= sizeof *r ? uint8_t(r->readerFlag != 0) : 0;
}

} // namespace

// Writes the style records alone; the begin and end records around them are left to the caller.
// Null tables write nothing and succeed.
uint32_t ds2w_WriteParameterTables(OBJ_Object* h, VxStyleTables* tables, const MPL_Map* map) {
    Writer w;
    w.map = map;
    tableRecords(w, tables);
    return emit(h, w.out.data(), w.out.size()) ? 0 : kShort;
}

// The unnamed buffer argument is ignored, as the Writer builds in memory of its own. When
// collecting, the handle is not touched; otherwise whatever was built is written even if the
// element reported an error, and kShort is added to its status.
uint32_t ds2w_WriteElement(OBJ_Object* layer, OBJ_Object* h, EEL_OBJECT* e, void*, VxStyleTables* tables,
                           int32_t collect, int32_t lookup) {
    Writer w;
    w.layer = layer, w.tables = tables, w.collect = collect != 0;
    w.map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    uint32_t r = WriteElement(w, e, kElementBuffer, lookup != 0);
    if (!w.collect && !emit(h, w.out.data(), w.out.size())) r |= kShort;
    return r;
}

// Works in one of three ways. Without shared tables it writes a whole file: header, page, style
// tables, layer, end record. With shared tables it writes the layer section alone, and with
// `collect` as well it only gathers styles. Lengths and positions are unknown when their records
// go out, so they are patched afterwards, which needs a handle that can seek. An allocation
// failure anywhere ends in kNoMemory, with the bytes already written left on the handle.
EFL_EXPORT int32_t iEFL_WriteDS2File(OBJ_Object* layer, OBJ_Object* h, DS2WriteOptions* options) try {
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    if (!d || !d->root) return int32_t(kNoEditData);
    DS2WriteOptions none{};
    const DS2WriteOptions* o = options ? options : &none;
    // A handle is dispensable only for collecting into shared tables; `collect` without shared
    // tables has no effect, and a whole file is written.
    if (!h && !(o->shared && o->collect)) return int32_t(kShort);
    Writer w;
    w.layer = layer;
    w.map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    const bool whole = o->shared == nullptr;
    VxStyleTables own{};
    // Releases the file's own style lists on each return and when an exception passes through.
    struct Own {
        VxStyleTables* t;
        ~Own() {
            for (STYLE_List*& l : t->lists)
                if (l) STYLE_Destroy(l), l = nullptr;
        }
    } ownGuard{&own};
    if (whole) {
        OBJ_Object* root = OBJ_GetRootTrace(layer, VX_HERE);
        // The document's styles are copied first and so keep their numbers; styles added by the
        // collect pass come after them.
        ds2w_CopyStyleTables(&own, root ? reinterpret_cast<VxStyleTables*>(ISL_GetProperty(root, DOC_PROP_STYLES)) : nullptr);
        for (STYLE_List*& l : own.lists)
            if (!l) l = STYLE_Create();
        w.tables = &own;
    } else {
        w.tables = o->shared;
    }
    if (!whole && o->collect) {
        w.collect = true;
        uint32_t status = 0;
        for (auto* r = static_cast<CFG_DashRecord*>(d->dashTable); r; r = r->next)
            for (int i = 0; r->members && i < EGF_DASH_ENTRIES; ++i)
                if (auto* m = static_cast<EEL_OBJECT**>(r->members)[i]) WriteElement(w, m, kMemberBuffer, true);
        EEL_OBJECT* e = nullptr;
        while (EEL_GetNextObject(d->root, &e, EEL_FILTER_OWN_LIVE) && e) {
            const uint32_t r = WriteElement(w, e, kElementBuffer, true);
            if (r) log(kMsgEntities);
            status |= r;
            // Higher status bits are logged and kept in the result, but gathering continues.
            if (r & 0xFFF) break;
        }
        return int32_t(status);
    }

    // The handle need not stand at 0: a layer section may begin in the middle of a document, so
    // the patches below add this start to offsets in the buffer.
    const int64_t start = tellOf(h);
    if (start < 0) return int32_t(kShort);
    // Room for the megabyte the elements stream out at and the element that passes it, so
    // the buffer is not grown and copied on the way.
    w.out.reserve((size_t(1) << 20) + (size_t(1) << 18));
    size_t pageAt = 0;
    if (whole) {
        w.out.resize(ds2::kTaggedSize + ds2::kDocHeaderSize);
        docHeader(w.out.data(), layer, w.map);
        uint8_t page[ds2::kPageSize];
        if (const int32_t r = pageRecord(layer, page)) {
            log(kMsgHeader);
            // When the page cannot be loaded, the header alone is written and the load's status
            // returned.
            emit(h, w.out.data(), w.out.size());
            return r;
        }
        pageAt = w.out.size();
        Record(w, ds2::kPage, 0, page, sizeof page);
        // The collect pass fills the own tables before they are written.
        Writer c;
        // This Writer shares the tables but has its own buffer, so nothing from the pass enters
        // the file's bytes.
        c.layer = layer, c.map = w.map, c.tables = w.tables, c.collect = true;
        for (auto* r = static_cast<CFG_DashRecord*>(d->dashTable); r; r = r->next)
            for (int i = 0; r->members && i < EGF_DASH_ENTRIES; ++i)
                if (auto* m = static_cast<EEL_OBJECT**>(r->members)[i]) WriteElement(c, m, kMemberBuffer, true);
        EEL_OBJECT* e = nullptr;
        while (EEL_GetNextObject(d->root, &e, EEL_FILTER_OWN_LIVE) && e) WriteElement(c, e, kElementBuffer, true);
        Record(w, ds2::kTablesBegin, 0, nullptr, 0);
        tableRecords(w, w.tables);
        Record(w, ds2::kTablesEnd, 0, nullptr, 0);
    }
    // Offset of the layer record within the first block: 0 for a layer section, past the style
    // tables in a whole file.
    const size_t layerAt = w.out.size();
    uint8_t desc[ds2::kLayerSize] = {};
    name80(desc, reinterpret_cast<const char*>(ISL_GetProperty(layer, DOC_PROP_NAME)));
    const int32_t xres = w.map ? MPL_GetXres(w.map) : 0, yres = w.map ? MPL_GetYres(w.map) : 0;
    ds2::Put32(desc + 85, uint32_t(xres * 1000));
    desc[89] = 1;
    const int32_t kind = int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND));
    // The six listed kinds have a character; other kinds are stored as 0.
    desc[90] = kind == 3 || kind == 4 || kind == 6 || kind == 7 || kind == 8 || kind == 11 ? ds2::CharOfKind(kind) : 0;
    ds2::Put16(desc + 91, ds2::DisplayToFlags(uint32_t(ISL_GetProperty(layer, DOC_PROP_PERMISSIONS))));
    ds2::Put32(desc + 93, uint32_t(yres * 1000));
    Record(w, ds2::kLayer, 0, desc, sizeof desc);
    uint8_t serial[4];
    ds2::Put32(serial, d->open2[0]);
    Record(w, ds2::kHotspotSerial, 1, serial, 4);
    Record(w, ds2::kTablesBegin, 0, nullptr, 0);
    lineStyles(w, d);
    cadLayers(w, d);
    hatches(w, d);
    rasterFills(w, d);
    Record(w, ds2::kTablesEnd, 0, nullptr, 0);
    const uint8_t mark = fitMark(o);
    Record(w, ds2::kImportMark, 1, &mark, 1);
    // Everything before the elements goes out first: the patches below reach it on the handle.
    if (!emit(h, w.out.data(), w.out.size())) {
        log(kMsgLayer);
        return int32_t(kShort);
    }
    // Counts the bytes on the handle since `start`. elements adds each block it sends out, and the
    // rest is added after the last write.
    int64_t written = int64_t(w.out.size());
    w.out.clear();
    uint32_t status = elements(w, d, h, &written);
    // The remainder is written even when an element failed.
    if (!emit(h, w.out.data(), w.out.size())) {
        log(kMsgLayer);
        status |= kShort;
    }
    written += int64_t(w.out.size());
    w.out.clear();
    // With start 2000, the layer at 500 and 9500 bytes written, the layer begins at 2500, the end
    // is 11500 and the length 9000.
    const int64_t layerStart = start + int64_t(layerAt), end = start + written;
    const uint32_t layerLength = uint32_t(end - layerStart);
    ds2w_PatchLayerLength(h, layerStart, layerLength);
    // Only a whole file gets its page record patched and an end record; for a layer section both
    // are the caller's part.
    if (whole && !(status & 0xFFF)) {
        if (ds2w_PatchPageRecord(h, start + int64_t(pageAt), uint32_t(layerStart), layerLength) != 0) {
            log(kMsgEntities);
            status |= kShort;
        } else if (!seekOf(h, end) || ds2w_WriteRecordHead(h, ds2::kEndOfFile, 0, 0)) {
            status |= kShort;
        }
    }
    // Reached with clear low bits only after the end record was written, so a failed save leaves
    // the layer's format id as it was.
    if (whole && !(status & 0xFFF)) d->formatId = ds2::kFormatId;
    return int32_t(status);
} catch (const std::bad_alloc&) {
    return kNoMemory;
}

int32_t ds2write_WriteLayerFile(OBJ_Object* layer, OBJ_Object* h, void* context) {
    // The null shared tables select the whole-file form.
    DS2WriteOptions o{context, 0, nullptr, 0};
    return iEFL_WriteDS2File(layer, h, &o);
}
