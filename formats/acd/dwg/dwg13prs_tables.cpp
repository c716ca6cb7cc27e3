// The table records and non-graphic objects of R13 to R2000 drawings into the reader's
// record buffers; one implementation over both readers, the R2000 differences marked.
// Counts read from the file are checked against the bits left in the object before anything
// is allocated; an allocation that fails leaves an empty list.
#include "dwg13prs_fields.h"
#include "dwg13prs_objects.h"
#include "dwg13prs_registry.h"
#include "dwg13prs_tail.h"
#include "entities/acd_bodies.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

using namespace dwg13;

namespace {

// The code that stands for "no reference": R13/R14 reading gives it at the end of an object, and
// the first unused entry of handleRefs carries it, so loops over the tail stop there.
constexpr uint8_t kNoSlot = 0xFF;

// Each reader has an object map of its own, so a handle must be looked up in the map of the reader
// that read it. Callers set kind to 0 first, so that a kind left from an earlier lookup is not
// taken for this one's.
int32_t lookup(bool r2000, Handle h, int32_t* kind) {
    return r2000 ? dwg15_LookupObject(h, kind) : dwg13_LookupObject(h, kind);
}

bool isZero(Handle h) { return !h.high && !h.low; }
bool same(Handle a, Handle b) { return a.high == b.high && a.low == b.low; }

void toHandles(const Bits& x) { x.toHandles(); }

// Leaves the references in context.handleRefs, which some decoders search afterwards. Moving to
// the handles first means that data fields left unread do not shift the references.
void tail(const Bits& x) {
    toHandles(x);
    if (x.r2000) dwg15_ReadHandleTail();
    else dwg13_ReadHandleTail();
}

// One reference read by a decoder itself: false at the end of the object (R13/R14) or for a
// reference that did not fit (R2000).
bool ref(const Bits& x, Handle* h, uint8_t* code) {
    // Eight bits is the least a reference can take, so with fewer left nothing is read and h and
    // code keep their old values.
    if (x.r2000 && x.left() < 8) return false;
    *code = x.h(h);
    if (!x.r2000) return *code != kNoSlot;
    // A null handle alone does not end an R2000 list: code 5 with handle 0 is a real reference,
    // and decodeLinetype looks for exactly that. Only code 0 together with a null handle counts as
    // the end.
    return *code != 0 || !isZero(*h);
}

// R13/R14: the object data size and the reactor count every table record and object starts with.
void start13(const Bits& x) {
    // The size is kept in the bit reader; the reactor count is read only to get past it.
    x.reader().objectDataSize = x.rl();
    x.bl();
}

// R2000, kinds outside the object start's list: the start left the reactor count's BL code
// and two more bits in the entity-mode state. The count is completed as stored; the result is
// the 2-bit code of the field that follows it.
// R2004's missing-dictionary flag after the count moves the code one bit on.
uint32_t reactors2000(const Dwg13State& s, const Bits& x) {
    const uint32_t code = ReactorCode2000(s), low = NameCode2000(s);
    const bool flag = Is2004(s);
    // Cleared first, so that a flag left by the object before cannot be taken for this one's.
    uint8_t& missing = Dwg15().context.noDictionary;
    missing = 0;
    // These codes have no count bits after them, so the two bits held already belong to what
    // follows. Without the R2004 flag they are the next field's code. With it, the upper bit is
    // the flag and the lower the first half of the code: held bits 10 and a next bit 1 give
    // missing 1 and code 01.
    if (code == 2 || code == 3) {
        if (!flag) return low;
        missing = uint8_t(low >> 1);
        return ((low & 1) << 1) | x.b(1);
    }
    // Codes 0 and 1 store at least one byte of count: two of its bits are in low and six are read
    // here. Code 0 is a 32-bit count, so three more bytes are skipped. The value itself is not
    // used.
    const uint32_t first = (low << 6) | x.b(6);
    (void)first;
    if (code == 0) x.skip(3);
    if (flag) missing = uint8_t(x.b(1));
    return x.b(2);
}

// A text whose BS length code was read already.
void textWithCode(const Bits& x, uint32_t code, char* to, uint32_t cap) { x.chars(x.bsRest(code), to, cap); }

// The name of a record whose kind is outside the R2000 object start's list.
void nameAfterStart2000(Dwg13State& s, const Bits& x, char* to, uint32_t cap) {
    // The object start has to come first, because it leaves the bits that reactors2000 takes up.
    // The code returned there is the length code of the name, so the name must be the next field
    // read.
    dwg15_ReadObjectStart();
    textWithCode(x, reactors2000(s, x), to, cap);
}

// The start of a table record and its name: R13/R14 the data size and reactor count, R2000 the
// object start and the rest of the reactor count.
void recordName(Dwg13State& s, const Bits& x, char* to, uint32_t cap) {
    if (!x.r2000) {
        start13(x);
        x.t(to, uint16_t(cap));
    } else {
        nameAfterStart2000(s, x, to, cap);
    }
}

void copyName(char* to, size_t cap, const char* from) {
    // With a cap of 0, cap - 1 would wrap to the largest size and there would be no room for the
    // final zero. Otherwise a long name is cut: a cap of 32 keeps 31 characters and the zero.
    if (cap == 0) return;
    const size_t n = strnlen(from, cap - 1);
    memcpy(to, from, n);
    to[n] = 0;
}

// x.r2000 is tested first, so an R13/R14 read never depends on a container held by the R2000
// block.
bool r2004(const Bits& x) { return x.r2000 && Is2004(Dwg15()); }

// The reactor count of an R2000 object whose start read none of it; R2004 has the
// missing-dictionary flag after it.
uint32_t reactorCount(const Bits& x) {
    // Decoders call this straight after dwg15_ReadObjectStart. Reading the count alone would leave
    // every later field of an R2004 object one bit out.
    const uint32_t n = x.bl();
    if (r2004(x)) Dwg15().context.noDictionary = uint8_t(x.b(1));
    return n;
}

// A colour: R2004's index, true-colour value and flags (the names the flags announce are
// not read), else the index. index gets the index, the result is the true colour when its low
// 24 bits are set, else the index.
uint32_t readColour(const Bits& x, uint16_t* index = nullptr) {
    const uint16_t i = x.bs();
    if (index) *index = i;
    if (!r2004(x)) return i;
    const uint32_t rgb = x.bl();
    x.rc();
    // Callers that keep 16 bits cast the result: a true-colour value of 0xC3000005 comes back
    // whole and is cut to index 5. When the low 24 bits are zero, the index read first is returned
    // instead.
    return (rgb & 0xFFFFFF) ? rgb : i;
}

// ---- Table records ----

void decodeLayer(Dwg13State& s, const Bits& x) {
    AcdLayerRecord& r = s.context.table.layer;
    memset(&r, 0, sizeof r);
    char name[33];
    int32_t colour = 0;
    if (!x.r2000) {
        r.handle = s.context.objectHandle;
        start13(x);
        x.t(name, sizeof name);
        x.b(1), x.bs(), x.b(1);
        const uint32_t frozen = x.b(1), off = x.b(1), frozenNew = x.b(1), locked = x.b(1);
        colour = int16_t(x.bs());
        // The range check comes before the sign is used for "off": done after it, an off layer's
        // negative colour would be replaced by 7. Colour 5 on an off layer gives -5, and a stored
        // 300 gives 7, or -7 when off.
        if (colour < 0 || colour > 256) colour = 7;
        if (off) colour = -colour;
        // Packs the separate bits into one byte, with 16 set in every case: a frozen and locked
        // layer gives 1 + 4 + 16 = 21.
        r.layerFlags = uint8_t((frozen ? 1 : 0) | (frozenNew ? 2 : 0) | (locked ? 4 : 0) | 16);
    } else {
        nameAfterStart2000(s, x, name, sizeof name);
        x.b(1), x.bs(), x.b(1);
        const uint16_t flags = x.bs();
        r.layerFlags = uint8_t(flags);
        // R2004 gives the index in the true-colour value's low byte; the record keeps 16 bits.
        colour = int16_t(readColour(x));
        // A true colour that is no index also ends here: 0xC2102030 is cut to 0x2030, which is
        // 8240, and becomes 7.
        if (colour < 0 || colour > 256) colour = 7;
        if (flags & 2) colour = -colour;
    }
    copyName(r.name, sizeof r.name, name);
    r.colour = int16_t(colour);
    tail(x);
}

void decodeStyle(Dwg13State& s, const Bits& x) {
    AcdTextStyle& r = s.context.table.style;
    memset(&r, 0, sizeof r);
    // Set before anything is read, so that a record given up after its name still has usable sizes
    // rather than the zeros of the memset.
    r.fixedHeight = r.widthFactor = r.lastHeight = 1.0;
    r.handle = s.context.objectHandle;
    if (!x.r2000) {
        start13(x);
        x.t(r.name, sizeof r.name);
    } else {
        dwg15_ReadObjectStart();
        reactorCount(x);
        x.t(r.name, sizeof r.name);
        // The name ran past the end of the object, so nothing after it can be read. The overrun
        // mark is cleared and the record keeps its defaults.
        if (dwg15_Overrun()) {
            dwg15_ResetOverrun();
            return;
        }
    }
    x.b(1), x.bs(), x.b(1);
    x.b(1);   // vertical
    if (x.b(1)) r.flags |= 1;   // a shape file, as the DXF flag has it
    r.fixedHeight = x.bd();
    r.widthFactor = x.bd();
    // A stored width of 0 would collapse the text to nothing, so it is taken as 1.0.
    if (r.widthFactor == 0) r.widthFactor = 1.0;
    r.obliqueAngle = x.bd();
    r.generationFlags = x.rc();
    // Read in both formats so that the font names start at their own bits; R13/R14 records keep
    // the 1.0 set above.
    const double last = x.bd();
    if (x.r2000) r.lastHeight = last;
    x.t(r.primaryFont, sizeof r.primaryFont);
    x.t(r.bigFont, sizeof r.bigFont);
}

// Reads its references itself instead of calling tail, because the shape styles have to be matched
// to dashes in the order they are stored.
void decodeLinetype(Dwg13State& s, const Bits& x) {
    AcdLinetype& r = s.context.table.linetype;
    memset(&r, 0, sizeof r);
    r.handle = s.context.objectHandle;
    recordName(s, x, r.name, sizeof r.name);
    x.b(1), x.bs(), x.b(1);
    x.t(r.description, sizeof r.description);
    r.patternLength = x.bd();
    r.alignment = x.rc();
    const uint32_t n = x.rc();
    // Every dash is read, so that what follows comes from its own bits; the record keeps 15.
    for (uint32_t i = 0; i < n; ++i) {
        AcdLinetypeElement scratch{};
        AcdLinetypeElement& e = i < ACD_LINETYPE_ELEMENTS ? r.elements[i] : scratch;
        const double length = x.bd();
        e.shapeOrOffset = int16_t(x.bs());
        e.xOffset = x.rd();
        e.yOffset = x.rd();
        e.scale = x.bd();
        e.rotation = x.bd();
        e.flags = int16_t(x.bs());
        if (i < ACD_LINETYPE_ELEMENTS) r.dashLengths[i] = length;
    }
    // The count is what the record holds, not what the file gave: 20 dashes are all read, but 15
    // are kept and counted.
    r.elementCount = int16_t(n < uint32_t(ACD_LINETYPE_ELEMENTS) ? n : uint32_t(ACD_LINETYPE_ELEMENTS));
    const DwgBitReader& br = x.reader();
    // Too little is left for the text area: the record is returned with its dashes, while textArea
    // and styleHandles keep the zeros of the memset.
    if (br.bitPosition / 8 + 255 > uint32_t(br.size)) return;
    x.bytes(reinterpret_cast<uint8_t*>(r.textArea), ACD_LINETYPE_TEXT);
    r.textArea[ACD_LINETYPE_TEXT - 1] = 0;
    toHandles(x);
    Handle h{};
    uint8_t code = 0;
    // The owner, reactors and the like come first. The null reference with code 5 marks where the
    // dashes' style references begin; if the object ends before it, no styles are stored.
    bool found = false;
    while (!found && ref(x, &h, &code)) found = code == 5 && isZero(h);
    if (!found) return;
    int32_t next = 0;
    // One reference is read for each dash kept, and null ones are passed over. Each of the others
    // goes to the next dash with non-zero flags: flags 0, 2, 0, 4 with references null, A, null, B
    // put A at index 1 and B at index 3.
    for (int32_t k = 0; k < r.elementCount && ref(x, &h, &code); ++k) {
        if (isZero(h)) continue;
        while (next < r.elementCount && r.elements[next].flags == 0) ++next;
        if (next < r.elementCount) r.styleHandles[next++] = h;
    }
}

// Fields the record has no member for are still read, since the data has no field offsets and one
// field left out would shift all that follow.
void decodeVport(Dwg13State& s, const Bits& x) {
    AcdViewportRecord& r = s.context.table.vport;
    memset(&r, 0, sizeof r);
    r.handle = s.context.objectHandle;
    char name[256];
    recordName(s, x, name, sizeof name);
    copyName(r.name, sizeof r.name, name);
    x.b(1), x.bs(), x.b(1);
    r.height = x.bd();
    r.aspect = x.bd();
    x.rds(r.centre, 2);
    x.bds(r.target, 3);
    x.bds(r.direction, 3);
    r.twist = x.bd();
    r.lensLength = x.bd();
    r.frontClip = x.bd();
    r.backClip = x.bd();
    r.viewMode = int32_t(x.b(4));
    // R2000 stores eight bits more here; without this step the corner coordinates would be read
    // from the wrong place.
    if (x.r2000) x.b(8);
    x.rds(r.lowerLeft, 2);
    x.rds(r.upperRight, 2);
    x.b(1);
    r.circleZoom = x.bs();
    r.quickZoom = int32_t(x.b(1));
    r.ucsIcon = int32_t(x.b(2));
    r.gridOn = int32_t(x.b(1));
    x.rds(r.gridSpacing, 2);
    r.snapOn = int32_t(x.b(1));
    r.snapStyle = int32_t(x.b(1));
    r.snapIsopair = x.bs();
    r.snapRotation = x.bd();
    x.rds(r.snapBase, 2);
    x.rds(r.snapSpacing, 2);
    if (x.r2000) {
        x.b(1), x.b(1);
        // With no destination, bds and rds read the values and drop them.
        x.bds(nullptr, 9);
        x.bd();
        x.bs();
    }
    tail(x);
}

// The name is the last thing read here; the references of the object are not loaded into
// handleRefs.
void decodeAppId(Dwg13State& s, const Bits& x) {
    AcdAppId& r = s.context.table.appId;
    memset(&r, 0, sizeof r);
    r.handle = s.context.objectHandle;
    recordName(s, x, r.name, sizeof r.name);
}

// The two formats store the same variables in a different order, so each has its own run of reads.
// The comma operator works from left to right, which is what ties each value to its member;
// reordering the assignments changes the result.
void decodeDimStyle(Dwg13State& s, const Bits& x) {
    AcdDimStyle& d = s.context.table.dimStyle;
    memset(&d, 0, sizeof d);
    d.handle = s.context.objectHandle;
    auto b = [&]() { return uint16_t(x.b(1)); };
    if (!x.r2000) {
        start13(x);
        x.t(d.name, sizeof d.name);
        b();
        d.readerWord = x.bs();
        b();
        d.dimTol = b(), d.dimLim = b(), d.dimTih = b(), d.dimToh = b(), d.dimSe1 = b(), d.dimSe2 = b();
        d.dimAlt = b(), d.dimTofl = b(), d.dimSah = b(), d.dimTix = b(), d.dimSoxd = b();
        d.dimAltD = x.rc();
        d.dimZin = x.rc();
        b(), b();   // DIMSD1, DIMSD2
        x.rc(), x.rc(), x.rc();   // DIMTOLJ, DIMJUST, DIMFIT
        b();                      // DIMUPT
        x.rc(), x.rc(), x.rc();   // DIMTZIN, DIMALTZ, DIMALTTZ
        d.dimTad = x.rc();
        for (int i = 0; i < 6; ++i) x.bs();   // DIMUNIT to DIMALTTD
        d.dimScale = x.bd(), d.dimAsz = x.bd(), d.dimExo = x.bd(), d.dimDli = x.bd(), d.dimExe = x.bd();
        d.dimRnd = x.bd(), d.dimDle = x.bd(), d.dimTp = x.bd(), d.dimTm = x.bd(), d.dimTxt = x.bd();
        d.dimCen = x.bd(), d.dimTsz = x.bd(), d.dimAltF = x.bd(), d.dimLFac = x.bd(), d.dimTvp = x.bd();
        d.dimTFac = x.bd(), d.dimGap = x.bd();
        x.t(d.dimPost, sizeof d.dimPost);
        x.t(d.dimAPost, sizeof d.dimAPost);
        x.t(d.dimBlk, sizeof d.dimBlk);
        x.t(d.dimBlk1, sizeof d.dimBlk1);
        x.t(d.dimBlk2, sizeof d.dimBlk2);
        d.dimClrd = int16_t(x.bs()), d.dimClre = int16_t(x.bs()), d.dimClrt = int16_t(x.bs());
        b();
    } else {
        dwg15_ReadObjectStart();
        reactorCount(x);
        x.t(d.name, sizeof d.name);
        b();
        // Kept as one less than stored, in 16 bits: 1 becomes 0, and 0 wraps to 0xFFFF. The
        // R13/R14 branch keeps the value as it stands.
        d.readerWord = uint16_t(x.bs() - 1);
        b();
        x.t(d.dimPost, sizeof d.dimPost);
        x.t(d.dimAPost, sizeof d.dimAPost);
        d.dimScale = x.bd(), d.dimAsz = x.bd(), d.dimExo = x.bd(), d.dimDli = x.bd(), d.dimExe = x.bd();
        d.dimRnd = x.bd(), d.dimDle = x.bd(), d.dimTp = x.bd(), d.dimTm = x.bd();
        d.dimTol = b(), d.dimLim = b(), d.dimTih = b(), d.dimToh = b(), d.dimSe1 = b(), d.dimSe2 = b();
        d.dimTad = x.bs();
        d.dimZin = x.bs();
        x.bs();
        d.dimTxt = x.bd(), d.dimCen = x.bd(), d.dimTsz = x.bd(), d.dimAltF = x.bd();
        d.dimLFac = x.bd();
        d.dimTvp = x.bd(), d.dimTFac = x.bd(), d.dimGap = x.bd();
        x.bd();
        d.dimAlt = b();
        // Only the low byte counts, taken as signed: 2 stays 2, while 0x00FF becomes -1 and is
        // kept as 0xFFFF.
        d.dimAltD = uint16_t(int8_t(x.bs()));
        d.dimTofl = b(), d.dimSah = b(), d.dimTix = b(), d.dimSoxd = b();
        d.dimClrd = int16_t(readColour(x)), d.dimClre = int16_t(readColour(x)), d.dimClrt = int16_t(readColour(x));
        for (int i = 0; i < 11; ++i) x.bs();   // DIMADEC to DIMJUST
        b(), b();
        for (int i = 0; i < 4; ++i) x.bs();
        b();
        x.bs();
        x.bs(), x.bs();
        b();
    }
    // The references: owner, reactors, extension dictionary, then the hard pointers, of which
    // the second names the text style (the first is the external reference's block).
    toHandles(x);
    Handle h{};
    uint8_t code = 0;
    // Counts code 5 references only. With codes 4, 3, 5, 5 the first 5 makes it 1 and the second
    // makes it 2, whose handle is stored.
    int32_t hard = 0;
    while (ref(x, &h, &code))
        if (code == 5 && ++hard == 2) {
            d.dimTxSty = h;
            break;
        }
}

void decodeViewportHeader(Dwg13State& s, const Bits& x) {
    if (!x.r2000) {
        start13(x);
    } else {
        dwg15_ReadObjectStart();
        reactorCount(x);
    }
    x.t();
    x.b(1), x.bs(), x.b(1);
    s.context.viewportOn = uint8_t(x.b(1));
    tail(x);
    // The tail is read in every pass, but handles are gathered in pass 2 alone, so no viewport is
    // listed once per pass. A header that is on adds nothing.
    if (s.context.phase != 2 || s.context.viewportOn) return;
    const DwgHandleRef* slot = s.context.handleRefs;
    Handle off{};
    // R13/R14 finds the viewport by position: it is the fourth reference, accepted only with code
    // 4 and with the three slots before it in use.
    if (!x.r2000) {
        if (slot[0].code != kNoSlot && slot[1].code != kNoSlot && slot[2].code != kNoSlot && slot[3].code == 4)
            off = slot[3].handle;
    } else {
        // In R2000 the position is not relied on: the first non-null code 4 reference that the
        // object map knows as a VIEWPORT is taken.
        for (int32_t i = 0; i < DWG13_HANDLE_SLOTS && slot[i].code != kNoSlot; ++i) {
            int32_t kind = 0;
            if (slot[i].code == 4 && !isZero(slot[i].handle) && lookup(true, slot[i].handle, &kind) >= 0 &&
                kind == kViewport) {
                off = slot[i].handle;
                break;
            }
        }
    }
    if (isZero(off)) return;
    // The array is made when the first off viewport turns up. If that fails, this viewport is not
    // recorded and the next one tries again.
    if (!s.context.offViewports) s.context.offViewports = acd_NewHandleArray();
    if (s.context.offViewports) acd_AddToHandleArray(s.context.offViewports, off);
}

// ---- Objects ----

void decodeDictionary(Dwg13State& s, const Bits& x) {
    AcdDictionary& d = s.context.object.dictionary;
    memset(&d, 0, sizeof d);
    // Set once the record is zeroed and before any list exists, so that FreeObjectLists finds
    // either a null pointer or a list of this kind, whichever return is taken below.
    s.context.objectKind = kDictionary;
    d.handle = s.context.objectHandle;
    if (!x.r2000) {
        start13(x);
    } else {
        dwg15_ReadObjectStart();
        reactorCount(x);
    }
    const uint32_t count = x.bl();
    // Such a count is taken as damage: the dictionary stays empty and its references are not read.
    if (count >= 65536) return;
    if (!x.r2000 && s.info.versionCode == 6) x.rc();
    if (x.r2000) x.bs(), x.rc();
    // Each entry takes a name (two bits at least) and a reference (eight).
    if (count == 0 || uint64_t(count) * 10 > x.left()) return;
    d.entries = static_cast<AcdDictionaryEntry*>(acd_Calloc(count, sizeof(AcdDictionaryEntry)));
    if (!d.entries) return;
    // Set only once the entries exist, so a reader of the record can rely on entries being
    // non-null whenever entryCount is above 0.
    d.entryCount = int32_t(count);
    char name[256];
    for (uint32_t i = 0; i < count; ++i) {
        x.t(name, sizeof name);
        if (!x.r2000 || name[0]) copyName(d.entries[i].name, sizeof d.entries[i].name, name);
    }
    toHandles(x);
    Handle h{};
    uint8_t code = 0;
    // Names and references are paired by order alone. Only code 2 references belong to entries:
    // codes 4, 4, 2, 2 give the third reference to entry 0 and the fourth to entry 1. If the
    // object ends early, the later entries get no handle.
    uint32_t stored = 0;
    while (stored < count && ref(x, &h, &code))
        if (code == 2) d.entries[stored++].handle = h;
}

void decodeGroup(Dwg13State& s, const Bits& x) {
    AcdGroup& g = s.context.object.group;
    memset(&g, 0, sizeof g);
    s.context.objectKind = kGroup;
    g.handle = s.context.objectHandle;
    uint32_t count = 0;
    if (!x.r2000) {
        start13(x);
        x.t();
        x.bl();
        g.flag = uint8_t(x.bl());
        count = x.bl();
    } else {
        // Taken before the object start, which can leave other bits in the entity mode.
        g.words[0] = s.entity.entityMode;
        dwg15_ReadObjectStart();
        reactorCount(x);
        x.t();
        x.bs();
        g.flag = uint8_t(x.bs());
        // Only the low 16 bits are used, so a stored 0x10002 counts as 2.
        count = x.bl() & 0xFFFF;
    }
    if (count == 0) {
        if (x.r2000) tail(x);
        return;
    }
    toHandles(x);
    if (uint64_t(count) * 8 > x.left()) return;
    g.handles = acd_NewHandleList(nullptr);
    if (!g.handles) return;
    Handle h{};
    uint8_t code = 0;
    // The count limits the handles kept, not the references read, so owner and reactor references
    // with other codes use up none of it. A failed append ends the loop and keeps what the list
    // has so far.
    while (g.handles->count < count && ref(x, &h, &code))
        if (code == 5 && !acd_AppendHandle(g.handles, h)) break;
    // An empty list is given back, so a non-null handles means at least one member.
    if (g.handles->count == 0) {
        acd_FreeHandleList(g.handles);
        g.handles = nullptr;
    }
}

void decodeMlineStyle(Dwg13State& s, const Bits& x) {
    AcdMlineStyle& m = s.context.object.mlineStyle;
    memset(&m, 0, sizeof m);
    m.handle = s.context.objectHandle;
    recordName(s, x, m.name, sizeof m.name);
    x.t(m.description, sizeof m.description);
    const uint16_t flags = x.bs();
    // Swaps the two lowest bits and keeps the rest: 1 becomes 2, 2 becomes 1, 3 stays 3 and 17
    // becomes 18.
    m.flags = uint16_t((flags & ~3u) | ((flags & 1) << 1) | ((flags >> 1) & 1));
    m.fillColour = int16_t(readColour(x));
    m.startAngle = x.bd();
    m.endAngle = x.bd();
    const uint32_t n = x.rc();
    // Every element is read even past the sixteenth, which goes to scratch, so that the reader
    // ends up behind the whole list.
    for (uint32_t i = 0; i < n; ++i) {
        AcdMlineElement scratch{};
        AcdMlineElement& e = i < 16 ? m.elements[i] : scratch;
        e.offset = x.bd();
        const uint16_t colour = uint16_t(readColour(x));
        // The two special colours are moved out of the range of plain indices: 0xFFFF becomes 256
        // and 0 becomes 257, while 5 stays 5.
        e.colour = int16_t(colour == 0xFFFF ? 256 : colour == 0 ? 257 : colour);
        const uint16_t lt = x.bs();
        // 32767 becomes 256 in both formats. R2000 also turns 32766 into 257 and moves plain
        // indices up by two, so 3 is kept as 5 there and as 3 in R13/R14.
        if (!x.r2000) e.linetypeIndex = lt == 32767 ? 256 : lt;
        else e.linetypeIndex = lt == 32767 ? 256 : lt == 32766 ? 257 : uint16_t(lt + 2);
    }
    m.elementCount = uint16_t(n < 16 ? n : 16);
}

void decodeSortentsTable(Dwg13State& s, const Bits& x) {
    uint32_t reactors = 0;
    if (!x.r2000) {
        x.reader().objectDataSize = x.rl();
        reactors = x.bl();
    } else {
        dwg15_ReadObjectStart();
        reactors = reactorCount(x);
    }
    const uint32_t n = x.bl();
    // An empty table returns before the context's draw order is touched, so entries from earlier
    // objects stay.
    if (n == 0) return;
    // Two references of eight bits at least for each entry, and the owner's, reactors' and
    // two more.
    if ((uint64_t(n) * 2 + reactors + 3) * 8 > x.left()) return;
    // The table lives in the context and grows with each object of this kind, hence the reference:
    // the pointer sortents_Grow returns has to replace the old one.
    DrawOrderTable*& t = s.context.drawOrder;
    t = sortents_Grow(t, n);
    if (!t) return;
    Handle h{};
    uint8_t code = 0;
    // The first n references are in the data part, so they have to be read before toHandles moves
    // on. The last argument, 1 here and 2 below, tells the two runs apart.
    for (uint32_t i = 0; i < n && ref(x, &h, &code); ++i) sortents_Add(t, h, 1);
    toHandles(x);
    // Steps over the references ahead of the second run: with one reactor that is 1 + 1 + 2 = 4.
    for (uint32_t i = 0; i < 1 + reactors + 2 && ref(x, &h, &code); ++i) {}
    for (uint32_t i = 0; i < n && ref(x, &h, &code); ++i) sortents_Add(t, h, 2);
    sortents_Sort(t, 2);
}

void decodeImageDef(Dwg13State& s, const Bits& x) {
    AcdImageDef& d = s.context.object.imageDef;
    memset(&d, 0, sizeof d);
    d.handle = s.context.objectHandle;
    if (!x.r2000) {
        start13(x);
        x.bl();
    } else {
        dwg15_ReadObjectStart();
        // The long after the reactor count has lost its 2-bit code to reactors2000, so only its
        // remainder is read here; R13/R14 reads the same field whole.
        x.blRest(reactors2000(s, x));
    }
    x.rds(d.size, 2);
    x.t(d.fileName, sizeof d.fileName);
    d.loaded = int32_t(x.b(1));
    d.units = x.rc();
    x.rds(d.pixelSize, 2);
}

void decodeSpatialFilter(Dwg13State& s, const Bits& x) {
    AcdSpatialFilter& f = s.context.object.filter;
    memset(&f, 0, sizeof f);
    s.context.objectKind = kSpatialFilter;
    f.handle = s.context.objectHandle;
    int32_t count = 0;
    if (!x.r2000) {
        start13(x);
        const uint16_t n = x.bs();
        // The count is unsigned here, so a negative one shows as more than 32767: -2 reads as
        // 65534. R2000 reads it signed and tests for below zero.
        if (n > 32767) return;
        count = n;
    } else {
        dwg15_ReadObjectStart();
        reactorCount(x);
        count = dwg15_ReadBitShortSigned();
        if (count < 0) return;
    }
    // A point is two raw doubles, 128 bits, so 4 points need 512 bits left. pointCount is set only
    // when there is an array for it.
    if (count > 0 && uint64_t(count) * 128 <= x.left()) {
        f.points = static_cast<double*>(acd_Calloc(size_t(count) * 2, sizeof(double)));
        if (f.points) f.pointCount = count;
    }
    // Runs even without an array, because the fields after the points can only be reached by
    // reading past them. It stops when the bits run out, so a false count cannot keep it going.
    for (int32_t i = 0; i < count && !(x.left() == 0); ++i) {
        double p[2];
        x.rds(p, 2);
        if (f.points) f.points[2 * i] = p[0], f.points[2 * i + 1] = p[1];
    }
    // Slot 0 holds a short, 1 to 3 the extrusion, 4 to 6 the origin, and 7 and 8 the two optional
    // distances. Each distance is stored in the file only if the short before it is non-zero;
    // otherwise its slot stays 0.
    double* keep = f.readerData;
    x.bds(keep + 1, 3);   // extrusion
    x.bds(keep + 4, 3);   // clip boundary origin
    keep[0] = x.bs();
    if (x.bs()) keep[7] = x.bd();
    if (x.bs()) keep[8] = x.bd();
    x.bds(nullptr, 24);   // the two transforms
    tail(x);
}

void decodeRasterVariables(Dwg13State& s, const Bits& x) {
    AcdValueRecord& v = s.context.object.value;
    if (!x.r2000) start13(x);
    else dwg15_ReadObjectStart(), reactorCount(x);
    x.bl();
    // The value follows a leading long here; the wipeout variables below have none, and their
    // value comes first.
    v.value = int16_t(x.bs());
    x.bs();
    if (x.r2000) tail(x);
}

void decodeWipeoutVariables(Dwg13State& s, const Bits& x) {
    AcdValueRecord& v = s.context.object.value;
    if (!x.r2000) start13(x);
    else dwg15_ReadObjectStart(), reactorCount(x);
    v.value = int16_t(x.bs());
}

// Fills no record: the fields are passed over and what remains for later use is the references in
// handleRefs.
void decodeView(Dwg13State& s, const Bits& x) {
    nameAfterStart2000(s, x, nullptr, 0);
    x.b(1), x.bs(), x.b(1);
    x.bd(), x.bd();
    x.rds(nullptr, 2);
    x.bds(nullptr, 10);
    x.b(4), x.b(8), x.b(1);
    if (x.b(1)) x.bds(nullptr, 10), x.bs();
    tail(x);
}

void decodeLayout(Dwg13State& s, const Bits& x) {
    DwgParseContext& c = s.context;
    s.entity.entityMode = 9;
    dwg15_ReadObjectStart();
    reactorCount(x);
    x.t(), x.t();
    x.bs();
    x.bds(nullptr, 6);
    x.t();
    x.bds(nullptr, 2);
    x.bs(), x.bs(), x.bs();
    x.bds(nullptr, 4);
    if (!r2004(x)) x.t();   // the plot view's name, which R2004 names by reference
    x.bd(), x.bd();
    x.t();
    x.bs();
    x.bd();
    x.bds(nullptr, 2);
    if (r2004(x)) x.bs(), x.bs(), x.bs();   // the shade plot's mode, level and resolution
    char name[80] = {};
    x.t(name, sizeof name - 1);
    int32_t tab = x.bs();
    // The model layout always takes tab 0, whatever tab order is stored with it.
    if (strcmp(name, "Model") == 0) tab = 0;
    const uint16_t flags = x.bs();
    double ucs[9];
    // The origin goes to the first three places, and the two axes to the next six after seven
    // values that are dropped. The copies into the header below rely on this layout.
    x.bds(ucs, 3);
    x.rds(nullptr, 4);
    x.bds(nullptr, 3);
    x.bds(ucs + 3, 6);
    x.bd();
    x.bs();
    x.bds(nullptr, 6);
    tail(x);
    Handle block{0, 0};
    if (r2004(x)) {
        // After the owner, the extension dictionary and the plot view; R2004's paper-space
        // block is not indexed, so its kind cannot name it.
        const DwgHandleRef* ref = c.handleRefs;
        // Slot 3 is the usual place. If it is null and slot 4 is in use, slot 4 is taken instead;
        // with neither, the block stays null.
        if (ref[3].code != kNoSlot && !isZero(ref[3].handle)) block = ref[3].handle;
        else if (ref[3].code != kNoSlot && ref[4].code != kNoSlot) block = ref[4].handle;
    } else {
        const int32_t slot = dwg15_FindRefOfKind(kBlockHeader);
        block = slot >= 0 ? c.handleRefs[slot].handle : Handle{0, 0};
    }
    copyName(c.layoutName, sizeof c.layoutName, name);
    c.layoutTab = tab;
    c.layoutBlock = block;
    // A tab order past the layouts of the drawing names no slot: the layout is left out.
    const int32_t layouts = int32_t(c.counters.layouts);
    // A tab equal to the count still passes: with 3 layouts, tab 3 gets through here, and the
    // capacity test below keeps it from being stored, as the slots are 0 to 2.
    if (tab < 0 || tab > layouts) return;
    if (c.phase == 2) {
        // The first layout met in pass 2 allocates the slots for all of them. If that fails the
        // capacity stays 0 and nothing is stored.
        if (!c.shared.layoutBlocks && layouts > 0) {
            c.shared.layoutBlocks = static_cast<Handle(*)[2]>(acd_Calloc(size_t(layouts), sizeof(Handle[2])));
            c.layoutCapacity = c.shared.layoutBlocks ? layouts : 0;
            c.shared.layoutBlockCount = c.layoutCapacity;
        }
        // Only the block half of the pair is known here; DecodeBlockHeader fills in the viewport
        // half by searching for this block.
        if (tab < c.layoutCapacity) c.shared.layoutBlocks[tab][1] = block;
    }
    // The requested layout counts from 1 and tabs from 0, so a request of 1 picks the model tab.
    if (tab == acd_GetRequestedLayout() - 1) {
        c.chosenLayoutBlock = block;
        AcdHeaderVars& h = s.header;
        memcpy(h.pUcsOrg, ucs, sizeof h.pUcsOrg);
        memcpy(h.pUcsXDir, ucs + 3, sizeof h.pUcsXDir);
        memcpy(h.pUcsYDir, ucs + 6, sizeof h.pUcsYDir);
        h.psLtScale = int16_t(flags & 1);
    }
}

} // namespace

namespace dwg13 {

// The object records share one union, so objectKind alone tells which pointer is valid. It is
// cleared at once, which makes a second call do nothing.
void FreeObjectLists(Dwg13State& s) {
    Dwg13ObjectRecord& o = s.context.object;
    const uint16_t kind = s.context.objectKind;
    s.context.objectKind = 0;
    if (kind == kDictionary) {
        acd_Free(o.dictionary.entries);
        o.dictionary.entries = nullptr;
        o.dictionary.entryCount = 0;
    } else if (kind == kGroup) {
        acd_FreeHandleList(o.group.handles);
        o.group.handles = nullptr;
    } else if (kind == kSpatialFilter) {
        acd_Free(o.filter.points);
        o.filter.points = nullptr;
        o.filter.pointCount = 0;
    }
}

// Frees the last object's lists before the union is filled again. A result of 0 means the kind is
// handled, not that the object was complete: decoders that give up early also end in 0. A new
// decoder that allocates must set objectKind and have its own branch in FreeObjectLists.
int32_t DecodeTable(Dwg13State& s, bool r2000, uint16_t kind) {
    const Bits x{r2000};
    FreeObjectLists(s);
    switch (kind) {
    case kDictionary: decodeDictionary(s, x); return 0;
    case kLayer: decodeLayer(s, x); return 0;
    case kStyle: decodeStyle(s, x); return 0;
    case kLinetype: decodeLinetype(s, x); return 0;
    case kVport: decodeVport(s, x); return 0;
    case kAppId: decodeAppId(s, x); return 0;
    case kDimStyle: decodeDimStyle(s, x); return 0;
    case kViewportHeader: decodeViewportHeader(s, x); return 0;
    case kGroup: decodeGroup(s, x); return 0;
    case kMlineStyle: decodeMlineStyle(s, x); return 0;
    case kSortentsTable: decodeSortentsTable(s, x); return 0;
    case kWipeoutVariables: decodeWipeoutVariables(s, x); return 0;
    case kSpatialFilter: decodeSpatialFilter(s, x); return 0;
    case kImageDef: decodeImageDef(s, x); return 0;
    case kRasterVariables: decodeRasterVariables(s, x); return 0;
    case kView:
        if (!r2000) return -1;
        decodeView(s, x);
        return 0;
    case kLayout:
        if (!r2000) return -1;
        decodeLayout(s, x);
        return 0;
    default: return -1;
    }
}

int32_t DecodeBlockHeader(Dwg13State& s, bool r2000) {
    const Bits x{r2000};
    DwgParseContext& c = s.context;
    AcdBlockHeader& r = c.table.block;
    auto* body = reinterpret_cast<AcdBlockBody*>(s.body);
    memset(&r, 0, sizeof r);
    memset(body, 0, sizeof *body);
    r.handle = c.objectHandle;
    char name[33];
    uint32_t overlay = 0;
    if (!r2000) {
        // The 2-bit size code of the extended data is read by hand because the proxy decoder needs
        // it later. Code 2 means a size of 0, so there is nothing to read; its proxyLead is 2 * 16
        // = 32.
        const uint32_t code = x.b(2);
        c.eedSizeCode = uint8_t(code);
        c.proxyLead = uint8_t(code * 16);
        if (code != 2) ReadEed(s, false, false);
        start13(x);
        x.t(name, sizeof name);
        c.activePaper = 0;
        if (strcmp(name, "*PAPER_SPACE") == 0) {
            // Paper spaces other than the active one share its name in the file, so a number is
            // added to tell them apart. If the active one comes first, the counter is then 1 and
            // the next is named *PAPER_SPACE1. The 12 characters and at most 5 digits fit in name.
            if (!same(c.objectHandle, c.shared.paperBlockHandle)) {
                const size_t at = strlen(name);
                snprintf(name + at, sizeof name - at, "%u", unsigned(c.paperNameCounter));
            }
            if (same(c.objectHandle, c.shared.paperBlockHandle) || c.paperNameCounter == 0) c.activePaper = 1;
            ++c.paperNameCounter;
        }
    } else {
        AcdEntityHeader& e = s.entity;
        e.linetypeIndex = 2, e.entityMode = 5;
        e.extrusion[0] = e.extrusion[1] = 0, e.extrusion[2] = 1;
        nameAfterStart2000(s, x, name, sizeof name);
        // Only the plain name marks the active paper space here, in any letter case; a name with a
        // number after it does not match.
        c.activePaper = strcasecmp(name, "*paper_space") == 0;
    }
    x.b(1), x.bs();
    // Five flags are read in one go, the last in the lowest bit: 00010 is an external reference,
    // and 00011 one that is also an overlay.
    const uint32_t bits = x.b(5);
    if (bits & 2) r.flags |= 4;    // an external reference
    overlay = bits & 1;
    if (!r2000) body->flags = overlay;
    else if (overlay) r.readerBytes[2] = 1;
    copyName(r.name, sizeof r.name, name);
    copyName(body->name, sizeof body->name, name);
    if (r2000) x.b(1);   // loaded
    c.ownedCount = 0;
    // The count is stored only for blocks that are neither external nor overlays. Reading it for
    // the others would take bits from the base point.
    if (r2004(x) && !(bits & 3)) c.ownedCount = x.bl();
    x.bds(body->base, 3);
    x.t(body->xrefPath, sizeof body->xrefPath);
    if (r2000 && !dwg15_Overrun()) {
        // The insert counts up to their zero byte, the description and the preview.
        while (x.left() >= 8 && x.rc() != 0) {}
        x.t();
        const uint32_t preview = x.bl();
        // The preview size comes from the file, so it is held to the whole bytes left: a size of
        // 5000 with 800 bits left skips 100 bytes.
        const uint32_t room = x.left() / 8;
        x.skip(int32_t(preview < room ? preview : room));
    }
    tail(x);
    const DwgHandleRef* slot = c.handleRefs;
    // Needs the tail read just above. It gives the first reference the map knows as a VIEWPORT, or
    // a null handle when there is none.
    auto firstViewport = [&]() {
        for (int32_t i = 0; i < 99 && slot[i].code != kNoSlot; ++i) {
            int32_t kind = 0;
            lookup(r2000, slot[i].handle, &kind);
            if (kind == kViewport) return slot[i].handle;
        }
        return Handle{0, 0};
    };
    if (!r2000 && c.activePaper && c.phase == 2) c.shared.mainViewport = firstViewport();
    // Works only for layouts decoded earlier, since decodeLayout allocates the slots and writes
    // the block handles compared here. Tab 0 is the model layout, so the search starts at 1.
    if (r2000 && c.activePaper && c.phase >= 2 && c.shared.layoutBlocks && c.layoutCapacity >= 2) {
        const Handle vp = firstViewport();
        for (int32_t tab = 1; tab < c.layoutCapacity; ++tab)
            if (same(c.shared.layoutBlocks[tab][1], c.objectHandle)) c.shared.layoutBlocks[tab][0] = vp;
    }
    // Cleared so that a block header that ran short does not leave its mark on the next object.
    if (r2000) dwg15_ResetOverrun();
    return 0;
}

} // namespace dwg13

extern "C" {

void dwg15_ReadBlockControl(void) {
    Dwg13State& s = Dwg15();
    const Bits x{true};
    DwgParseContext& c = s.context;
    dwg15_ReadObjectStart();
    // The number of blocks follows the reactor count, whose reading has used up this field's 2-bit
    // code, so blRest reads what remains.
    const uint32_t count = x.blRest(reactors2000(s, x));
    c.blockControlPaper = Handle{0, 0};
    toHandles(x);
    Handle h{};
    uint8_t code = 0;
    int32_t owners = 0;
    // 64 bits keep a count near the 32-bit limit from wrapping. With 5 blocks the loop reads at
    // most 10 references.
    const uint64_t limit = uint64_t(count) + 3;
    // The owner, then the extension dictionary unless R2004 says there is none.
    const uint64_t lead = Is2004(s) && c.noDictionary ? 1 : 2;
    for (uint64_t i = 0; i < limit + 2 && ref(x, &h, &code); ++i) {
        if (i < lead) continue;
        // Of the code 3 references after the lead, the second is the paper space. If the object
        // ends sooner, blockControlPaper stays null.
        if (code == 3 && ++owners == 2) {
            c.blockControlPaper = h;
            break;
        }
    }
}

// Returns an index into handleRefs, so the object's tail must have been read first and the index
// holds only until the next tail. References missing from the map are passed over, and -1 means
// none was of that kind.
int32_t dwg15_FindRefOfKind(int32_t kind) {
    const DwgHandleRef* slot = Dwg15().context.handleRefs;
    for (int32_t i = 0; i < DWG13_HANDLE_SLOTS && slot[i].code != kNoSlot; ++i) {
        int32_t k = 0;
        if (dwg15_LookupObject(slot[i].handle, &k) >= 0 && k == kind) return i;
    }
    return -1;
}

} // extern "C"
