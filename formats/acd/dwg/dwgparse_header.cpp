// The R2.x to R12 reader's state, file, version probe, fixed header and table records.
#include "dwgparse.h"
#include "dwgparse_io.h"
#include "dwgparse_releases.h"
#include "vx/flr.h"

#include <math.h>
#include <string.h>

namespace {

// Holds the one state record of the R2.x to R12 reader and fills its file, version and header
// parts. A read runs in a fixed order: dwg12_ClearState wipes everything, the file pointers too,
// then dwg12_SetFile stores the file and measures it, and dwg12_ReadVersion matches the first six
// bytes and goes on into dwg12_ReadHeader. The header gives the section bounds and the table
// descriptors, whose counts are then cut to the file's size. Later table and entity reads work
// from these bounds through the same state, so two reads cannot overlap unless the state is saved
// and restored.
Dwg12State g_state;

// A 10-byte table descriptor; for version codes 0 and 1 only the count's low 16 bits count.
void descriptor(int32_t table) {
    Dwg12Cursor& c = g_state.cursor;
    c.tableRecordSize[table] = dwg12io::rs();
    uint32_t count = dwg12io::rl();
    // The four bytes are read in full for every version, so the address that follows stays
    // aligned. A stored 0x00050003 counts as 3 for codes 0 and 1.
    if (g_state.info.versionCode <= 1) count &= 0xFFFF;
    c.tableCount[table] = count;
    c.tableAddress[table] = dwg12io::rl();
}

void points(double* to, int n) {
    for (int i = 0; i < n; ++i) to[i] = dwg12io::rd();
}

// Asks the file for n bytes whatever keep is, so the next field starts in its place, then copies
// at most keep - 1 of them and ends the text with a zero. n must not exceed the 64 bytes of the
// buffer; the callers pass 31 and 33.
void raw(char* to, size_t keep, int32_t n) {
    uint8_t b[64] = {};
    dwg12io::bytes(b, n);
    if (keep) {
        const size_t k = keep - 1 < size_t(n) ? keep - 1 : size_t(n);
        memcpy(to, b, k);
        to[k] = 0;
    }
}

// A table's count as far as its records lie inside the file; a record size of 0 has none.
void boundTables() {
    Dwg12Cursor& c = g_state.cursor;
    for (int32_t t = 0; t < DWG12_TABLES; ++t) {
        const uint64_t size = c.tableRecordSize[t];
        if (size == 0 || c.tableAddress[t] >= c.fileSize) {
            c.tableCount[t] = 0;
            continue;
        }
        // In a file of 1000 bytes, a table at 900 with records of 30 bytes has room for 3, so a
        // stored count of 10 becomes 3. The loops over the tables rely on this and do not test the
        // file's end themselves.
        const uint64_t fit = (c.fileSize - c.tableAddress[t]) / size;
        if (c.tableCount[t] > fit) c.tableCount[t] = uint32_t(fit);
    }
}

} // namespace

Dwg12State& Dwg12() { return g_state; }

extern "C" {

// What the fixed header of no release or of older releases carries keeps the drawing
// defaults the DXF reader also starts from.
void dwg12_ClearState(void) {
    memset(&g_state, 0, sizeof g_state);
    AcdHeaderVars& h = g_state.header;
    h.dimAltF = 25.4, h.dimAsz = 0.18, h.dimCen = 0.09, h.dimDli = 0.38, h.dimExe = 0.18, h.dimExo = 0.0625;
    h.dimGap = 0.09, h.dimLFac = 1, h.dimScale = 1, h.dimTFac = 1, h.dimTxt = 0.18;
    // Low above high makes an empty box: the first point merged into it sets both corners.
    for (int i = 0; i < 3; ++i) h.pExtMin[i] = 1e20, h.pExtMax[i] = -1e20;
    h.pLimMax[0] = 12, h.pLimMax[1] = 9;
    h.celtScale = 1, h.sketchInc = 0.1;
    h.pUcsXDir[0] = 1, h.pUcsYDir[1] = 1;
    h.attReq = 1, h.ceColor = 256, h.coords = 1, h.lUnits = 2, h.luPrec = 4, h.maxActVp = 16;
    h.shadEdge = 3, h.shadeDif = 70, h.splineSegs = 8, h.splineType = 6, h.usrTimer = 1;
    h.dimAltD = 2, h.dimAso = 1, h.dimSho = 1, h.dimTih = 1, h.dimToh = 1;
    h.tileMode = 1, h.worldView = 1;
}

int32_t dwg12_SetFile(OBJ_Object* file) {
    Dwg12Cursor& c = g_state.cursor;
    // Every entry gets the same file, since dwg12_SeekTable later copies entry 1 back over entry
    // 0, the one the reads use. A null file clears them all and returns 0.
    for (OBJ_Object*& f : c.files) f = file;
    c.seqendExtra = 0;
    if (!file) return 0;
    FLR_Buffer(file);
    // The size bounds every seek; the position stays where it was.
    int32_t atHigh = 0;
    const int32_t atLow = FLR_Seek(file, 0, &atHigh, FLR_SEEK_CUR);
    int32_t high = 0;
    const int32_t low = FLR_Seek(file, 0, &high, FLR_SEEK_END);
    // A negative high half counts as a failed seek and gives size 0, after which dwg12io::seek
    // refuses every offset but 0.
    c.fileSize = high < 0 ? 0 : (uint64_t(uint32_t(high)) << 32) | uint32_t(low);
    FLR_Seek(file, atLow, &atHigh, FLR_SEEK_SET);
    return 1;
}

// Returns 1 once the version is known and the header read. It returns 0 with no file, with fewer
// than six bytes, or for a release that is unknown or has a code above 4; the stored version is
// then left as it was.
int32_t dwg12_ReadVersion(void) {
    if (!g_state.cursor.files[0]) return 0;
    dwg12io::seek(0);
    uint8_t v[6];
    if (dwg12io::bytes(v, 6) != 6) return 0;
    const DwgRelease* r = dwg_FindRelease(v);
    if (!r || r->code > 4) return 0;
    memcpy(g_state.header.acadVer, v, 6);
    g_state.header.acadVer[6] = 0;
    g_state.info.versionCode = r->code;
    snprintf(g_state.cursor.versionName, sizeof g_state.cursor.versionName, "%s", r->name);
    dwg12_ReadHeader();
    g_state.viewportFlag = 0;
    return 1;
}

// Reads the header front to back with hardly a seek, so each field's place follows from the sizes
// of all reads and skips before it. Changing one width shifts everything after it. The version
// code decides which stretches exist.
int32_t dwg12_ReadHeader(void) {
    Dwg12State& s = g_state;
    Dwg12Cursor& c = s.cursor;
    AcdHeaderVars& h = s.header;
    const uint16_t v = s.info.versionCode;
    // Tables for which this release has no descriptor keep a count of 0 and are read as empty.
    memset(c.tableCount, 0, sizeof c.tableCount);
    dwg12io::seek(6);
    dwg12io::bytes(c.raw14, 14);
    // raw14 starts at file offset 6, so offsets 0x11 and 0x12 are its bytes 11 and 12. Bytes 0xA0
    // and 0x00 give 160.
    c.headerVariables = uint16_t(c.raw14[0x11 - 6] | (c.raw14[0x12 - 6] << 8));
    // The raised value makes the test for 81 variables further down always hold for code 3.
    if (v == 3 && c.headerVariables < 160) c.headerVariables = 160;
    c.entitiesStart = dwg12io::rl();
    c.entitiesEnd = dwg12io::rl();
    c.blockStart = dwg12io::rl();
    // Only the low 30 bits are the size: 0x40000200 gives 0x200.
    c.blockSize = dwg12io::rl() & 0x3FFFFFFF;
    c.extraStart = dwg12io::rl();
    c.extraSize = dwg12io::rl() & 0x3FFFFFFF;
    // Without a stored start the extra section is taken to follow the blocks: blocks at 5000 with
    // size 800 put it at 5800. dwg12_NextEntity uses this as a bound.
    if (c.extraStart == 0) c.extraStart = c.blockStart + c.blockSize;
    descriptor(DWG12_BLOCK);
    descriptor(DWG12_LAYER);
    descriptor(DWG12_STYLE);
    descriptor(DWG12_LTYPE);
    descriptor(DWG12_VIEW);
    points(h.insBase, 3);
    c.headerWord = dwg12io::rs();
    points(h.extMin, 3);
    points(h.extMax, 3);
    points(h.limMin, 2);
    points(h.limMax, 2);
    points(h.viewCtr, 2);
    h.spare6 = dwg12io::rd();
    h.viewSize = dwg12io::rd();
    h.snapMode = int16_t(dwg12io::rs());
    points(h.snapUnit, 2);
    points(h.snapBase, 2);
    h.snapAng = dwg12io::rd();
    h.snapStyle = int16_t(dwg12io::rs());
    h.snapIsoPair = int16_t(dwg12io::rs());
    h.gridMode = int16_t(dwg12io::rs());
    points(h.gridUnit, 2);
    h.orthoMode = int16_t(dwg12io::rs());
    h.regenMode = int16_t(dwg12io::rs());
    h.fillMode = int16_t(dwg12io::rs());
    h.qTextMode = int16_t(dwg12io::rs());
    h.dragMode = int16_t(dwg12io::rs());
    h.ltScale = dwg12io::rd();
    h.textSize = dwg12io::rd();
    h.traceWid = dwg12io::rd();
    h.spare11 = int16_t(dwg12io::rs());
    dwg12io::skip(10);
    h.psLtScale = int16_t(dwg12io::rs());
    dwg12io::skip(58);
    h.attMode = int16_t(dwg12io::rs());
    dwg12io::skip(104);
    {
        uint8_t kept[45];
        // All 45 bytes are read to keep the position right, though only as many as readerTail
        // holds are kept; readerTail must not be larger than 45.
        dwg12io::bytes(kept, 45);
        memcpy(h.readerTail, kept, sizeof h.readerTail);
    }
    h.elevation = dwg12io::rd();
    h.thickness = dwg12io::rd();
    points(h.spare5, 3);
    dwg12io::skip(146);
    h.blipMode = int16_t(dwg12io::rs());
    h.dimZin = dwg12io::rc();
    h.dimRnd = dwg12io::rd();
    h.dimDle = dwg12io::rd();
    raw(h.dimBlk, sizeof h.dimBlk, 31);
    dwg12io::skip(62);
    h.angBase = dwg12io::rd();
    h.angDir = int16_t(dwg12io::rs());
    h.pdMode = int16_t(dwg12io::rs());
    h.pdSize = dwg12io::rd();
    h.plineWid = dwg12io::rd();
    dwg12io::skip(50);
    // The skips add up: 50 bytes for code 0, 102 for code 1 and 126 from code 2 on.
    if (v >= 1) dwg12io::skip(52);
    if (v >= 2) dwg12io::skip(24);
    // With fewer than 81 variables the word is not consumed at all. A value other than 0 or 1 is
    // taken as 0.
    if (v >= 2 && c.headerVariables >= 81) {
        const int16_t m = int16_t(dwg12io::rs());
        h.mirrText = m == 0 || m == 1 ? m : 0;
    }
    h.worldView = 1;
    // Before R12 every drawing is tiled.
    if (v < 4) h.tileMode = 1;
    if (v < 3) {
        // The world axes: origin at zero, X as (1, 0, 0) and Y as (0, 1, 0).
        for (int i = 0; i < 3; ++i) h.ucsOrg[i] = 0, h.ucsXDir[i] = i == 0, h.ucsYDir[i] = i == 1;
    } else {
        descriptor(DWG12_UCS);
        h.codePage = dwg12io::rs();
        points(h.ucsOrg, 3);
        points(h.ucsXDir, 3);
        points(h.ucsYDir, 3);
        points(h.viewDir, 3);
        points(h.spare7, 4);
        h.spare9 = int16_t(dwg12io::rs());
        h.dimTofl = dwg12io::rc();
        raw(h.dimBlk1, sizeof h.dimBlk1, 33);
        raw(h.dimBlk2, sizeof h.dimBlk2, 33);
        h.dimSah = dwg12io::rc();
        h.dimTix = dwg12io::rc();
        h.dimSoxd = dwg12io::rc();
        h.dimTvp = dwg12io::rd();
        raw(h.ucsName, sizeof h.ucsName, 33);
        h.spare12 = int16_t(dwg12io::rs());
        dwg12io::bytes(h.readerBytes, 8);
        h.surfU = int16_t(dwg12io::rs());
        h.surfV = int16_t(dwg12io::rs());
        h.surfType = int16_t(dwg12io::rs());
        h.surfTab1 = int16_t(dwg12io::rs());
        h.surfTab2 = int16_t(dwg12io::rs());
        descriptor(DWG12_VPORT);
        dwg12io::skip(8);
        if (v == 4 && c.headerVariables < 160) {
            // No descriptor is read here, so the count stays 0 from the clearing above and no
            // record is read from the borrowed address.
            c.tableAddress[DWG12_APPID] = c.tableAddress[DWG12_VPORT];
        } else {
            if (v == 4) {
                descriptor(DWG12_APPID);
            } else {
                // Six bytes and then four are the length of one descriptor, passed over without
                // being stored.
                dwg12io::skip(6);
                dwg12io::rl();
            }
            h.worldView = int16_t(dwg12io::rs());
        }
        if (v == 4) {
            dwg12io::skip(4);
            descriptor(DWG12_DIMSTYLE);
            dwg12io::skip(179);
            h.dimTFac = dwg12io::rd();
            points(h.pUcsOrg, 3);
            points(h.pUcsXDir, 3);
            points(h.pUcsYDir, 3);
            h.spare13 = int16_t(dwg12io::rs());
            h.tileMode = int16_t(dwg12io::rs());
            h.pLimCheck = int16_t(dwg12io::rs());
            h.spare14 = int16_t(dwg12io::rs());
            points(h.pExtMin, 3);
            points(h.pExtMax, 3);
            points(h.pLimMin, 2);
            points(h.pLimMax, 2);
            points(h.pInsBase, 3);
            descriptor(DWG12_VX);
            dwg12io::skip(18);
            h.visRetain = int16_t(dwg12io::rs());
            dwg12io::skip(2);
            // A requested layout of 2 flips the mode: 1 becomes 0, anything else becomes 1.
            // dwg12_ReadDrawing and dwg12_GetTileMode both work with the flipped value.
            if (acd_GetRequestedLayout() == 2) h.tileMode = h.tileMode == 1 ? 0 : 1;
        }
    }
    // Has to come after the last descriptor, or a count read later would stay unbounded.
    boundTables();
    for (int i = 0; i < 3; ++i) s.shared.insBase[i] = s.shared.headerBase[i] = h.insBase[i];
    s.viewportFlag = 0;
    return 0;
}

// Works on the shared state and so replaces the file and header of a read in progress; a caller
// that still needs them keeps a copy with dwg12_SaveState first.
int32_t dwg12_GetTileMode(OBJ_Object* file) {
    if (!dwg12_SetFile(file)) return 0;
    dwg12_ReadVersion();
    if (g_state.info.versionCode < 4) return 1;
    return g_state.header.tileMode;
}

DwgReaderState* dwg12_GetState(void) { return &g_state.shared; }
// The area must hold a whole Dwg12State. The copy is shallow: file pointers and entity lists are
// copied as addresses, and the file's position is not part of it.
void dwg12_SaveState(void* area) {
    if (area) memcpy(area, &g_state, sizeof g_state);
}
void dwg12_RestoreState(void* area) {
    if (area) memcpy(&g_state, area, sizeof g_state);
}
int32_t dwg12_GetViewportFlag(void) { return g_state.viewportFlag; }
void dwg12_Noop(const char*) {}

// Returns -1 for a table number out of range, without a file, or for an address past the file's
// end; otherwise the next read starts at the table's first record.
int32_t dwg12_SeekTable(int32_t table) {
    if (table < 0 || table >= DWG12_TABLES) return -1;
    g_state.cursor.files[0] = g_state.cursor.files[1];
    return dwg12io::seek(g_state.cursor.tableAddress[table]);
}

} // extern "C"
