// The R13, R14 and R2000 file structure: file header with its section locators, header
// variables, classes and the object map, read through each reader's bit stream; one
// implementation over both readers' state blocks and field readers.
#include "dwg13prs_header.h"
#include "dwg13prs_fields.h"
#include "dwgparse_releases.h"
#include "vx/flr.h"
#include "dwg13prs_registry.h"
#include "dwg2004_container.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

using dwg13::Bits;

// The position in this list ties three arrays together: the name here, its code in kClassCodes and
// the drawing's own number in classNumbers. Other code uses fixed positions (5, 10, 11 and 13), so
// a new name can't be put in the middle.
const char* const kClassNames[DWG13_CLASS_NAMES] = {
    "LWPOLYLINE", "HATCH", "RASTERVARIABLES", "IMAGEDEF", "IMAGE", "OLE2FRAME", "SPATIAL_FILTER",
    "XRECORD", "WIPEOUT", "WIPEOUTVARIABLES", "LAYOUT", "DIMASSOC", "SORTENTSTABLE", "ACAD_TABLE", "TABLESTYLE",
};
// Entry i is the code for kClassNames[i]. The codes run down from 0xFFFE but leave out 0xFFFA, so
// a code can't be computed from its position.
const uint16_t kClassCodes[DWG13_CLASS_NAMES] = {
    0xFFFE, 0xFFFD, 0xFFFC, 0xFFFB, 0xFFF9, 0xFFF8, 0xFFF7, 0xFFF6, 0xFFF5, 0xFFF4, 0xFFF3, 0xFFF2, 0xFFF1, 0xFFF0, 0xFFEF,
};
// The classes only R2004 decodes: ACAD_TABLE and TABLESTYLE.
constexpr int kFirst2004Class = 13;

// Room for n bytes plus the zero slack the bit reader never needs but a decoder may read.
bool ensure(DwgParseContext& c, uint64_t n) {
    // The cap keeps n + 8 and the int32_t capacity in range: 0x7FFFFFF0 + 8 still fits in 31 bits.
    if (n > 0x7FFFFFF0u) return false;
    if (c.buffer && uint64_t(c.capacity) >= n) return true;
    // The eight extra bytes are not counted in capacity. Growing may move the block, so a bit
    // reader attached to the old one must be attached again. If realloc fails, the old buffer and
    // its capacity remain valid.
    auto* grown = static_cast<uint8_t*>(realloc(c.buffer, size_t(n) + 8));
    if (!grown) return false;
    c.buffer = grown;
    c.capacity = int32_t(n);
    return true;
}

// n bytes from the file at offset into the buffer; 0, or -1 for a section outside the file.
// R2004: from the open section of the container, bounded by its size.
int32_t load(DwgParseContext& c, uint64_t offset, uint64_t n) {
    if (c.container) {
        const uint64_t held = c.container->streamLength;
        // The size is compared with what is left after offset, not as offset + n, which could
        // wrap. The test of offset comes first so that the subtraction can't go below zero.
        if (offset > held || n > held - offset || !ensure(c, n)) return -1;
        if (cBuffer_Seek(c.container, offset) != 0 || cBuffer_ReadBytes(c.container, c.buffer, uint32_t(n)) != 0)
            return -1;
        memset(c.buffer + n, 0, 8);
        return 0;
    }
    if (offset > c.fileSize || n > c.fileSize - offset) return -1;
    if (!ensure(c, n)) return -1;
    // The seek takes the offset in two 32-bit halves, the high one through a pointer.
    int32_t high = int32_t(offset >> 32);
    FLR_Seek(c.file, int32_t(uint32_t(offset)), &high, FLR_SEEK_SET);
    const int32_t got = n ? FLR_Read(c.file, c.buffer, int32_t(n)) : 0;
    if (got < 0 || uint64_t(got) != n) return -1;
    // The buffer is reused, so the slack after the data still holds bytes of an earlier load until
    // it is cleared.
    memset(c.buffer + n, 0, 8);
    return 0;
}

// Gives back the room that a large section needed. If realloc fails, the larger block stays and
// capacity merely understates it.
void shrink(DwgParseContext& c) {
    if (c.capacity <= DWG13_BUFFER_SIZE) return;
    if (auto* smaller = static_cast<uint8_t*>(realloc(c.buffer, DWG13_BUFFER_SIZE + 8))) c.buffer = smaller;
    c.capacity = DWG13_BUFFER_SIZE;
}

// The first three section locators of the file header, as file offset and byte size: 0 is the
// header variables, 1 the classes, 2 the object map.
struct Locators {
    uint32_t seeker[3];
    uint32_t size[3];
};

// Reads the fixed start of the file and hands the locators to the steps that follow. The state's
// version, name, code page and map position are written at the end, so a refused header leaves
// them as they were.
int32_t fileHeader(Dwg13State& s, const Bits& x, Locators* loc) {
    DwgParseContext& c = s.context;
    memset(loc, 0, sizeof *loc);
    // A file shorter than 2,048 bytes is loaded as far as it goes, since load refuses a range past
    // the end.
    const uint64_t n = c.fileSize < 2048 ? c.fileSize : 2048;
    if (load(c, 0, n) != 0) return -1;
    x.attach(c.buffer, int32_t(n));
    DwgBitReader& r = x.reader();
    r.size = 2048;
    r.bitLimit = 16384;
    uint8_t v[6];
    for (uint8_t& b : v) b = x.rc();
    const DwgRelease* rel = dwg_FindRelease(v);
    // Each reader accepts its own releases: code 7 for the R2000 reader, 5 and 6 for the other.
    if (!rel || (x.r2000 ? rel->code != 7 : (rel->code != 5 && rel->code != 6))) return -1;
    uint8_t maintenance = 0;
    // Both branches consume six bytes after the six of the version string, so the next read starts
    // at byte 12. With code 5 the maintenance value stays 0.
    if (rel->code == 5) {
        x.skip(6);
    } else {
        x.skip(5);
        maintenance = x.rc();
    }
    x.rc();
    x.rl();
    x.skip(2);
    // Position so far: 12 + 1 + 4 + 2 = 19. The code page takes bytes 19 and 20, and the locator
    // count starts at byte 21, where the version probe looks for it too.
    const uint16_t codePage = x.rs();
    uint32_t count = x.rl();
    // A locator takes 9 bytes and the first starts at byte 25: 25 + 224 * 9 = 2041 fits, one more
    // would end at 2050.
    if (count > 224) count = 224;   // as many as the 2,048 bytes hold
    for (uint32_t i = 0; i < count; ++i) {
        x.rc();
        const uint32_t seeker = x.rl(), size = x.rl();
        // Later locators are read to move on but not kept.
        if (i < 3) loc->seeker[i] = seeker, loc->size[i] = size;
    }
    s.info.versionCode = rel->code;
    snprintf(s.releaseName, sizeof s.releaseName, "%s", rel->name);
    s.formatId = dwg_FormatId(rel, maintenance);
    s.header.codePage = codePage;
    // dwg13_ReadObjectMapOf starts from this position, so the file header has to be read before
    // the map.
    s.mapSeeker = loc->seeker[2];
    s.mapSize = loc->size[2];
    return 0;
}

// The header variables of the section in the buffer (held bytes, its sentinel first);
// headerOnly stops after INSBASE.
// R2004 (r2004) keeps R2000's order but for no current-viewport handle, one more flag before
// TILEMODE, three longs after PDMODE, three more after the menu name and a true-colour
// CECOLOR.
int32_t parseHeaderVariables(Dwg13State& s, const Bits& x, uint32_t held, bool headerOnly, bool r2004 = false) {
    DwgParseContext& c = s.context;
    AcdHeaderVars& h = s.header;
    // The variables carry no tags or lengths, so a value is found only by reading everything
    // before it. The reads whose results are dropped must stay, with their exact type and count,
    // or every later variable shifts.
    x.attach(c.buffer, int32_t(held));
    DwgBitReader& r = x.reader();
    r.size = 2048;
    r.bitLimit = 16384;
    const bool r13 = !x.r2000;
    x.skip(16);
    x.rl();
    h.leading = 1;
    x.bds(nullptr, 4);
    for (int i = 0; i < 4; ++i) x.t();
    x.bl(), x.bl();
    if (r13) x.bs();
    if (!r2004) {
        // The handle is read in both modes to keep the position, but a header-only read leaves the
        // stored current viewport alone.
        Handle vp{};
        x.h(&vp);
        if (!headerOnly) s.info.currentViewportHeader = vp;
    }
    x.b(1), x.b(1);   // DIMASO, DIMSHO
    if (r13) x.b(1);
    x.b(1), x.b(1), x.b(1);
    h.fillMode = int16_t(x.b(1));
    x.b(1);
    h.psLtScale = int16_t(x.b(1));
    x.b(1);
    if (r13) x.b(1);
    for (int i = 0; i < 4; ++i) x.b(1);
    if (r13) x.b(1), x.b(1);
    x.b(1), x.b(1);
    if (r13 || r2004) x.b(1);
    h.tileMode = int16_t(x.b(1));
    x.b(1);
    h.visRetain = int16_t(x.b(1));
    if (r13) x.b(1);
    x.b(1), x.b(1);
    x.bs();
    if (r13) x.bs();
    x.bs(), x.bs(), x.bs();
    h.aUnits = int16_t(x.bs());
    h.auPrec = int16_t(x.bs());
    // Only R13 and R14 have this value here. With R2000 the field keeps what it held before.
    if (r13) h.osMode = int16_t(x.bs());
    h.attMode = int16_t(x.bs());
    if (r13) x.bs();
    h.pdMode = int16_t(x.bs());
    if (r13) x.bs();
    if (r2004) x.bl(), x.bl(), x.bl();
    for (int i = 0; i < 5; ++i) x.bs();
    // The pointers stand in stream order, so reordering them would swap the variables' values. The
    // last one takes a value into a spare slot.
    int16_t* twelve[12] = {&h.splineSegs, &h.surfU,    &h.surfV,    &h.surfType, &h.surfTab1,     &h.surfTab2,
                           &h.splineType, &h.shadEdge, &h.shadeDif, &h.unitMode, &h.maxActVp, &h.spare15[0]};
    for (int16_t* p : twelve) *p = int16_t(x.bs());
    x.bs(), x.bs();
    h.ltScale = x.bd();
    h.textSize = x.bd();
    h.traceWid = x.bd();
    h.sketchInc = x.bd();
    h.filletRad = x.bd();
    h.thickness = x.bd();
    x.bd();
    h.pdSize = x.bd();
    h.plineWid = x.bd();
    x.bds(nullptr, 5);
    h.chamferA = x.bd();
    h.chamferB = x.bd();
    x.bds(nullptr, 4);
    h.celtScale = x.bd();
    x.t();
    for (int i = 0; i < (r2004 ? 11 : 8); ++i) x.bl();
    x.bs();
    if (r2004) x.bl(), x.rc();
    for (int i = 0; i < 6; ++i) x.h();
    if (!r13) x.bd();
    x.bds(nullptr, 3);
    x.bds(h.pExtMin, 3);
    x.bds(h.pExtMax, 3);
    x.rds(nullptr, 4);
    x.bd();
    x.bds(h.pUcsOrg, 3);
    x.bds(h.pUcsXDir, 3);
    x.bds(h.pUcsYDir, 3);
    x.h();
    if (!r13) {
        x.h(), x.bs(), x.h();
        x.bds(nullptr, 18);
    }
    x.bds(h.insBase, 3);
    // The insertion base also goes to the state shared outside this reader. It is copied before
    // the header-only return, so the short read supplies it too.
    for (int i = 0; i < 3; ++i) c.shared.insBase[i] = c.shared.headerBase[i] = h.insBase[i];
    if (headerOnly) return 0;
    x.bds(h.extMin, 3);
    x.bds(h.extMax, 3);
    x.rds(h.limMin, 2);
    x.rds(h.limMax, 2);
    // The value is read for both readers to keep the position, but stored for R13 and R14 alone.
    const double elevation = x.bd();
    if (r13) h.elevation = elevation;
    x.bds(h.ucsOrg, 3);
    x.bds(h.ucsXDir, 3);
    x.bds(h.ucsYDir, 3);
    x.h();
    if (!r13) {
        x.h();
        h.ucsValue = x.bs();
        x.h();
        x.bds(nullptr, 18);
    }
    // Dimension variables.
    if (r13) {
        // R13 and R14 keep these small values as single bits and raw bytes, while the R2000 branch
        // reads several of them as BS and in another order. The two branches can't be merged into
        // one list.
        uint8_t* six[6] = {&h.dimTol, &h.dimLim, &h.dimTih, &h.dimToh, &h.dimSe1, &h.dimSe2};
        for (uint8_t* p : six) *p = uint8_t(x.b(1));
        x.b(1);
        uint8_t* four[4] = {&h.dimTofl, &h.dimSah, &h.dimTix, &h.dimSoxd};
        for (uint8_t* p : four) *p = uint8_t(x.b(1));
        h.dimAltD = x.rc();
        h.dimZin = x.rc();
        x.b(1), x.b(1);
        x.rc(), x.rc(), x.rc();
        x.b(1);
        x.rc(), x.rc(), x.rc();
        h.dimTad = x.rc();
        for (int i = 0; i < 6; ++i) x.bs();
        x.h();
        double* reals[13] = {&h.dimScale, &h.dimAsz, &h.dimExo, &h.dimDli, &h.dimExe, &h.dimRnd, &h.dimDle,
                             &h.dimTp,    &h.dimTm,  &h.dimTxt, &h.dimCen, &h.dimTsz, &h.dimAltF};
        for (double* p : reals) *p = x.bd();
        x.bd();
        h.dimTvp = x.bd();
        h.dimTFac = x.bd();
        h.dimGap = x.bd();
        for (int i = 0; i < 5; ++i) x.t();
        x.bs(), x.bs(), x.bs();
        for (int i = 0; i < 13; ++i) x.h();
        // These two block handles come after thirteen others that are passed over. The R2000
        // branch ends before any such handles and leaves both fields untouched.
        x.h(&c.paperBlockHeader);
        x.h(&c.modelBlockHeader);
    } else {
        x.t(h.dimPost, sizeof h.dimPost);
        x.t(h.dimAPost, sizeof h.dimAPost);
        double* nine[9] = {&h.dimScale, &h.dimAsz, &h.dimExo, &h.dimDli, &h.dimExe, &h.dimRnd, &h.dimDle, &h.dimTp, &h.dimTm};
        for (double* p : nine) *p = x.bd();
        uint8_t* six[6] = {&h.dimTol, &h.dimLim, &h.dimTih, &h.dimToh, &h.dimSe1, &h.dimSe2};
        for (uint8_t* p : six) *p = uint8_t(x.b(1));
        // A BS narrowed to one byte keeps its low eight bits.
        h.dimTad = uint8_t(x.bs());
        h.dimZin = uint8_t(x.bs());
        x.bs();
        double* four[4] = {&h.dimTxt, &h.dimCen, &h.dimTsz, &h.dimAltF};
        for (double* p : four) *p = x.bd();
        x.bd();
        h.dimTvp = x.bd();
        h.dimTFac = x.bd();
        h.dimGap = x.bd();
        x.bd();
        h.dimAlt = uint8_t(x.b(1));
        h.dimAltD = uint8_t(x.bs());
        uint8_t* flags[4] = {&h.dimTofl, &h.dimSah, &h.dimTix, &h.dimSoxd};
        for (uint8_t* p : flags) *p = uint8_t(x.b(1));
    }
    // The layout the document asks for decides the tile mode.
    const int32_t layout = acd_GetRequestedLayout();
    // For R13 and R14, layout 2 means the space the drawing was not saved in: a tile mode of 1
    // becomes 0, any other value 1. For R2000 and R2004, layout 1 sets 1, layout 2 and up set 0,
    // and a lower number keeps the file's value.
    if (r13) {
        if (layout == 2) h.tileMode = h.tileMode == 1 ? 0 : 1;
    } else if (layout == 1) {
        h.tileMode = 1;
    } else if (layout >= 2) {
        h.tileMode = 0;
    }
    return 0;
}

// This load overwrites the file header's bytes in the shared buffer, which is why the locators
// were copied out first.
int32_t headerVariables(Dwg13State& s, const Bits& x, const Locators& loc, bool headerOnly) {
    if (load(s.context, loc.seeker[0], loc.size[0]) != 0) return -1;
    return parseHeaderVariables(s, x, loc.size[0], headerOnly);
}

// The classes of the section in the buffer (held bytes). R2004 adds the largest class number
// ahead of the records, which end after it, and five counts to each record.
int32_t parseClasses(Dwg13State& s, const Bits& x, uint32_t sectionBytes, bool r2004) {
    DwgParseContext& c = s.context;
    // The size test comes first, so that bytes 0 and 15, the ends of the 16-byte sentinel, lie
    // within what was loaded.
    if (r2004 && (sectionBytes < 16 || c.buffer[0] != 0x8D || c.buffer[15] != 0x8A)) return -1;
    x.attach(c.buffer, int32_t(sectionBytes));
    DwgBitReader& r = x.reader();
    r.size = r2004 ? int32_t(sectionBytes) : 2048;
    r.bitLimit = r2004 ? sectionBytes * 8 : 16384;
    x.skip(16);
    const uint32_t size = x.rl();
    const uint32_t start = r.bitPosition;
    // The end is counted in bits from start, one short of the full size: a size of 100 gives 799,
    // and a record begins only while fewer bits than that have been used.
    const uint64_t end = uint64_t(size) * 8 - 1;
    if (!x.r2000 && size == 0) return 0;
    // A class number has 16 bits and can't equal this start value, so only R2004 drawings can end
    // the loop by their largest number.
    uint32_t largest = 0xFFFFFFFFu;
    if (r2004) {
        largest = x.bs();
        x.rc(), x.rc(), x.b(1);
    }
    // Every record takes bits, and the bytes held end it: no more records than bits.
    const uint64_t held = uint64_t(sectionBytes) * 8;
    while (uint64_t(r.bitPosition - start) < end && r.bitPosition < held) {
        const uint32_t before = r.bitPosition;
        const uint16_t number = x.bs();
        x.bs();
        x.t();
        x.t();
        char name[256];
        // Of the three texts in a record, the third is compared with the known names.
        x.t(name, sizeof name);
        x.b(1);
        x.bs();
        if (r2004) x.bl(), x.bs(), x.bs(), x.bl(), x.bl();
        for (int i = 0; i < DWG13_CLASS_NAMES; ++i) {
            if (!x.r2000 && (i == 10 || i == 11)) continue;   // LAYOUT and DIMASSOC are R2000's
            // The drawing's own number for the class is kept for dwg13_ClassCode. If a name occurs
            // twice, the later record wins. Classes with unknown names are passed over.
            if (strcmp(name, kClassNames[i]) == 0) c.classNumbers[i] = number;
        }
        // A record that did not move the position would repeat for ever. The largest number is
        // tested after the record is stored, so the last class is kept as well.
        if (r.bitPosition == before || number == largest) break;
    }
    return 0;
}

int32_t classes(Dwg13State& s, const Bits& x, const Locators& loc) {
    DwgParseContext& c = s.context;
    // Class numbers belong to one drawing. Left over from the previous one, they would give
    // objects the wrong kind.
    memset(c.classNumbers, 0, sizeof c.classNumbers);
    if (!x.r2000) c.classNumbers[5] = 74;   // OLE2FRAME until the section says otherwise
    if (load(c, loc.seeker[1], loc.size[1]) != 0) return -1;
    return parseClasses(s, x, loc.size[1], false);
}

// A named section of the container whole into the buffer: its size, or -1 when it cannot be
// opened or read.
int64_t loadSection(DwgParseContext& c, const char* name) {
    // The section is closed again even when loading it failed. Its bytes stay in the one shared
    // buffer, so the caller must parse them before loading the next section.
    if (cBuffer_OpenSection(c.container, name) != 0) return -1;
    const uint64_t n = c.container->streamLength;
    const int32_t r = n > 0x7FFFFFF0u ? -1 : load(c, 0, n);
    cBuffer_CloseSection(c.container, name);
    return r == 0 ? int64_t(n) : -1;
}

} // namespace

extern "C" {

// Reads file header, header variables and classes in that order, since the first yields the
// locators for the other two. The file must have been set before. A header-only read never reaches
// the classes, whatever withClasses says.
int32_t dwg13_ReadStructure(int32_t r2000, int32_t headerOnly, int32_t withClasses) {
    Dwg13State& s = r2000 ? Dwg15() : Dwg13();
    const Bits x{r2000 != 0};
    DwgParseContext& c = s.context;
    if (!c.file) return -1;
    c.fileSize = dwg_FileSize(c.file);
    Locators loc;
    if (fileHeader(s, x, &loc) != 0) return -1;
    if (headerVariables(s, x, loc, headerOnly != 0) != 0) return -1;
    // Code page 28 is turned into 3 in a full read; a header-only read leaves the number as
    // stored.
    if (!headerOnly && s.header.codePage == 28) s.header.codePage = 3;
    if (!headerOnly && withClasses && classes(s, x, loc) != 0) return -1;
    // Everything has been parsed out of the buffer by now, so it may be cut back.
    shrink(c);
    return 0;
}

// A read buffer of its own, as the header-only reads take; the reader's is put back.
int32_t dwg2004_ReadHeaderSection(const uint8_t* data, uint32_t n, AcdHeaderVars* out) {
    Dwg13State& s = Dwg15();
    const Bits x{true};
    DwgParseContext& c = s.context;
    if (!data || n > 0x7FFFFFF0u) return -1;
    uint8_t* previous = c.buffer;
    const int32_t previousCapacity = c.capacity;
    // With the pointer cleared, ensure allocates a new block and does not resize the reader's own.
    c.buffer = nullptr, c.capacity = 0;
    int32_t r = -1;
    if (ensure(c, n)) {
        memcpy(c.buffer, data, n);
        memset(c.buffer + n, 0, 8);
        // The R2000 reader's header variables are cleared and refilled here. Unlike the buffer,
        // they are not put back, so afterwards they describe this section.
        memset(&s.header, 0, sizeof s.header);
        r = parseHeaderVariables(s, x, n, false, true);
        if (r == 0 && out) *out = s.header;
    }
    free(c.buffer);
    c.buffer = previous, c.capacity = previousCapacity;
    return r;
}

// Turns a drawing's class number into the fixed code used by the decoders. If HATCH was declared
// as 503, type 503 gives 0xFFFD. A zero entry means the class was not declared. Without a match,
// R2000 keeps the type and R13/R14 get 0xFFFF.
uint16_t dwg13_ClassCode(int32_t r2000, uint16_t type) {
    const Dwg13State& s = r2000 ? Dwg15() : Dwg13();
    const int classes = Is2004(s) ? DWG13_CLASS_NAMES : kFirst2004Class;
    for (int i = 0; i < classes; ++i)
        if (s.context.classNumbers[i] && s.context.classNumbers[i] == type) return kClassCodes[i];
    return r2000 ? type : 0xFFFF;
}

// Tells which types stand for themselves and need no class lookup. The lists differ: 41, 62 and 70
// are fixed for R2000 only. For R13/R14, 74 must stay out, because it is the preset class number
// of OLE2FRAME and has to reach dwg13_ClassCode to become 0xFFF8.
int32_t dwg13_IsFixedType(int32_t r2000, uint16_t t) {
    if (r2000) {
        return (t >= 1 && t <= 8) || (t >= 10 && t <= 42) || (t >= 44 && t <= 53) || t == 56 || t == 57 ||
               (t >= 60 && t <= 74) || (t >= 77 && t <= 79) || t == 0xFFF1 || t == 0xFFF2 || t == 0xFFFA ||
               t == 0xFFFC;
    }
    return (t >= 1 && t <= 8) || (t >= 10 && t <= 40) || t == 42 || (t >= 44 && t <= 53) || t == 56 || t == 57 ||
           t == 60 || t == 61 || (t >= 63 && t <= 69) || (t >= 71 && t <= 73) || t == 32849 || t == 0xFFF1 ||
           (t >= 0xFFF6 && t <= 0xFFFE);
}

// Rebuilds the handle map and returns the lowest object offset, 0 when no object was kept, or -1
// on failure. For R2004 the handles section must be open in the container, because load then reads
// from there.
int32_t dwg13_ReadObjectMapOf(int32_t r2000) {
    Dwg13State& s = r2000 ? Dwg15() : Dwg13();
    const Bits x{r2000 != 0};
    DwgParseContext& c = s.context;
    if (!c.file) return -1;
    if (!c.fileSize) c.fileSize = dwg_FileSize(c.file);
    acd_FreeHandleMap(c.shared.handleMap);
    c.shared.handleMap = acd_NewHandleMap();
    if (!c.shared.handleMap) return -1;
    c.objectCount = 0;
    c.largestHandle = Handle{0, 0};
    uint64_t at = s.mapSeeker;
    if (load(c, at, 2) != 0) return -1;
    x.attach(c.buffer, 2);
    uint32_t size = x.b(16);
    at += 2;
    // A section's size counts its own two bytes, so 2 means no data; that value also ends the
    // list.
    if (size == 2) {
        acd_HandleMapTrim(c.shared.handleMap);
        return 0;
    }
    int64_t smallest = -1;
    bool first = true;
    while (first || size > 2) {
        first = false;
        // The section's data, its CRC and the next section's size: the buffer grows for a
        // section larger than it, as far as the file goes.
        const uint64_t n = uint64_t(size) + 2;
        if (load(c, at, n) != 0) return -1;
        at += n;
        x.attach(c.buffer, int32_t(n));
        DwgBitReader& r = x.reader();
        // Both sums restart at zero in each section. Handle steps 1, 1, 3 with offset steps 100,
        // 50, -20 give handles 1, 2, 5 at 100, 150, 130.
        Handle last{0, 0};
        int64_t lastOffset = 0;
        const uint32_t data = size >= 2 ? size - 2 : 0;
        do {
            Handle delta{};
            int32_t count = 0;
            if (r2000) dwg15_ReadModularChar(&delta, &count);
            else dwg13_ReadModularChar(&delta, &count);
            // A step of zero would repeat the previous handle, so the whole map is refused.
            if (delta.high == 0 && delta.low == 0) return -1;
            const int32_t offsetDelta = r2000 ? dwg15_ReadModularChar(nullptr, &count) : dwg13_ReadModularChar(nullptr, &count);
            acd_AddHandles(last, delta, &last);
            lastOffset += offsetDelta;
            const uint64_t within = c.objectsSize ? c.objectsSize : c.fileSize;
            // The sums were already updated, so leaving out this entry does not disturb the ones
            // after it. In a do loop, continue goes on to the test at the bottom. The bound is the
            // object section for R2004, otherwise the file.
            if (lastOffset < 0 || uint64_t(lastOffset) >= within) continue;   // an object outside the file
            if (!acd_HandleMapAdd(c.shared.handleMap, last, uint32_t(lastOffset))) return -1;
            ++c.objectCount;
            if (smallest < 0 || lastOffset < smallest) smallest = lastOffset;
            // The largest handle is tracked for the R2000 reader; for R13 and R14 it stays zero.
            if (r2000 && acd_CompareHandles(last, c.largestHandle) > 0) c.largestHandle = last;
        } while ((r.bitPosition >> 3) < data);
        // Past the data: its CRC (ignored), then the next section's size, big-endian.
        r.accumulator = 0, r.bitsHeld = 0;
        // The position is set from the section's size and not from where the last entry ended, so
        // the next size is read from its proper place.
        r.readPointer = r.buffer + data + 2;
        r.bitPosition = (data + 2) * 8;
        size = x.b(16);
    }
    acd_HandleMapTrim(c.shared.handleMap);
    return smallest < 0 ? 0 : int32_t(smallest);
}

namespace {

// An object's size (MS) from the container's stream: 16-bit words while bit 15 is set, at
// most 16; 0xFFFFFFFF for a short read or words that do not end.
uint32_t sizeFromContainer(Dwg2004Container& k) {
    // Each word adds 15 bits, low part first: the bytes 05 80 01 00 are the words 0x8005 and
    // 0x0001, so 5 + (1 << 15) = 32773. A size that needs a third word is refused.
    uint32_t value = 0;
    for (int32_t i = 0; i < 16; ++i) {
        uint8_t w[2];
        if (cBuffer_ReadBytes(&k, w, 2) != 0) return 0xFFFFFFFFu;
        const uint32_t word = uint32_t(w[0]) | uint32_t(w[1]) << 8;
        if (i < 2) value |= (word & 0x7FFF) << (15 * i);
        if (!(word & 0x8000)) return i < 2 ? value : 0xFFFFFFFFu;
    }
    return 0xFFFFFFFFu;
}

// Loads the object at the current position, normally set by dwg13_SeekObject, and resolves its
// kind. The bit reader is left just behind these first fields, where the decoder goes on.
int32_t readObject(bool r2000) {
    Dwg13State& s = r2000 ? Dwg15() : Dwg13();
    const Bits x{r2000};
    DwgParseContext& c = s.context;
    if (!c.file) return -1;
    if (!c.fileSize) c.fileSize = dwg_FileSize(c.file);
    AcdEntityHeader& h = s.entity;
    // The file position and the extended data list must outlive the clearing of the header; losing
    // the list pointer would leak the list.
    const uint32_t position = h.filePosition;
    EedList* eed = h.eedList;
    memset(&h, 0, sizeof h);
    h.filePosition = position;
    h.eedList = eed;
    uint32_t size = 0;
    uint64_t at = 0, within = c.fileSize;
    if (c.container) {
        size = sizeFromContainer(*c.container);
        at = c.container->bitPosition / 8;
        within = c.container->streamLength;
    } else {
        size = r2000 ? dwg15_ReadModularShort() : dwg13_ReadModularShort();
        int32_t high = 0;
        // A seek by zero from the current place tells where the object's data starts, now that its
        // size has been read.
        const int32_t low = FLR_Seek(c.file, 0, &high, FLR_SEEK_CUR);
        at = high < 0 ? c.fileSize : (uint64_t(uint32_t(high)) << 32) | uint32_t(low);
    }
    // A size past the end of the file (or the object section) is refused: the object is skipped.
    if (size == 0xFFFFFFFFu || at > within || size > within - at) return -1;
    // Every pass loads exactly the object, the buffer grown to it: the bit limit ends at the
    // object's size, so bytes past it are never read, and a buffer-full for each object of the
    // first pass would copy the buffer's size (grown by the largest object so far) per object.
    const uint64_t fill = size;
    if (load(c, at, fill) != 0) return -1;
    x.attach(c.buffer, int32_t(fill));
    DwgBitReader& r = x.reader();
    r.size = int32_t(size);
    r.bitLimit = size * 8u;
    uint16_t type = x.bs();
    // These raw numbers coincide with class codes. Made 0xFFFF, they can't pass for one of the
    // known classes.
    if (!r2000 && type >= 0xFFF2 && type <= 0xFFFE) type = 0xFFFF;
    if (type != 0 && !dwg13_IsFixedType(r2000, type)) type = dwg13_ClassCode(r2000, type);
    h.kind = type;
    if (r2000) {
        // This size is in bits. The decoders later use it to jump to the handle references,
        // however much they read before.
        r.objectDataSize = x.rl();
        dwg15_ReadHandleRef(&c.objectHandle);
        h.handle = c.objectHandle;
        // The list still belongs to the previous object and is released here, before this one can
        // build its own.
        acd_FreeEedList(h.eedList);
        h.eedList = nullptr;
        dwg15_ResetOverrun();
    }
    h.ownerHandle = Handle{0, 0};
    return 0;
}

} // namespace

// For R2004, location counts from the start of the open object section; otherwise it counts from
// the start of the file.
int32_t dwg13_SeekObject(int32_t r2000, uint32_t location) {
    DwgParseContext& c = (r2000 ? Dwg15() : Dwg13()).context;
    if (c.container) return cBuffer_Seek(c.container, location);
    int32_t high = 0;
    FLR_Seek(c.file, int32_t(location), &high, FLR_SEEK_SET);
    return 0;
}

// Opens the container, then reads the header variables, the classes and, if asked, the map. Every
// section passes through the same buffer, so each is parsed before the next is loaded.
int32_t dwg2004_ReadStructure(int32_t withMap) {
    Dwg13State& s = Dwg15();
    const Bits x{true};
    DwgParseContext& c = s.context;
    if (!c.file) return -1;
    c.fileSize = dwg_FileSize(c.file);
    if (!c.container) {
        // The zeroed container stays with the reader after this call, on failure too, until
        // dwg13_EndRead or the header-only read frees it.
        c.container = static_cast<Dwg2004Container*>(acd_Calloc(1, sizeof(Dwg2004Container)));
        if (!c.container) return DWG2004_NO_MEMORY;
    }
    Dwg2004Container& k = *c.container;
    cBuffer_Attach(&k, c.file);
    const int32_t opened = cBuffer_OpenContainer(&k);
    if (opened != 0) return opened;
    s.info.versionCode = 8;
    snprintf(s.releaseName, sizeof s.releaseName, "%s", " r2004");
    s.formatId = 0x28310000u;
    const int64_t header = loadSection(c, "AcDb:Header");
    // A section that failed to load gives -1, so the size test also keeps the sentinel check off
    // old buffer contents.
    if (header < 16 || c.buffer[0] != 0xCF || c.buffer[15] != 0x5F) return -1;
    if (parseHeaderVariables(s, x, uint32_t(header), false, true) != 0) return -1;
    s.header.codePage = k.codePage == 28 ? 3 : k.codePage;
    memset(c.classNumbers, 0, sizeof c.classNumbers);
    const int64_t classBytes = loadSection(c, "AcDb:Classes");
    if (classBytes < 0 || parseClasses(s, x, uint32_t(classBytes), true) != 0) return -1;
    if (k.securityFlags && loadSection(c, "AcDb:Security") < 0) return -1;
    // Without an object section the size stays 0, and the map then checks offsets against the file
    // size.
    c.objectsSize = 0;
    for (uint32_t i = 0; i < k.sectionCount; ++i)
        if (strcmp(k.sections[i].name, "AcDb:AcDbObjects") == 0) c.objectsSize = k.sections[i].size;
    if (!withMap) return 0;
    // Without a handles section the map stays empty.
    acd_FreeHandleMap(c.shared.handleMap);
    c.shared.handleMap = nullptr;
    if (cBuffer_OpenSection(&k, "AcDb:Handles") == 0) {
        // Inside the container the map starts at offset 0 of its own section, which must stay open
        // while the map is read.
        s.mapSeeker = 0;
        const int32_t r = dwg13_ReadObjectMapOf(1);
        cBuffer_CloseSection(&k, "AcDb:Handles");
        if (r < 0) return r;
    } else {
        c.shared.handleMap = acd_NewHandleMap();
        if (!c.shared.handleMap) return -1;
    }
    // The object section is left open on purpose: seeking to objects and reading them both work on
    // the open section.
    return cBuffer_OpenSection(&k, "AcDb:AcDbObjects");
}

int32_t dwg13_ReadObject(void) { return readObject(false); }
int32_t dwg15_ReadObject(void) { return readObject(true); }

// Comes before the structure is read: it sets the file and makes sure of a buffer of at least the
// standard size.
int32_t dwg13_BeginRead(int32_t r2000, OBJ_Object* file) {
    Dwg13State& s = r2000 ? Dwg15() : Dwg13();
    DwgParseContext& c = s.context;
    c.file = file;
    if (!ensure(c, DWG13_BUFFER_SIZE)) return -1;
    return 0;
}

// The buffer may move when it grows, so data must be attached again before further reading.
int32_t dwg13_ReserveBuffer(int32_t r2000, uint32_t n) {
    DwgParseContext& c = (r2000 ? Dwg15() : Dwg13()).context;
    return ensure(c, n) ? 0 : -1;
}

// Releases what a read has built up and nulls the pointers, so the next one starts afresh. The
// file itself is not closed here.
void dwg13_EndRead(int32_t r2000) {
    Dwg13State& s = r2000 ? Dwg15() : Dwg13();
    DwgParseContext& c = s.context;
    free(c.buffer);
    c.buffer = nullptr;
    c.capacity = 0;
    acd_FreeHandleMap(c.shared.handleMap);
    c.shared.handleMap = nullptr;
    r2000 ? dwg15_FreeRegistry() : dwg13_FreeRegistry();
    // The next file's own sizes, not this one's: an R2000 drawing read after an R2004 one
    // would take its objects to end where the R2004 object section did.
    c.fileSize = 0, c.objectsSize = 0;
    if (c.container) {
        cBuffer_Reset(c.container);
        acd_Free(c.container);
        c.container = nullptr;
    }
}

// A read buffer of its own; the reader's previous one is put back afterwards.
static int32_t readHeaderOnly(int32_t r2000, OBJ_Object* file, int32_t* formatId) {
    // Without a file the result is also 0, but formatId is not written, so callers should preset
    // it.
    if (!file) return 0;
    Dwg13State& s = r2000 ? Dwg15() : Dwg13();
    uint8_t* previous = s.context.buffer;
    const int32_t previousCapacity = s.context.capacity;
    // An outer read may still be using the old buffer. Clearing the pointer makes dwg13_BeginRead
    // allocate another one.
    s.context.buffer = nullptr, s.context.capacity = 0;
    if (r2000) dwg15_SetFile(file);
    else dwg13_SetFile(file);
    int32_t r = dwg13_BeginRead(r2000, file);
    if (r == 0) r = dwg13_ReadStructure(r2000, 1, 0);
    if (r == 0 && formatId) *formatId = int32_t(s.formatId);
    free(s.context.buffer);
    s.context.buffer = previous, s.context.capacity = previousCapacity;
    return r;
}

// The header variables of an R2004 file, with a buffer and a container of its own.
int32_t dwg2004_ReadHeaderOnly(OBJ_Object* file, int32_t* formatId) {
    if (!file) return 0;
    Dwg13State& s = Dwg15();
    DwgParseContext& c = s.context;
    uint8_t* previous = c.buffer;
    const int32_t previousCapacity = c.capacity;
    Dwg2004Container* previousContainer = c.container;
    // The container is set aside as well, because dwg2004_ReadStructure reuses one that is already
    // there.
    c.buffer = nullptr, c.capacity = 0, c.container = nullptr;
    dwg15_SetFile(file);
    int32_t r = dwg2004_IsR2004File(file) == 0 ? dwg13_BeginRead(1, file) : -1;
    // No map is asked for, so the reader's handle map is left alone.
    if (r == 0) r = dwg2004_ReadStructure(0);
    if (r == 0 && formatId) *formatId = int32_t(s.formatId);
    // Runs after success and failure alike, so the temporary buffer and container are gone before
    // the earlier ones return.
    free(c.buffer);
    if (c.container) {
        cBuffer_Reset(c.container);
        acd_Free(c.container);
    }
    c.buffer = previous, c.capacity = previousCapacity, c.container = previousContainer;
    return r;
}

int32_t dwg2004_IsR2004FileId(OBJ_Object* file, int32_t* formatId) {
    const int32_t r = dwg2004_IsR2004File(file);
    if (r == 0 && formatId) *formatId = 0x28310000;
    return r;
}

int32_t dwg13_ReadHeaderOnly(OBJ_Object* file, int32_t* formatId) { return readHeaderOnly(0, file, formatId); }
int32_t dwg15_ReadHeaderOnly(OBJ_Object* file, int32_t* formatId) { return readHeaderOnly(1, file, formatId); }

int32_t dwg13_GetTileMode(OBJ_Object* file) {
    Dwg13State& s = Dwg13();
    // Without a file, the answer comes from the header variables read last.
    if (!file) return int16_t(s.header.tileMode);
    uint8_t* previous = s.context.buffer;
    const int32_t previousCapacity = s.context.capacity;
    s.context.buffer = nullptr, s.context.capacity = 0;
    dwg13_SetFile(file);
    int32_t r = dwg13_BeginRead(0, file);
    if (r != 0) {
        s.context.buffer = previous, s.context.capacity = previousCapacity;
        return -1;
    }
    // A header-only read would return before the requested layout is applied to the tile mode, so
    // the full one is needed.
    dwg13_ReadStructure(0, 0, 1);
    free(s.context.buffer);
    s.context.buffer = previous, s.context.capacity = previousCapacity;
    return int16_t(s.header.tileMode);
}

} // extern "C"
