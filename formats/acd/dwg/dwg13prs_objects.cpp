// The start of every R13 to R2000 object, its extended data and the dispatchers; one
// implementation over both readers, the R2000 differences marked where they fall.
#include "dwg13prs_objects.h"
#include "dwg13prs_fields.h"
#include "dwg13prs_registry.h"
#include "dwg13prs_tail.h"
#include "entities/acd_bodies.h"

#include <string.h>

using namespace dwg13;

namespace {

// A null kind is passed by callers that need just the index, as readItems does.
int32_t lookup(bool r2000, Handle h, int32_t* kind) {
    return r2000 ? dwg15_LookupObject(h, kind) : dwg13_LookupObject(h, kind);
}

// Skips n bytes, never more than the object holds plus one (so that a huge count ends past
// the limit rather than in a long loop).
void skipBounded(const Bits& x, uint32_t n) {
    // With 20 bits left the room is 20 / 8 + 1 = 3 bytes, 24 bits, so an oversized count lands 4
    // bits past the limit. That overshoot is wanted: atLimit then stops the loops, and ReadEed can
    // report failure.
    const uint32_t room = x.left() / 8 + 1;
    x.skip(int32_t(n < room ? n : room));
}

// True on the limit as well as past it. Loops stop in both cases, while the closing tests of
// ReadEed and readEed2004 count just a position beyond the limit as an error.
bool atLimit(const Bits& x) {
    const DwgBitReader& r = x.reader();
    return r.bitPosition >= r.bitLimit;
}

// ---- Extended data items ----

int32_t readItem(const Bits& x, Dwg13EedValue& v, int32_t& remaining) {
    // Callers reuse one value for many items, so it is cleared first and nothing of a longer
    // earlier item shows through the union.
    memset(&v, 0, sizeof v);
    v.type = x.rc();
    // The size counts the type byte too. An unknown type keeps this 1, so the block's budget still
    // shrinks and the loops over it come to an end.
    int32_t size = 1;
    switch (v.type) {
    // The charge is the type byte, the length byte, a 16-bit word that is read and dropped, and
    // the characters: a 5-character string costs 9. The buffer's size goes to the reader along
    // with the count.
    case 0: {
        const uint8_t n = x.rc();
        x.rs();
        x.chars(n, v.u.text, sizeof v.u.text);
        size = n + 4;
        break;
    }
    case 1:
        v.u.integer = int16_t(x.rs());
        size = 3;
        break;
    // A zero byte opens a group and any other closes it. Both give type 2, which is what the
    // dimension style and viewport readers look for as a brace.
    case 2:
        strcpy(v.u.text, x.rc() ? "}" : "{");
        size = 2;
        break;
    case 3:
    // Eight bytes, most significant first, so the first four become the handle's high half. This
    // is a plain fixed-width form, unlike the handle read with x.h at the head of a block.
    case 5: {
        uint64_t h = 0;
        for (int i = 0; i < 8; ++i) h = (h << 8) | x.rc();
        v.u.handle = Handle{uint32_t(h >> 32), uint32_t(h)};
        size = 9;
        break;
    }
    case 4: {
        const int8_t n = int8_t(x.rc());
        for (int i = 0; i < n; ++i) v.u.bytes[i] = x.rc();
        v.binaryLength = n > 0 ? uint8_t(n) : 0;
        size = n + 2;
        break;
    }
    // Three doubles of 8 bytes and the type byte make 25.
    case 10: case 11: case 12: case 13:
        x.rds(v.u.point, 3);
        size = 25;
        break;
    case 31:
        if (x.rc() == 214) x.skip(3), size = 6;
        else x.skip(5), size = 0;
        break;
    // A single real goes into point[0], not a field of its own. The viewport and dimension style
    // readers therefore fetch reals from there.
    case 40: case 41: case 42:
        v.u.point[0] = x.rd();
        size = 9;
        break;
    case 43:
        x.rc();
        size = 2;
        break;
    case 70:
        v.u.integer = int16_t(x.rs());
        size = 3;
        break;
    case 71:
        v.u.integer = int32_t(x.rl());
        size = 5;
        break;
    case 75:
        x.skip(2);
        size = 3;
        break;
    case 236:
        x.skip(6);
        size = 0;
        break;
    default: break;
    }
    // The result may be negative when the last item is longer than the bytes its block had left,
    // which is why the loops test for more than zero and not for zero.
    remaining -= size;
    return v.type;
}

// Both ends are needed: the block's own count comes from the file and may promise more than the
// object holds.
bool more(const Bits& x, int32_t remaining) { return remaining > 0 && !atLimit(x); }

// Passes over the rest item by item, so the reader stops at an item boundary, which can lie a
// little beyond the block's count.
void dropRest(const Bits& x, int32_t& remaining) {
    Dwg13EedValue v;
    while (more(x, remaining)) readItem(x, v, remaining);
}

// Expects a leading item whose value is ignored, an opening brace, then pairs of a type 70 code
// and its value. Without the brace, or without a record to fill, the block is still read to its
// end so that the next block is found where it starts.
void readDimStyleOverride(const Bits& x, AcdDimStyleOverride* record, int32_t& remaining) {
    Dwg13EedValue v;
    readItem(x, v, remaining);
    if (readItem(x, v, remaining) != 2 || !record) {
        dropRest(x, remaining);
        return;
    }
    while (more(x, remaining)) {
        // Items that are not a code, such as the closing brace, are passed over here. The value
        // after a code is consumed below in the same turn, so a value of type 70 is not mistaken
        // for the next code.
        if (readItem(x, v, remaining) != 70) continue;
        const int32_t code = int16_t(v.u.integer);
        if (!more(x, remaining)) break;
        const int32_t t = readItem(x, v, remaining);
        // The code decides how many bytes the record takes: whatever the item's type, they all
        // come from this zeroed buffer holding the item's value in its own form.
        union {
            char text[sizeof v.u.text];
            double real;
            int16_t word;
            int32_t integer;
            uint8_t handle[8];
        } value;
        memset(&value, 0, sizeof value);
        // One byte less than the buffer is copied, so the zero from memset always ends the text.
        if (t == 0) memcpy(value.text, v.u.text, sizeof value.text - 1);
        else if ((t >= 40 && t <= 42) || (t >= 10 && t <= 13)) value.real = v.u.point[0];
        else if (t == 3 || t == 5) memcpy(value.handle, &v.u.handle, sizeof value.handle);
        else if (t == 71) value.integer = v.u.integer;
        else value.word = int16_t(v.u.integer);
        acd_ApplyDimStyleOverrides(code, &value, record);
    }
}

// The VIEWPORT body's view data and, while entities are collected, its frozen layers: at most
// one per layer of the drawing.
void readViewportEed(Dwg13State& s, const Bits& x, int32_t& remaining) {
    // The cast holds only while the state's entity is a VIEWPORT; ReadEed checks the kind before
    // calling, and other callers must see to it themselves.
    auto* b = reinterpret_cast<AcdViewportBody*>(s.body);
    const bool collecting = s.viewportFlag != 0;
    b->frozenCount = 0;
    b->frozenLayers = nullptr;
    int32_t room = 0;
    if (collecting && s.info.layerCount > 0) {
        // The array gets one slot per layer of the drawing. If the allocation fails, room stays 0
        // and the loop over the handles stores nothing.
        b->frozenLayers = static_cast<int16_t*>(acd_Calloc(size_t(s.info.layerCount), sizeof(int16_t)));
        if (b->frozenLayers) room = s.info.layerCount;
    }
    Dwg13EedValue v;
    // In R2000 an early end leaves the remaining view fields as they were. The layer array stays
    // attached to the body with a count of 0, and FreeBodyLists releases it.
    if (x.r2000 && !more(x, remaining)) return;
    readItem(x, v, remaining);   // a name, when a string: the body keeps none
    // Looks for the opening brace, giving up after 513 items so that a block without one cannot
    // hold the loop.
    for (int i = 0; i <= 512 && v.type != 2; ++i) {
        if (x.r2000 && !more(x, remaining)) return;
        readItem(x, v, remaining);
    }
    if (x.r2000 && !more(x, remaining)) return;
    readItem(x, v, remaining);   // the version
    // From here the items are taken by position: target, direction, twist, height, then the two
    // centre coordinates as separate reals. Reading one item more or less would shift all the
    // values after it.
    readItem(x, v, remaining);
    memcpy(b->target, v.u.point, sizeof b->target);
    readItem(x, v, remaining);
    memcpy(b->direction, v.u.point, sizeof b->direction);
    readItem(x, v, remaining);
    b->twist = v.u.point[0];
    readItem(x, v, remaining);
    b->viewHeight = v.u.point[0];
    readItem(x, v, remaining);
    b->viewCentre[0] = v.u.point[0];
    readItem(x, v, remaining);
    b->viewCentre[1] = v.u.point[0];
    // These 19 items are not kept, but must be consumed to reach the layer handles.
    for (int i = 0; i < 19; ++i) readItem(x, v, remaining);
    while (more(x, remaining)) {
        // Only type 3 items name layers; braces and others fall through. When nothing is collected
        // the loop still runs, to bring the reader to the end of the block.
        if (readItem(x, v, remaining) != 3 || !collecting) continue;
        int32_t kind = 0;
        const int32_t index = lookup(x.r2000, v.u.handle, &kind);
        // The handle must resolve to a layer. The index is kept in 16 bits, so 40000 is stored as
        // -25536 and has to be read back as unsigned.
        if (kind == kLayer && index >= 0 && index < 65535 && b->frozenCount < room)
            b->frozenLayers[b->frozenCount++] = int16_t(index);
    }
    // An empty result is stored as a null pointer with count 0, so no unused array stays on the
    // body.
    if (collecting && b->frozenCount == 0) {
        acd_Free(b->frozenLayers);
        b->frozenLayers = nullptr;
    }
}

// The override record of a LEADER, TOLERANCE or DIMENSION body, made on first use.
AcdDimStyleOverride** overrideSlot(Dwg13State& s, uint16_t kind) {
    // The address of the body's field is returned, not the record, so that ReadEed can store a new
    // record there and FreeBodyLists can find it again. Other kinds have no slot and give null,
    // since their bodies lay out these bytes differently.
    if (kind == kLeader) return &reinterpret_cast<AcdLeaderBody*>(s.body)->overrides;
    if (kind == kTolerance) return &reinterpret_cast<AcdToleranceBody*>(s.body)->overrides;
    if (IsDimension(kind)) return &reinterpret_cast<AcdDimensionBody*>(s.body)->overrides;
    return nullptr;
}

// A block's items; a kept block starts with its application's name (1001) and appends each.
void readItems(Dwg13State& s, const Bits& x, const char* name, bool keep, int32_t& remaining) {
    AcdEntityHeader& e = s.entity;
    // All kept blocks of an object share one list: the first 1001 item creates it and later ones
    // are appended, so each name marks where its application's items begin.
    if (keep) {
        EedItem first{};
        first.code = 1001;
        first.text = const_cast<char*>(name);
        if (!e.eedList) e.eedList = acd_NewEedList(&first);
        else acd_ParseEed(e.eedList, &first);
    }
    Dwg13EedValue v;
    // Blocks that are not kept go through the same loop, because reading their items is what moves
    // the reader to the next block.
    while (more(x, remaining)) {
        readItem(x, v, remaining);
        if (!keep || !e.eedList) continue;
        // The layer handle is replaced by its table index in the same union, so the handle is gone
        // afterwards. Type 5 handles are appended unchanged.
        if (v.type == 3) v.u.integer = lookup(x.r2000, v.u.handle, nullptr);
        dwg13_AppendEedItem(e.eedList, &v, 1);
    }
}

} // namespace

namespace dwg13 {

// The entity's kind decides which pointers the body holds, so this must run before the kind is
// changed for the next object. The final clearing removes the pointers just freed, so they are not
// met again.
void FreeBodyLists(Dwg13State& s) {
    const uint16_t k = s.entity.kind;
    if (k == kInsert || k == kMultipleInsert) acd_Free(reinterpret_cast<AcdInsertBody*>(s.body)->dictionaries);
    if (AcdDimStyleOverride** o = overrideSlot(s, k)) acd_FreeDimStyleOverride(*o);
    if (k == kViewport) acd_Free(reinterpret_cast<AcdViewportBody*>(s.body)->frozenLayers);
    FreeListBody(s);
    memset(s.body, 0, sizeof s.body);
}

// Bits 2 and 3 of the mode; NameCode2000 takes bits 0 and 1. A mode of 13, binary 1101, gives 3
// here and 1 there.
uint32_t ReactorCode2000(const Dwg13State& s) { return (s.entity.entityMode >> 2) & 3; }

void ReadCommonTail2000(Dwg13State& s) {
    const Bits x{true};
    AcdEntityHeader& e = s.entity;
    const uint16_t colour = x.bs();
    // A stored 0 becomes 257, the value used for BYBLOCK throughout; other values pass unchanged.
    e.colour = colour == 0 ? 257 : colour;
    e.linetypeScale = x.bd();
    // Only a 0 bit sets the index. Otherwise it keeps what was there before, which is 2 after
    // readEntityCommon15.
    if (x.b(1) == 0) e.linetypeIndex = 256;
    x.b(3);
    e.invisible = x.bs();
    e.lineweight = x.rc();
}
uint32_t NameCode2000(const Dwg13State& s) { return s.entity.entityMode & 3; }

// Replaces the entity's list with the blocks found at the reader's position. With dropped set, the
// blocks are read past without looking up names or keeping items. The answer is -1 if the reader
// ran beyond the object, else 0.
int32_t ReadEed(Dwg13State& s, bool r2000, bool dropped) {
    const Bits x{r2000};
    AcdEntityHeader& e = s.entity;
    acd_FreeEedList(e.eedList);
    e.eedList = nullptr;
    const uint16_t kind = e.kind;
    bool viewportDone = false, leaderDone = false, toleranceDone = false, dimensionDone = false;
    // The first size code was already read by the object start and waits in the context; later
    // ones are read at the end of the loop.
    uint32_t code = s.context.eedSizeCode;
    while (code != 2 && !atLimit(x)) {
        // Code 0 has a 16-bit size after it, code 1 a single byte, and code 3 stands for 256 bytes
        // with no size stored. Code 2 ends the blocks.
        int32_t remaining = code == 0 ? x.rs() : code == 1 ? x.rc() : 256;
        Handle app{};
        const uint8_t appCode = x.h(&app);
        // This is the last block's handle code. For kinds outside inStartList, readObjectStart15
        // overwrites it with the four mode bits after the blocks; for the others it stays.
        if (r2000) e.entityMode = appCode;
        char name[64] = {};
        bool keep = false, resolved = false;
        // Application names are looked up in phase 3 only. In other phases resolved stays false,
        // so no block counts as ACAD and its items are simply passed over.
        if (!dropped && s.context.phase == 3) {
            const int32_t index = r2000 ? dwg15_LookupObjectIndex(app) : dwg13_LookupObjectIndex(app);
            if (index >= 0) acd_GetAppIdName(index, name);
            name[sizeof name - 1] = 0;
            resolved = true;
            keep = acd_IsEedAppSelected(name) != 0;
        }
        const bool acad = resolved && strcmp(name, "ACAD") == 0;
        // Only the first ACAD block of a viewport holds its view data; a further one is read as
        // ordinary items. The flags for leaders and tolerances work the same way.
        if (acad && kind == kViewport && !r2000 && !viewportDone) {
            viewportDone = true;
            readViewportEed(s, x, remaining);
        } else if (acad && ((kind == kLeader && !leaderDone) || (kind == kTolerance && !toleranceDone) ||
                            (IsDimension(kind) && (r2000 || !dimensionDone)))) {
            leaderDone = leaderDone || kind == kLeader;
            toleranceDone = toleranceDone || kind == kTolerance;
            dimensionDone = dimensionDone || IsDimension(kind);
            AcdDimStyleOverride** slot = overrideSlot(s, kind);
            // A later block of a dimension adds to the record the first one made.
            if (!*slot) *slot = acd_NewDimStyleOverride();
            readDimStyleOverride(x, *slot, remaining);
        } else {
            readItems(s, x, name, keep, remaining);
        }
        // At the limit there is no further size code to read, and trying would turn a clean end
        // into an overrun.
        if (atLimit(x)) break;
        code = x.b(2);
    }
    const DwgBitReader& r = x.reader();
    return r.bitPosition > r.bitLimit ? -1 : 0;
}

} // namespace dwg13

namespace {

// ---- Object start and common entity data ----

void readObjectStart13(Dwg13State& s) {
    const Bits x{false};
    AcdEntityHeader& e = s.entity;
    DwgParseContext& c = s.context;
    e.layerIndex = 0;
    c.eedSizeCode = 0, c.proxyLead = 0;
    acd_FreeEedList(e.eedList);
    e.eedList = nullptr;
    e.paperSpace = 0;
    const uint16_t kind = e.kind;
    // This is a default that a decoder may replace; mapLinetype later compares whatever index is
    // then set.
    e.linetypeIndex = kind == kVertex2D || kind == kVertexPface || kind == kVertexPfaceFace || kind == kSeqend ? 0 : 256;
    x.h(&c.objectHandle);
    e.handle = c.objectHandle;
    // For these the reader stays just after the handle, with the size code at 0 and no extended
    // data read. Linetypes are the exception and go on even in phase 1.
    if ((c.phase == 1 || kind == kImage || kind == kWipeout || kind == kBlockHeader) && kind != kLinetype) return;
    const uint32_t code = x.b(2);
    c.eedSizeCode = uint8_t(code);
    // Keeps the two bits already taken from the stream, placed at bits 4 and 5, for use when the
    // object is read as proxy data.
    c.proxyLead = uint8_t(code * 16);
    // Size code 3 is a first block of 256 bytes; objects that carry no extended data have it
    // read past all the same, so that their fields come from their own bits.
    if (code != 2) ReadEed(s, false, dwg13_MayCarryEed(kind) == 0);
}

// For these kinds the R2000 start ends with the extended data: the four mode bits are not read,
// and readObjectStart15 leaves the following bits for their own decoders.
bool inStartList(uint16_t kind) {
    switch (kind) {
    case kLayout: case kViewportHeader: case kDimAssoc: case kDictionary: case kWipeoutVariables:
    case kRasterVariables: case kXrecord2000: case kStyle: case kGroup: case kDimStyle: case kSpatialFilter:
    case kSortentsTable:
        return true;
    default: return false;
    }
}

void readObjectStart15(Dwg13State& s) {
    const Bits x{true};
    AcdEntityHeader& e = s.entity;
    DwgParseContext& c = s.context;
    const uint32_t code = x.b(2);
    c.eedSizeCode = uint8_t(code);
    c.proxyLead = uint8_t(code * 16);
    const uint16_t kind = e.kind;
    if (code != 2) {
        ReadEed(s, true, false);
        // These four bits have the layout that the path without extended data builds from one flag
        // and three bits.
        if (!inStartList(kind)) {
            e.entityMode = uint8_t(x.b(4));
            c.proxyLead |= e.entityMode;
        }
        return;
    }
    if (inStartList(kind)) return;
    uint32_t graphic = x.b(1);
    // The frame's graphic bytes are skipped here, so the flag is cleared and does not show in the
    // mode.
    if (kind == kOle2Frame && graphic) {
        skipBounded(x, x.rl());
        graphic = 0;
    }
    // The flag lands in bit 3: a flag of 1 followed by bits 101 gives 13. With size code 2 the
    // proxy lead becomes 32 + 13 = 45, the six bits in the order they were read.
    e.entityMode = uint8_t(8 * graphic + x.b(3));
    c.proxyLead |= e.entityMode;
}

void readEntityCommon13(Dwg13State& s) {
    const Bits x{false};
    AcdEntityHeader& e = s.entity;
    // Images and wipeouts have no graphic flag at this place, and testing for one would take a bit
    // of the next field.
    if (e.kind != kImage && e.kind != kWipeout && x.b(1)) skipBounded(x, x.rl());
    x.reader().objectDataSize = x.rl();
    const uint32_t mode = x.b(2);
    // Stored 0, 1 and 2 become 1, 3 and 5, the numbering layoutFixUp works with; a stored 3 is
    // treated like 1.
    e.entityMode = uint8_t(mode == 0 ? 1 : mode == 2 ? 5 : 3);
    x.bl(), x.b(1), x.b(1);
    const uint16_t colour = x.bs();
    e.colour = colour == 0xFFFF ? 256 : colour == 0 ? 257 : colour;
    e.linetypeScale = x.bd();
    e.invisible = x.bs();
}

void readEntityCommon15(Dwg13State& s) {
    const Bits x{true};
    AcdEntityHeader& e = s.entity;
    e.paperSpace = 0;
    // Stays in force unless the common tail finds a 0 bit and sets 256, so it must be assigned
    // before the tail is read.
    e.linetypeIndex = 2;
    e.extrusion[0] = e.extrusion[1] = 0, e.extrusion[2] = 1;
    e.entityMode = 5;
    readObjectStart15(s);
    // The start's last bit is the first of the reactor count's BL code; the rest as stored,
    // then the no-links flag.
    const uint32_t code = ((e.entityMode & 1) << 1) | x.b(1);
    // The mode's last bit is the high half of the code: 1 followed by 0 gives code 2. Reading a
    // whole BL here instead would start one bit late.
    x.blRest(code);
    x.b(1);
    ReadCommonTail2000(s);
}

// ---- Dispatch ----

void mapLinetype(Dwg13State& s) {
    // The drawing's own ByBlock and ByLayer linetypes have ordinary table indices. If ByLayer is
    // entry 3, an index of 3 becomes 256, the same value the decoders set directly.
    uint16_t& lt = s.entity.linetypeIndex;
    if (lt == s.context.byBlockLinetype) lt = 257;
    else if (lt == s.context.byLayerLinetype) lt = 256;
}

// With a read mode other than 0, just these kinds are decoded. The entity decoders answer -1 for
// the rest, which skips them.
bool passesReadMode(uint16_t kind) {
    if (acd_GetReadMode() == 0) return true;
    return kind == kInsert || kind == kViewport || (kind >= kRegion && kind <= kBody) || kind == kBlockHeader;
}

bool hasEntityDecoder13(uint16_t k) {
    return (k >= 1 && k <= 3) || (k >= 6 && k <= 8) || (k >= 10 && k <= 39) || (k >= 44 && k <= 47) || k == 0xFFF5 ||
           k == 0xFFF6 || k == 0xFFF8 || k == 0xFFF9 || k == 0xFFFD || k == 0xFFFE;
}

bool hasEntityDecoder15(uint16_t k) {
    return (k >= 1 && k <= 3) || (k >= 6 && k <= 8) || (k >= 10 && k <= 39) || (k >= 44 && k <= 47) || k == 74 ||
           k == 77 || k == 78 || k == 79 || k == 0xFFF5 || k == 0xFFF9;
}

// Reads the object start itself, so the caller must leave the reader at the object's handle. The
// R2000 and R2004 counterparts read no start here.
int32_t decodeEntity13(Dwg13State& s) {
    AcdEntityHeader& e = s.entity;
    readObjectStart13(s);
    if (!passesReadMode(e.kind)) return -1;
    int32_t result = 0;
    if (e.kind == kBlockHeader) {
        DecodeBlockHeader(s, false);
    } else if (hasEntityDecoder13(e.kind)) {
        // A kind whose decoder is not built yet answers -1 and is skipped.
        const int32_t r = dwg13_DecodeEntityKind(e.kind);
        // Images and wipeouts hand their decoder's answer through, positive values included; for
        // other kinds only a failure is reported.
        if (e.kind == kImage || e.kind == kWipeout || r < 0) result = r;
    } else {
        // The list made by the object start is dropped before the object is read as proxy
        // graphics, and whatever the proxy decoder leaves is dropped after it.
        acd_FreeEedList(e.eedList);
        e.eedList = nullptr;
        if (e.kind > 0xFFFE) e.kind = 0xFFFE;
        const int32_t r = dwg13_DecodeProxyGraphics(s.context.eedSizeCode * 16);
        acd_FreeEedList(e.eedList);
        e.eedList = nullptr;
        if (r != 0) return -1;
    }
    mapLinetype(s);
    return result;
}

bool sameHandle(Handle a, Handle b) { return a.high == b.high && a.low == b.low; }

// The entities of the layout chosen for loading are paper space; paper space belongs to the
// active paper-space block. Without a layout asked for, the active paper space is the one
// loaded, as its main viewport is: a drawing saved in its layout keeps it.
void layoutFixUp(Dwg13State& s) {
    AcdEntityHeader& e = s.entity;
    const DwgParseContext& c = s.context;
    const Handle none{0, 0};
    // An all-zero handle means no layout was asked for. An entity in mode 1 whose owner is then
    // the active paper-space block ends in mode 3.
    const Handle chosen = sameHandle(c.chosenLayoutBlock, none) ? c.blockControlPaper : c.chosenLayoutBlock;
    if (e.entityMode == 1 && sameHandle(e.ownerHandle, chosen)) e.entityMode = 3;
    if (e.entityMode == 3) {
        e.ownerHandle = c.blockControlPaper;
        if (!sameHandle(chosen, c.blockControlPaper)) e.entityMode = 1;
    }
}

int32_t decodeEntity15(Dwg13State& s) {
    AcdEntityHeader& e = s.entity;
    // The pointers are cleared, not freed, so FreeBodyLists must have run for the previous entity.
    // The extended data must be read after this, because ReadEed hangs the override record on the
    // body.
    memset(s.body, 0, sizeof s.body);
    if (!passesReadMode(e.kind)) return -1;
    if (e.kind == kBlockHeader) {
        DecodeBlockHeader(s, true);
    } else if (hasEntityDecoder15(e.kind)) {
        if (dwg15_DecodeEntityKind(e.kind) < 0) return -1;   // a decoder not built yet
    } else {
        acd_FreeEedList(e.eedList);
        e.eedList = nullptr;
        // Kinds 500 to 0xFFF0 and 0xFFFF are all turned into 0xFFFE, while 0xFFF1 to 0xFFFE and
        // kinds below 500 keep their number. This comes after the decoder test, which needs the
        // original kind.
        if (e.kind == 0xFFFF || (e.kind >= 500 && e.kind < 0xFFF1)) e.kind = 0xFFFE;
        const int32_t r = dwg15_DecodeProxyGraphics();
        acd_FreeEedList(e.eedList);
        e.eedList = nullptr;
        if (r == -1) return -1;
    }
    mapLinetype(s);
    layoutFixUp(s);
    return 0;
}

int32_t decodeObject(Dwg13State& s, bool r2000) {
    // For R2000 the start is not read here, only for R13.
    if (!r2000) readObjectStart13(s);
    if (DecodeTable(s, r2000, s.entity.kind) != 0) return -1;
    mapLinetype(s);
    return 0;
}

// A block's remaining byte count through the caller's variable (none: 0).
template <typename F>
void withRemaining(bool r2000, int32_t* remaining, F read) {
    // Works on a copy and writes it back after the read: 20 bytes less an item of type 70 leaves
    // 17. With no variable the budget is 0, so single items are still read but loops over the rest
    // end at once.
    int32_t left = remaining ? *remaining : 0;
    read(Bits{r2000}, left);
    if (remaining) *remaining = left;
}

int32_t withRemaining(bool r2000, Dwg13EedValue* value, int32_t* remaining) {
    Dwg13EedValue scratch;
    int32_t type = 0;
    // Without a place for the value the item goes to a scratch buffer, so the reader advances and
    // the type is returned all the same.
    withRemaining(r2000, remaining, [&](const Bits& x, int32_t& left) { type = readItem(x, value ? *value : scratch, left); });
    return type;
}

} // namespace

extern "C" {

// The entry points take no state: Dwg13 and Dwg15 supply it, and the flag passed along must match,
// since it also picks the reader.
int32_t dwg13_DecodeEntity(void) { return decodeEntity13(Dwg13()); }
int32_t dwg15_DecodeEntity(void) { return decodeEntity15(Dwg15()); }
int32_t dwg13_DecodeObject(void) { return decodeObject(Dwg13(), false); }
int32_t dwg15_DecodeObject(void) { return decodeObject(Dwg15(), true); }
void dwg13_ReadObjectStart(void) { readObjectStart13(Dwg13()); }
void dwg15_ReadObjectStart(void) { readObjectStart15(Dwg15()); }
void dwg13_ReadEntityCommon(void) { readEntityCommon13(Dwg13()); }
void dwg15_ReadEntityCommon(void) { readEntityCommon15(Dwg15()); }
// The context's size code must be set beforehand, as ReadEed begins with it rather than with a bit
// from the stream.
int32_t dwg13_ReadEed(void) { return ReadEed(Dwg13(), false, false); }
int32_t dwg15_ReadEed(void) { return ReadEed(Dwg15(), true, false); }

int32_t dwg13_ReadEedItem(Dwg13EedValue* value, int32_t* remaining) { return withRemaining(false, value, remaining); }
int32_t dwg15_ReadEedItem(Dwg13EedValue* value, int32_t* remaining) { return withRemaining(true, value, remaining); }

void dwg13_ReadDimStyleOverride(AcdDimStyleOverride* record, int32_t* remaining) {
    withRemaining(false, remaining, [&](const Bits& x, int32_t& left) { readDimStyleOverride(x, record, left); });
}
void dwg15_ReadDimStyleOverride(AcdDimStyleOverride* record, int32_t* remaining) {
    withRemaining(true, remaining, [&](const Bits& x, int32_t& left) { readDimStyleOverride(x, record, left); });
}
void dwg13_ReadViewportEed(int32_t* remaining) {
    withRemaining(false, remaining, [](const Bits& x, int32_t& left) { readViewportEed(Dwg13(), x, left); });
}
// ReadEed handles viewport data for R13 only; here the R2000 form is read into the body of the
// Dwg15 state.
void dwg15_ReadViewportEed(int32_t* remaining) {
    withRemaining(true, remaining, [](const Bits& x, int32_t& left) { readViewportEed(Dwg15(), x, left); });
}

// A 0 does not mean that no blocks are stored: readObjectStart13 then reads past them with the
// dropped flag.
int32_t dwg13_MayCarryEed(uint16_t kind) {
    return kind == 5 || kind == kLayerControl || kind == kLinetypeControl || kind == kAppId ? 0 : 1;
}

} // extern "C"

// ---- R2004 ----

namespace {

// The colour of R2004's entity data: 0xFFFF BYLAYER, 0 BYBLOCK; bit 15 alone a true colour
// whose RGB follows (bit 31 set in the value kept), bits 15 and 14 an index in the low bits.
int32_t colour2004(const Bits& x, bool indexForm) {
    // The whole-word values come first, because 0xFFFF would also pass the tests on its top bits.
    // With the index form, 0xC005 gives index 5; without it, the same word announces a true colour
    // and another BL is read. The flag must therefore match the place in the stream, or the fields
    // that follow are misread.
    const uint16_t c = x.bs();
    if (c == 0xFFFF) return 256;
    if (c == 0) return 257;
    if ((c & 0x8000) && (!indexForm || !(c & 0x4000))) return int32_t(x.bl() | 0x80000000u);
    if ((c & 0xC000) == 0xC000) return c & 0x3FFF;
    return c;
}

// Unlike ReadEed, sizes are plain 16-bit numbers: the caller has read the first, each later one
// follows its block, and 0 ends them. Names are looked up only when pass is 3.
int32_t readEed2004(Dwg13State& s, int32_t size, int32_t pass) {
    const Bits x{true};
    AcdEntityHeader& e = s.entity;
    acd_FreeEedList(e.eedList);
    e.eedList = nullptr;
    const uint16_t kind = e.kind;
    bool leaderDone = false, toleranceDone = false;
    int32_t remaining = size;
    // Damaged data cannot lead the reader past the object between blocks either.
    while (remaining != 0 && !atLimit(x)) {
        Handle app{};
        x.h(&app);
        char name[64] = {};
        bool keep = false;
        if (pass == 3) {
            const int32_t index = dwg15_LookupObjectIndex(app);
            if (index >= 0) acd_GetAppIdName(index, name);
            name[sizeof name - 1] = 0;
            keep = acd_IsEedAppSelected(name) != 0;
        }
        const bool acad = pass == 3 && strcmp(name, "ACAD") == 0;
        if (kind == kVport) {
            // The VPORT record's view data is not used in this pass: its blocks end here.
            dropRest(x, remaining);
            break;
        }
        // Dimensions have no done flag, so each of their ACAD blocks feeds the same override
        // record; a second block of a leader or tolerance is read as ordinary items.
        if (acad && ((kind == kLeader && !leaderDone) || (kind == kTolerance && !toleranceDone) || IsDimension(kind))) {
            leaderDone = leaderDone || kind == kLeader;
            toleranceDone = toleranceDone || kind == kTolerance;
            AcdDimStyleOverride** slot = overrideSlot(s, kind);
            if (!*slot) *slot = acd_NewDimStyleOverride();
            readDimStyleOverride(x, *slot, remaining);
        } else {
            readItems(s, x, name, keep, remaining);
        }
        if (atLimit(x)) break;
        remaining = int16_t(x.bs());
    }
    const DwgBitReader& r = x.reader();
    return r.bitPosition > r.bitLimit ? -1 : 0;
}

void readEntityCommon2004(Dwg13State& s) {
    const Bits x{true};
    AcdEntityHeader& e = s.entity;
    DwgParseContext& c = s.context;
    e.paperSpace = 0;
    const int16_t size = int16_t(x.bs());
    if (size >= 1) readEed2004(s, size, c.phase);
    c.graphicFlag = x.b(1);
    // The flag and the byte count stay in the context after the graphic bytes have been passed
    // over.
    c.graphicBytes = 0;
    if (c.graphicFlag) {
        c.graphicBytes = x.rl();
        if (int32_t(c.graphicBytes) > 0) skipBounded(x, c.graphicBytes);
    }
    static const uint8_t kModes[3] = {1, 3, 5};
    const uint32_t mode = x.b(2);
    // Stored 0, 1 and 2 become 1, 3 and 5 as in R13; a stored 3 leaves the entity's earlier mode
    // in place.
    if (mode < 3) e.entityMode = kModes[mode];
    x.bl();     // reactors
    x.b(1);     // no extension dictionary
    e.colour = colour2004(x, true);
    e.linetypeScale = x.bd();
    static const uint16_t kLinetypes[3] = {256, 257, 2};
    const uint32_t flags = x.b(2);
    // As with the mode, a stored 3 has no table entry and leaves the index unchanged.
    if (flags < 3) e.linetypeIndex = kLinetypes[flags];
    x.b(2);     // plot style
    e.invisible = x.bs();
    e.lineweight = x.rc();
}

bool hasEntityDecoder2004(uint16_t k) { return hasEntityDecoder15(k) || k == 0xFFF0; }

int32_t decodeEntity2004(Dwg13State& s) {
    AcdEntityHeader& e = s.entity;
    memset(s.body, 0, sizeof s.body);
    if (!passesReadMode(e.kind)) return -1;
    if (e.kind == kBlockHeader) {
        DecodeBlockHeader(s, true);
    } else if (e.kind == 0xFFF0) {
        // For this kind any answer other than 0 skips the entity, where the other decoders fail
        // only with a negative one.
        if (dwg15_DecodeEntityKind(e.kind) != 0) return -1;
    } else if (hasEntityDecoder2004(e.kind)) {
        // A decoder that gave up leaves a body the converters cannot use: the entity is skipped.
        if (dwg15_DecodeEntityKind(e.kind) < 0) return -1;
    } else {
        acd_FreeEedList(e.eedList);
        e.eedList = nullptr;
        // Wider than the R2000 rule: 0xFFF1 to 0xFFFD are folded into 0xFFFE as well.
        if (e.kind == 0xFFFF || e.kind >= 500) e.kind = 0xFFFE;
        const int32_t r = dwg2004_DecodeProxyGraphics();
        acd_FreeEedList(e.eedList);
        e.eedList = nullptr;
        if (r == -1) return -1;
    }
    mapLinetype(s);
    layoutFixUp(s);
    return 0;
}

} // namespace

namespace dwg13 {
int32_t Colour2004(bool indexForm) { return colour2004(Bits{true}, indexForm); }

// Reads its colour without the index form, unlike readEntityCommon2004, so a word with bit 15 set,
// other than 0xFFFF, is followed by an RGB value.
void ReadCommonTail2004(Dwg13State& s, bool invisibleBitOnly) {
    const Bits x{true};
    AcdEntityHeader& e = s.entity;
    e.colour = colour2004(x, false);
    e.linetypeScale = x.bd();
    if (x.b(1) == 0) e.linetypeIndex = 256;
    x.b(3);
    const uint16_t invisible = x.bs();
    // With the flag set only the lowest bit counts: a stored 6 gives 0 and a stored 7 gives 1.
    e.invisible = invisibleBitOnly ? uint16_t(invisible & 1) : invisible;
    e.lineweight = x.rc();
}
} // namespace dwg13

extern "C" {

// R2004 has no state of its own: its entry points work on the R2000 state and reader.
int32_t dwg2004_DecodeEntity(void) { return decodeEntity2004(Dwg15()); }
void dwg2004_ReadEntityCommon(void) { readEntityCommon2004(Dwg15()); }
int32_t dwg2004_ReadEed(int32_t size, int32_t pass) { return readEed2004(Dwg15(), size, pass); }
int32_t dwg2004_ReadEedItem(Dwg13EedValue* value, int32_t* remaining) { return withRemaining(true, value, remaining); }
int32_t dwg2004_AppendEedItem(EedList* list, const Dwg13EedValue* value) { return dwg13_AppendEedItem(list, value, 1); }
void dwg2004_ReadDimStyleOverride(AcdDimStyleOverride* record, int32_t* remaining) {
    withRemaining(true, remaining, [&](const Bits& x, int32_t& left) { readDimStyleOverride(x, record, left); });
}
void dwg2004_ReadViewportEed(int32_t* remaining) {
    withRemaining(true, remaining, [](const Bits& x, int32_t& left) { readViewportEed(Dwg15(), x, left); });
}

} // extern "C"
