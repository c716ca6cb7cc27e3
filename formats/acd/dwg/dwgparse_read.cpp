// The R2.x to R12 read: table records to the driver, the blocks' entities stored, the
// extents, the line types, the paper-space viewports and the entities converted.
#include "dwgparse.h"
#include "dwgparse_io.h"
#include "entities/acd_bodies.h"

#include <algorithm>
#include <vector>

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Turns a whole R2.x to R12 file into calls to the driver, with dwg12_ReadDrawing as the entry.
// The tables go first, then each block's entities are stored, the extents are computed, the line
// types are added and the entities converted. The entity section is walked two or three times,
// each walk starting afresh through beginSection. All steps share one state: a table record or an
// entity is decoded into it, handed over, and overwritten by the next, so nothing may hold on to
// it. A non-zero result from the driver ends the read and is returned.
Dwg12State& st() { return Dwg12(); }

// ---- Table records: fields taken from the record buffer by offset ----

struct Record {
    // A view of the record buffer; it owns nothing and is valid until the next record is read.
    const uint8_t* p;
    int32_t held;
    int32_t v;   // +2 for version code 4
    // The one bounds check: the other getters come through here, so a field beyond the bytes held
    // reads as zero and a cut-off record gives empty fields.
    uint8_t rc(int32_t at) const { return at >= 0 && at < held ? p[at] : 0; }
    uint16_t rs(int32_t at) const { return uint16_t(rc(at) | (rc(at + 1) << 8)); }
    uint32_t rl(int32_t at) const { return uint32_t(rs(at)) | (uint32_t(rs(at + 2)) << 16); }
    double rd(int32_t at) const {
        uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = rc(at + i);
        double d = 0;
        FLR_FromIDouble(b, &d);
        return d;
    }
    // Stops at a zero byte, after n characters or when the target is full, and ends the text in
    // each case. A 32-byte name without a zero keeps all 32 characters if the target has room for
    // 33.
    void text(char* to, size_t size, int32_t at, int32_t n) const {
        size_t k = 0;
        for (; k + 1 < size && int32_t(k) < n; ++k) {
            to[k] = char(rc(at + int32_t(k)));
            if (!to[k]) break;
        }
        to[k < size ? k : size - 1] = 0;
    }
};

// Indexed by table number, so the order must follow the DWG12_ constants. The weights shape only
// the progress shown and have no part in how many bytes are read.
const int32_t kWeights[DWG12_TABLES] = {48, 52, 208, 1328, 160, 120, 576, 48, 456, 0};

} // namespace

// Decodes the record at the current position into the shared table record and leaves the file at
// the next one; the caller seeks to the table first. A short read returns -1, but the fields are
// filled all the same, with zeros for what is absent.
extern "C" int32_t dwg12_ReadTableRecord(int32_t table) {
    Dwg12State& s = st();
    Dwg12Cursor& c = s.cursor;
    if (table < 0 || table >= DWG12_TABLES) return -1;
    const uint16_t size = c.tableRecordSize[table];
    // A record larger than the buffer: its first part holds every field; the rest is passed.
    const int32_t take = size > int32_t(DWG12_RECORD_BUFFER) ? int32_t(DWG12_RECORD_BUFFER) : int32_t(size);
    c.recordHeld = dwg12io::bytes(c.record, take);
    if (size > take) dwg12io::skip(size - take);
    c.recordCursor = 0;
    // Code 4 has an extra word at offset 33, which moves the later fields by 2: a layer's colour
    // is at 35 there and at 33 in older releases.
    const Record r{c.record, c.recordHeld, s.info.versionCode == 4 ? 2 : 0};
    const int32_t v = r.v;
    const uint8_t flags = r.rc(0);
    const uint16_t word = v ? r.rs(33) : 0;
    s.tableFlags = flags;
    // Bit 0x80 does not stop the decoding; the callers look at tableSkip and decide.
    s.tableSkip = (flags & 0x80) ? 1 : 0;
    Dwg12TableRecord& t = s.table;
    memset(&t, 0, sizeof t);
    switch (table) {
    case DWG12_LAYER: {
        AcdLayerRecord& l = t.layer;
        r.text(l.name, sizeof l.name, 1, 32);
        l.colour = int16_t(r.rs(33 + v));
        l.linetypeIndex = int16_t(r.rs(35 + v));
        l.readerWord = int16_t(word);
        l.readerByte = s.tableSkip;
        l.layerFlags = uint8_t(flags | 16);
        break;
    }
    case DWG12_STYLE: {
        AcdTextStyle& y = t.style;
        r.text(y.name, sizeof y.name, 1, 32);
        y.flags = flags;
        y.fixedHeight = r.rd(33 + v);
        y.widthFactor = r.rd(41 + v);
        // A factor of zero would flatten the text to nothing, so zero and NaN both become 1.
        if (y.widthFactor == 0 || isnan(y.widthFactor)) y.widthFactor = 1.0;
        y.obliqueAngle = r.rd(49 + v);
        y.generationFlags = r.rc(57 + v);
        y.lastHeight = r.rd(58 + v);
        r.text(y.primaryFont, sizeof y.primaryFont, 66 + v, 64);
        if (!(flags & 1)) r.text(y.bigFont, sizeof y.bigFont, 130 + v, 64);
        break;
    }
    case DWG12_LTYPE: {
        AcdLinetype& l = t.linetype;
        r.text(l.name, sizeof l.name, 1, 32);
        l.flags = flags;
        r.text(l.description, sizeof l.description, 33 + v, 48);
        l.alignment = r.rc(81 + v);
        // The count is a signed byte: 0xFF is -1 and becomes 0. The upper limit keeps the loop
        // below inside dashLengths.
        int32_t n = int8_t(r.rc(82 + v));
        if (n < 0) n = 0;
        if (n > ACD_LINETYPE_ELEMENTS) n = ACD_LINETYPE_ELEMENTS;
        l.elementCount = int16_t(n);
        l.patternLength = r.rd(83 + v);
        for (int32_t i = 0; i < n; ++i) l.dashLengths[i] = r.rd(91 + v + 8 * i);
        break;
    }
    case DWG12_VPORT: {
        AcdViewportRecord& p = t.viewport;
        r.text(p.name, sizeof p.name, 1, 32);
        const int32_t b = v;
        p.lowerLeft[0] = r.rd(33 + b), p.lowerLeft[1] = r.rd(41 + b);
        p.upperRight[0] = r.rd(49 + b), p.upperRight[1] = r.rd(57 + b);
        for (int i = 0; i < 3; ++i) p.target[i] = r.rd(65 + b + 8 * i), p.direction[i] = r.rd(89 + b + 8 * i);
        p.twist = r.rd(113 + b);
        p.height = r.rd(121 + b);
        p.centre[0] = r.rd(129 + b), p.centre[1] = r.rd(137 + b);
        p.aspect = r.rd(145 + b);
        p.lensLength = r.rd(153 + b);
        p.frontClip = r.rd(161 + b);
        p.backClip = r.rd(169 + b);
        // The pointers stand in file order, one per 2-byte word from offset 177, and each word is
        // widened with its sign.
        int32_t* words[8] = {&p.viewMode, &p.circleZoom, &p.quickZoom, &p.ucsIcon,
                             &p.snapOn,   &p.gridOn,     &p.snapStyle, &p.snapIsopair};
        for (int i = 0; i < 8; ++i) *words[i] = int16_t(r.rs(177 + b + 2 * i));
        p.snapRotation = r.rd(193 + b);
        p.snapBase[0] = r.rd(201 + b), p.snapBase[1] = r.rd(209 + b);
        p.snapSpacing[0] = r.rd(217 + b), p.snapSpacing[1] = r.rd(225 + b);
        p.gridSpacing[0] = r.rd(233 + b), p.gridSpacing[1] = r.rd(241 + b);
        break;
    }
    case DWG12_APPID: r.text(t.appId.name, sizeof t.appId.name, 1, 32); break;
    case DWG12_DIMSTYLE: {
        AcdDimStyle& d = t.dimStyle;
        r.text(d.name, sizeof d.name, 1, 32);
        d.flags = flags;
        d.readerWord = word;
        // These offsets are fixed and leave out v, because only code 4 has a descriptor for this
        // table. Fifteen doubles from 35 end at 155, where the fourteen single bytes start; those
        // end at 169, where the texts start. Both lists must stay in file order.
        double* reals[15] = {&d.dimScale, &d.dimAsz, &d.dimExo, &d.dimDli, &d.dimExe, &d.dimRnd, &d.dimDle, &d.dimTp,
                             &d.dimTm,    &d.dimTxt, &d.dimCen, &d.dimTsz, &d.dimAltF, &d.dimLFac, &d.dimTvp};
        for (int i = 0; i < 15; ++i) *reals[i] = r.rd(35 + 8 * i);
        uint16_t* bytes[14] = {&d.dimTol, &d.dimLim, &d.dimTih, &d.dimToh,  &d.dimSe1, &d.dimSe2, &d.dimTad,
                               &d.dimZin, &d.dimAlt, &d.dimAltD, &d.dimTofl, &d.dimSah, &d.dimTix, &d.dimSoxd};
        for (int i = 0; i < 14; ++i) *bytes[i] = r.rc(155 + i);
        r.text(d.dimPost, sizeof d.dimPost, 169, 16);
        r.text(d.dimAPost, sizeof d.dimAPost, 185, 16);
        r.text(d.dimBlk, sizeof d.dimBlk, 201, 33);
        r.text(d.dimBlk1, sizeof d.dimBlk1, 234, 33);
        r.text(d.dimBlk2, sizeof d.dimBlk2, 267, 33);
        d.dimClrd = int16_t(r.rs(300)), d.dimClre = int16_t(r.rs(302)), d.dimClrt = int16_t(r.rs(304));
        d.dimTFac = r.rd(306), d.dimGap = r.rd(314);
        break;
    }
    case DWG12_BLOCK: {
        AcdBlockHeader& b = t.block;
        r.text(b.name, sizeof b.name, 1, 32);
        b.flags = flags;
        b.readerWord = int16_t(word);
        // The low 26 bits are an offset from the start of the block section, not from the start of
        // the file; readBlocks adds blockStart.
        c.blockOffset = r.rl(33 + v) & 0x3FFFFFF;
        break;
    }
    default: break;   // VIEW, UCS: read and dropped
    }
    return c.recordHeld == take ? 0 : -1;
}

namespace {

int64_t g_progressTotal = 0, g_progressDone = 0;

// The tables fill the first 25 percent; walkEntities goes on from there. With 500 of 2000 weight
// units done, 25 * 500 / 2000 shows 6.
void tableProgress(int32_t table) {
    g_progressDone += kWeights[table];
    if (g_progressTotal > 0) acd_SetProgress(uint16_t(int64_t(25) * g_progressDone / g_progressTotal));
}

// Jumps: a target outside the file, or one already taken in this section, ends it.
bool takeJump(uint32_t target) {
    Dwg12Cursor& c = st().cursor;
    if (target >= c.fileSize) return false;
    for (int32_t i = 0; i < c.jumpCount; ++i)
        if (c.jumps[i] == target) return false;
    // The list is a fixed array, so a full one ends the section too. Together with the test for
    // repeats this keeps a chain of jumps from running forever.
    if (c.jumpCount >= DWG12_JUMPS) return false;
    c.jumps[c.jumpCount++] = target;
    return dwg12io::seek(target) == 0;
}

void beginSection(uint32_t at) {
    // The list must start empty, or a second walk would refuse the very jumps the first one took.
    st().cursor.jumpCount = 0;
    dwg12io::seek(at);
}

} // namespace

// Returns 1 with the next entity's header in the state and its body still unread, so the caller
// must read or skip the body before calling again. Jumps, kind 18, are followed here and never
// reported. The end of the section, a bad header and a bad jump all return 0.
extern "C" int32_t dwg12_NextEntity(void) {
    Dwg12Cursor& c = st().cursor;
    for (;;) {
        const uint64_t at = dwg12io::tell();
        // A jump may lead into the extra section, so the end of the entities only counts for
        // positions before extraStart. With an end of 4000 and extraStart at 9000, position 4000
        // stops the walk while 9100 goes on.
        if (!c.inBlock && at < c.extraStart && at >= c.entitiesEnd) return 0;
        if (at >= c.fileSize) return 0;
        const int32_t h = dwg12_ReadEntityHeader();
        if (h <= 0) return 0;
        if (st().entity.kind != 18) return 1;
        const uint32_t a = c.lastJump;
        uint64_t target = a & 0x3FFFFFF;
        // Outside a block the top bit makes the target relative to the extra section: 0x80000010
        // with extraStart 9000 leads to 9016, while 0x10 alone leads to 16. Inside a block both
        // forms count from blockStart.
        if (a & 0x80000000u) target += c.inBlock ? c.blockStart : c.extraStart;
        else if (c.inBlock) target += c.blockStart;
        if (target > 0xFFFFFFFFu || !takeJump(uint32_t(target))) return 0;
    }
}

namespace {

// One entity framed and unpacked; false for one too long to unpack, which is dropped.
bool readWhole() {
    dwg12_ReadEed();
    return dwg12_ReadEntityBody() == 0;
}

// Frees what the current entity owns on the heap. It must run before the next header is read,
// because kind tells whether the body holds a list of frozen layers. The pointers are cleared, so
// a second call does nothing.
void freeEntityLists() {
    Dwg12State& s = st();
    acd_FreeEedList(s.entity.eedList);
    s.entity.eedList = nullptr;
    if (s.entity.kind == 24) {
        auto& b = *reinterpret_cast<AcdViewportBody*>(s.body);
        free(b.frozenLayers);
        b.frozenLayers = nullptr;
        b.frozenCount = 0;
    }
}

// Returns 0 when all blocks are read, -1 when a block's entities cannot be followed to their end,
// or the driver's own non-zero result. Each way out clears inBlock, which dwg12_NextEntity relies
// on afterwards.
int32_t readBlocks() {
    Dwg12State& s = st();
    Dwg12Cursor& c = s.cursor;
    const uint32_t count = c.tableCount[DWG12_BLOCK];
    if (dwg12_SeekTable(DWG12_BLOCK) != 0) return 0;
    c.nextBlockRecord = c.tableAddress[DWG12_BLOCK];
    // Each block's entities start at their own place: a place taken by an earlier block
    // gives no entities again (a damaged table would store them once per block).
    std::vector<uint32_t> taken;
    for (uint32_t i = 0; i < count; ++i) {
        // Reading a block's entities moves the file away from the table, so the place of the next
        // record is kept and returned to.
        if (dwg12io::tell() != c.nextBlockRecord) dwg12io::seek(c.nextBlockRecord);
        dwg12_ReadTableRecord(DWG12_BLOCK);
        c.nextBlockRecord = uint32_t(dwg12io::tell());
        tableProgress(DWG12_BLOCK);
        const AcdBlockHeader header = s.table.block;
        const uint8_t flags = s.tableFlags;
        int32_t r = acd_PutBlockHeader(int32_t(i), &header);
        if (r != 0) return r;
        // With 0x80 set and bit 1 clear, the block hands over its header alone. With both set its
        // entities are still read through, but the test further down stores none of them.
        if ((flags & 0x80) && !(flags & 1)) continue;
        // Added in 64 bits, so a large offset cannot wrap round to a place inside the file.
        const uint64_t at = uint64_t(c.blockStart) + c.blockOffset;
        if (at >= c.fileSize) continue;   // a block whose entities lie outside the file has none
        // The list is kept sorted, so each lookup is a binary search and the insertion point is
        // already known.
        const auto place = std::lower_bound(taken.begin(), taken.end(), uint32_t(at));
        if (place != taken.end() && *place == uint32_t(at)) continue;
        taken.insert(place, uint32_t(at));
        beginSection(uint32_t(at));
        c.inBlock = 1;
        bool ended = false;
        while (!ended) {
            const int32_t h = dwg12_ReadEntityHeader();
            if (h < 0) {
                c.inBlock = 0;
                return -1;
            }
            if (h == 0) {
                // A type outside the set: read on, but not past the block section.
                if (dwg12io::tell() >= uint64_t(c.blockStart) + c.blockSize || dwg12io::tell() >= c.fileSize) {
                    c.inBlock = 0;
                    return -1;
                }
                continue;
            }
            if (s.entity.kind == 18) {
                const uint32_t a = c.lastJump;
                uint64_t target = uint64_t(a & 0x3FFFFFF) + c.blockStart;
                if (target > 0xFFFFFFFFu || !takeJump(uint32_t(target))) {
                    c.inBlock = 0;
                    return -1;
                }
                continue;
            }
            const bool whole = readWhole();
            // Kind 13 closes the block. It is tested apart from whole, so an end entity that fails
            // to unpack still ends the loop.
            ended = s.entity.kind == 13;
            if (whole && !c.erased && !(flags & 0x80)) {
                r = acd_StoreEntity(int32_t(i), &s.entity, s.body);
                if (r != 0) {
                    freeEntityLists();
                    c.inBlock = 0;
                    return r;
                }
            }
            freeEntityLists();
        }
        c.inBlock = 0;
    }
    return 0;
}

int32_t readTables() {
    Dwg12State& s = st();
    Dwg12Cursor& c = s.cursor;
    g_progressTotal = 0, g_progressDone = 0;
    for (int32_t t = 0; t < DWG12_TABLES; ++t) g_progressTotal += int64_t(c.tableCount[t]) * kWeights[t];
    // No counted record in any weighted table: the read stops here with -1.
    if (g_progressTotal == 0) return -1;
    struct Pass {
        int32_t table;
        int32_t (*put)(uint32_t index);
    };
    // The functions capture nothing and so fit a plain function pointer; they reach the record
    // through st(). The table order here is the order in which the driver receives the records.
    static const Pass kPasses[] = {
        {DWG12_LAYER, [](uint32_t i) { return st().tableSkip ? 0 : acd_AddLayer(int16_t(i), &st().table.layer); }},
        {DWG12_STYLE, [](uint32_t i) { return st().tableSkip ? 0 : acd_PutTextStyle(int16_t(i), &st().table.style); }},
        {DWG12_VPORT, [](uint32_t i) { return st().tableSkip ? 0 : acd_PutViewport(int32_t(i), &st().table.viewport); }},
        {DWG12_APPID, [](uint32_t i) { return st().tableSkip ? 0 : acd_PutAppId(int16_t(i), &st().table.appId); }},
        {DWG12_UCS, [](uint32_t) { return 0; }},
        {DWG12_VIEW, [](uint32_t) { return 0; }},
        {DWG12_DIMSTYLE, [](uint32_t i) { return acd_PutDimStyle(int16_t(i), &st().table.dimStyle); }},
    };
    for (const Pass& p : kPasses) {
        if (dwg12_SeekTable(p.table) != 0) continue;
        for (uint32_t i = 0; i < c.tableCount[p.table]; ++i) {
            dwg12_ReadTableRecord(p.table);
            // The index counts skipped records as well, so a number stored in an entity or layer
            // still matches the position in the table.
            const int32_t r = p.put(i);
            if (r != 0) return r;
            tableProgress(p.table);
        }
    }
    return readBlocks();
}

int32_t computeExtents() {
    Dwg12State& s = st();
    Dwg12Cursor& c = s.cursor;
    // Starts inverted, with the low corner above the high one, so the first entity's box replaces
    // it.
    double box[6] = {1e20, 1e20, 1e20, -1e20, -1e20, -1e20};
    beginSection(c.entitiesStart);
    // Set for this walk alone and cleared after it, as the walks that convert entities need the
    // extended data.
    c.eedPassedOver = 1;
    while (dwg12_NextEntity()) {
        if (readWhole() && !c.erased) {
            AcdStoredEntity work{};
            work.header = s.entity;
            // Points at the shared body without copying it, so work is good only until the next
            // entity is read.
            work.body = s.body;
            double one[6];
            acd_GetEntityExtents(&work, one, 1, 1, 1);
            acd_UnionBox(box, one);
        }
        freeEntityLists();
    }
    c.eedPassedOver = 0;
    AcdHeaderVars& h = s.header;
    // Runs after the whole walk, since it needs the finished box; the header's extents are then
    // passed to the driver before the page mapping is set up.
    acd_ComputeDrawingExtents(box, h.extMin, h.extMax, h.limMin, h.limMax);
    acd_SetDrawingExtents(h.extMin, h.extMax);
    return acd_SetupPageMapping();
}

int32_t readLinetypes() {
    Dwg12State& s = st();
    if (dwg12_SeekTable(DWG12_LTYPE) != 0) return 0;
    for (uint32_t i = 0; i < s.cursor.tableCount[DWG12_LTYPE]; ++i) {
        dwg12_ReadTableRecord(DWG12_LTYPE);
        if (s.tableSkip) continue;
        // A skipped record still uses up its index, so later line types keep the numbers that
        // layers and entities refer to.
        const int32_t r = acd_AddLinetype(uint8_t(i), &s.table.linetype);
        if (r != 0) return r;
    }
    return 0;
}

// Converts the entities of the main section, or just the viewports, kind 24, when viewportsOnly is
// set. Stops at the first non-zero result, after freeing that entity's lists.
int32_t walkEntities(bool viewportsOnly) {
    Dwg12State& s = st();
    Dwg12Cursor& c = s.cursor;
    beginSection(c.entitiesStart);
    // An empty or reversed section gives 0, which also switches off the division by span below.
    const uint64_t span = c.entitiesEnd > c.entitiesStart ? c.entitiesEnd - c.entitiesStart : 0;
    uint32_t count = 0;
    while (dwg12_NextEntity()) {
        if (viewportsOnly && s.entity.kind != 24) {
            // Passed over by its length: the extended data and body are not needed.
            dwg12io::skip(c.remaining);
            continue;
        }
        const bool whole = readWhole();
        int32_t r = 0;
        if (whole && !c.erased) r = acd_ConvertEntity(&s.entity, s.body);
        freeEntityLists();
        if (r != 0) return r;
        // Progress is updated at every 256th entity and only in the full walk.
        if (!viewportsOnly && span && (++count & 255) == 0) {
            const uint64_t at = dwg12io::tell();
            const uint64_t done = at > c.entitiesStart ? at - c.entitiesStart : 0;
            // Halfway through a span of 8000 this gives 25 + 75 * 4000 / 8000, which is 62. A jump
            // can lead past entitiesEnd, so done is held to span and the result never exceeds 100.
            acd_SetProgress(uint16_t(25 + 75 * (done > span ? span : done) / span));
        }
    }
    return 0;
}

} // namespace

extern "C" int32_t dwg12_ComputeExtents(double* box) {
    (void)box;
    // The result goes into the header's extents and to the driver; box is not written.
    return computeExtents();
}

extern "C" int32_t dwg12_ReadDrawing(OBJ_Object* file) {
    // Nothing of an earlier read carries over: header fields a release lacks start cleared.
    dwg12_ClearState();
    Dwg12State& s = st();
    if (!dwg12_SetFile(file)) return -1;
    if (!dwg12_ReadVersion()) return -1;
    Dwg12Cursor& c = s.cursor;
    // Layers, styles and line types are announced with one more than the table holds, so 3 layers
    // give 4; the other counts are passed as they are. The header read has already cut all of them
    // to what fits in the file.
    s.info.layerCount = int32_t(c.tableCount[DWG12_LAYER]) + 1;
    s.info.styleCount = int32_t(c.tableCount[DWG12_STYLE]) + 1;
    s.info.linetypeCount = int32_t(c.tableCount[DWG12_LTYPE]) + 1;
    s.info.blockCount = int32_t(c.tableCount[DWG12_BLOCK]);
    s.info.appIdCount = int32_t(c.tableCount[DWG12_APPID]);
    s.info.dimStyleCount = int32_t(c.tableCount[DWG12_DIMSTYLE]);
    s.info.viewportCount = int32_t(c.tableCount[DWG12_VPORT]);
    acd_SetProgress(0);
    int32_t r = acd_BeginDrawing(&s.info, &s.header);
    if (r == 0) r = readTables();
    if (r == 0) r = computeExtents();
    if (r == 0) r = readLinetypes();
    if (r == 0 && s.header.tileMode == 0) {
        // The flag is up only while the viewports are converted, so code that asks
        // dwg12_GetViewportFlag can tell this walk from the full one, which meets the same
        // viewports again.
        s.viewportFlag = 1;
        r = walkEntities(true);
        s.viewportFlag = 0;
    }
    if (r == 0) r = acd_ConvertLayoutViewports();
    if (r == 0) r = walkEntities(false);
    if (r == 0) {
        acd_SetProgress(100);
        acd_FinishDrawing();
    }
    // Frees what an early exit may have left in the state; after a full walk the pointers are
    // already null.
    freeEntityLists();
    return r;
}
